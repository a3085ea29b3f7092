/*
 * Shows folders kept in Windows form as rows in host form and, when editable, lets the user add
 * and remove them. The paths array is the one store: the list box asks for its count, text and
 * tooltips through the model methods. Each change to the array must be followed by refreshList,
 * which updates the scrolling width and makes the list box count its rows again. That width can
 * only grow there, so code that may shorten the list sets widestText to zero first.
 */
#include "PathsListBox.h"
#include "app/Orvelant.h"
#include "platform/WinePaths.h"
#include "scanner/Scanner.h"
#include "OrvelantStrip.h"

PathsListBox::PathsListBox (Orvelant& c, bool canEdit)
    : controller (c), editable (canEdit), listBox ({}, this)
{
    // Rows and buttons follow the text's line height, so that nothing is cut at larger fonts.
    const auto line = OrvelantStrip::getLineHeight (controller.getLoadedFont (Orvelant::textFont));
    listBox.setMultipleSelectionEnabled (true);
    // A text line of 15 gives rows of 23 and buttons of 25; the minimums of 20 and 24 take over
    // for smaller lines.
    listBox.setRowHeight (juce::jmax (20, line + 8));
    listBox.setOutlineThickness (1);
    listBox.setColour (juce::ListBox::outlineColourId, juce::Colour (211, 211, 211));
    buttonSize = juce::jmax (24, line + 10);
    addAndMakeVisible (listBox);

    // The read-only kind stops here, so its buttons are never shown or listened to, though resized
    // still places them.
    if (! editable)
    {
        listBox.setEnabled (false);
        return;
    }

    addButton.setTooltip ("Add new");
    removeButton.setTooltip ("Remove selected");
    removeAllButton.setTooltip ("Remove all");

    for (auto* b : { &addButton, &removeButton, &removeAllButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }
}

PathsListBox::~PathsListBox() = default;

void PathsListBox::setPaths (const juce::StringArray& newPaths)
{
    paths = newPaths;
    widestText = 0;
    refreshList();
}

int PathsListBox::measure (const juce::String& text) const
{
    if (auto* font = controller.getLoadedFont (Orvelant::textFont))
        return font->getStringWidth (text);

    return juce::roundToInt (juce::Font (13.0f).getStringWidthFloat (text));
}

// Starts from the current widestText, which is enough after an addition. The extra 8 pixels leave
// room for the 2-pixel inset the rows are drawn with.
void PathsListBox::refreshList()
{
    // The rows are as wide as the widest text, so that long paths scroll sideways.
    for (int row = 0; row < paths.size(); ++row)
        widestText = juce::jmax (widestText, measure (getRowText (row)) + 8);

    listBox.setMinimumContentWidth (widestText);
    // Needed when the number of rows changed; the repaint after it covers rows whose text changed
    // while the count stayed the same.
    listBox.updateContent();
    listBox.repaint();
}

//==============================================================================
int PathsListBox::getNumRows()
{
    return paths.size();
}

void PathsListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // JUCE may ask for rows past the end of the list to be painted, to fill the visible area.
    if (! juce::isPositiveAndBelow (row, paths.size()))
        return;

    if (selected)
        g.fillAll (juce::Colour (211, 211, 211));

    if (auto* font = controller.getLoadedFont (Orvelant::lightFont))
    {
        font->drawText (g, getRowText (row), 2, (height - font->getSize()) / 2);
        return;
    }

    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (13.0f));
    g.drawText (getRowText (row), 2, 0, width - 2, height, juce::Justification::centredLeft, false);
}

juce::String PathsListBox::getRowText (int row) const
{
    return WinePaths::toHostText (paths[row]);
}

juce::String PathsListBox::getTooltipForRow (int row)
{
    // Without the range check a row past the end would show the prefix with no path behind it.
    return juce::isPositiveAndBelow (row, paths.size()) ? "Windows path: " + paths[row] : juce::String();
}

int PathsListBox::getHeightForRows (int rows, int width) const
{
    const auto bar = listBox.getViewport() != nullptr ? listBox.getViewport()->getScrollBarThickness() : 10;
    // Room for a vertical bar is taken off whether or not one is showing. At a width of 300 with a
    // 10-pixel bar, texts wider than 288 need the sideways bar.
    const auto sideways = widestText > width - 2 - bar;
    // Three rows of 23 take 69 + 2 for the frame; a sideways bar of 10 and buttons of 25 with
    // their 8-pixel margin bring it to 114.
    return rows * getRowHeight() + 2 + (sideways ? bar : 0) + (editable ? buttonSize + 8 : 0);
}

void PathsListBox::resized()
{
    auto h = getHeight();
    // The 8 pixels are 6 between list and buttons and 2 below them; getHeightForRows must add the
    // same amount.
    listBox.setBounds (0, 0, getWidth(), editable ? h - buttonSize - 8 : h);

    int x = 0;

    for (auto* b : { &addButton, &removeButton, &removeAllButton })
    {
        b->setBounds (x, h - buttonSize - 2, buttonSize + 4, buttonSize);
        x += buttonSize + 10;
    }
}

//==============================================================================
void PathsListBox::buttonClicked (juce::Button* button)
{
    if (button == &addButton)
    {
        auto folder = controller.chooseFolder ("Add product search path", {});

        if (folder.isNotEmpty())
            addChosenFolder (folder);

        // Leaves before the shared ending below, which would clear the selection addChosenFolder
        // has just made.
        return;
    }

    if (button == &removeButton)
    {
        // With nothing selected this is -1 and the list stays as it is.
        auto first = listBox.getSelectedRow (0);

        if (first >= 0)
            paths.remove (first);
    }
    else if (button == &removeAllButton)
    {
        paths.clear();
    }

    // Selection is by row number, so keeping it would select whichever folder moved up into the
    // removed row.
    listBox.deselectAllRows();
    widestText = 0;
    refreshList();
}

void PathsListBox::addChosenFolder (const juce::String& chosen)
{
    // Normalised first, so that the comparisons with the scanner's paths and with this list use
    // one form.
    auto folder = Scanner::normalisePath (chosen);
    bool searched = false;

    for (auto* entry : controller.getScanner().getSearchPaths())
        searched = searched || entry->path.equalsIgnoreCase (folder);

    if (searched)
        controller.showMessage (alreadyAddedText);
    else if (! paths.contains (folder, true))
        paths.add (folder);

    refreshList();
    // Comes after refreshList, because the list box accepts a row only once it knows the new
    // count.
    listBox.selectRow (paths.size() - 1);
}
