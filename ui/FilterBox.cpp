#include "FilterBox.h"
#include "HiResImages.h"
#include "OrvelantLookAndFeelSearch.h"
#include "app/Orvelant.h"

FilterBox::FilterBox (Orvelant& c)
    : controller (c),
      boxImage (c.getSkinImage ("search_box.png")),
      editor ("filter", c.getLoadedFont (Orvelant::textFont))
{
    editor.setLookAndFeel (&controller.getSearchLookAndFeel());
    editor.addListener (this);
    addAndMakeVisible (editor);

    editor.setBounds (35, 5, juce::jmax (0, boxImage.getWidth() - 58), 20);
    setSize (boxImage.getWidth(), boxImage.getHeight());
}

FilterBox::~FilterBox()
{
    editor.removeListener (this);
    editor.setLookAndFeel (nullptr);
}

void FilterBox::setFilterText (const juce::String& text)
{
    editor.setText (text, false);
}

void FilterBox::applyFilter()
{
    // The filter is only compared here, on the client: it is what the user typed.
    controller.filterText = editor.getText();
    controller.buildPurchasedView();

    // The matches start at the top: a list scrolled down would leave them above the view.
    if (controller.viewport != nullptr)
        controller.viewport->setViewPosition (0, 0);
}

void FilterBox::focusEditor()
{
    if (! isShowing())
        return;

    editor.grabKeyboardFocus();

    // The End key clears the selection and puts the caret after the last character.
    editor.keyPressed (juce::KeyPress (juce::KeyPress::endKey));
}

void FilterBox::paint (juce::Graphics& g)
{
    HiResImages::draw (g, boxImage, 0, 0);
}

void FilterBox::mouseDown (const juce::MouseEvent& e)
{
    if (getClearZone().contains (e.x) && editor.getText().isNotEmpty())
        editor.setText ({}, true);
}

void FilterBox::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (getClearZone().contains (e.x) ? juce::MouseCursor::PointingHandCursor
                                                  : juce::MouseCursor::NormalCursor);
}

void FilterBox::bmfTextEditorTextChanged (juce::BMFTextEditor&)
{
    if (controller.busyFlag)
        return;

    applyFilter();
    focusEditor();
}
