/*
 * Draws the label and box picture, and sends the editor's text as a search when Return or a hot
 * zone asks for it. Both routes end in search(), which stores the term before it notifies
 * listeners, so they can already read the new setting.
 */
#include "SearchBox.h"
#include "HiResImages.h"
#include "OrvelantLookAndFeelSearch.h"
#include "app/Orvelant.h"

SearchBox::SearchBox (Orvelant* c)
    : OrvelantStrip (c),
      boxImage (getSkinImage ("search_box.png")),
      editor ("search", getFont (Orvelant::textFont))
{
    if (controller != nullptr)
        editor.setLookAndFeel (&controller->getSearchLookAndFeel());

    editor.addListener (this);
    addAndMakeVisible (editor);

    auto labelWidth = getLabelWidth();
    // The editor lies between the zones: it starts 3 pixels after the search zone and ends 6
    // pixels before the clear zone.
    editor.setBounds (labelWidth + 35, 5, juce::jmax (0, boxImage.getWidth() - 68), 20);
    setSize (labelWidth + boxImage.getWidth(), boxImage.getHeight());
}

SearchBox::~SearchBox()
{
    editor.removeListener (this);
    // The look-and-feel belongs to the controller, so the editor lets go of it before being
    // destroyed.
    editor.setLookAndFeel (nullptr);
}

int SearchBox::getLabelWidth() const
{
    return getTextWidth (getFont (Orvelant::lightFont), label);
}

juce::Range<int> SearchBox::getSearchZone() const
{
    // A label of 50 gives 60 to 82, with the end excluded.
    return { getLabelWidth() + 10, getLabelWidth() + 32 };
}

juce::Range<int> SearchBox::getClearZone() const
{
    return { getWidth() - 27, getWidth() - 5 };
}

void SearchBox::search()
{
    if (controller == nullptr || isControllerBusy())
        return;

    controller->settings.searchTerm = editor.getText();
    sendActionMessage ("SEARCH:" + editor.getText());
}

void SearchBox::paint (juce::Graphics& g)
{
    drawText (g, getFont (Orvelant::lightFont), label, 0, 10);
    HiResImages::draw (g, boxImage, getLabelWidth(), 0);
}

void SearchBox::mouseDown (const juce::MouseEvent& e)
{
    // Checked before the zones, so a click while busy does not empty the field without searching.
    if (isControllerBusy())
        return;

    if (getClearZone().contains (e.x))
    {
        editor.setText ({}, false);
        search();
    }
    else if (getSearchZone().contains (e.x))
    {
        search();
    }
}

void SearchBox::mouseMove (const juce::MouseEvent& e)
{
    auto overZone = getSearchZone().contains (e.x) || getClearZone().contains (e.x);
    setMouseCursor (overZone ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void SearchBox::bmfTextEditorReturnKeyPressed (juce::BMFTextEditor&)
{
    search();
}
