#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Orvelant;

/**
    A list of folders in a list box that scrolls sideways for long paths. The editable kind has
    the buttons "+" (add a folder through the folder chooser), "-" (remove the first selected
    row) and "x" (remove all) below the list.
*/
class PathsListBox  : public juce::Component,
                      public juce::ListBoxModel,
                      public juce::Button::Listener
{
public:
    PathsListBox (Orvelant& controller, bool editable);
    ~PathsListBox() override;

    void setPaths (const juce::StringArray& paths);
    const juce::StringArray& getPaths() const noexcept      { return paths; }

    /** What "+" does with the folder the chooser returned: a folder the controller already
        searches gives "This folder has already been added"; a folder the list holds (whatever
        its letter case) is not added twice. The last row is selected afterwards. */
    void addChosenFolder (const juce::String& folder);

    juce::ListBox& getListBox() noexcept                    { return listBox; }
    juce::TextButton& getAddButton() noexcept               { return addButton; }
    juce::TextButton& getRemoveButton() noexcept            { return removeButton; }
    juce::TextButton& getRemoveAllButton() noexcept         { return removeAllButton; }

    static constexpr const char* alreadyAddedText = "This folder has already been added";

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;

    /** The Windows form of the row's folder (the row shows its host form). */
    juce::String getTooltipForRow (int row) override;

    /** The text a row shows: the folder in host form. */
    juce::String getRowText (int row) const;

    /** A row: the text's line and a margin above and below it. */
    int getRowHeight() const noexcept                       { return listBox.getRowHeight(); }

    /** The side of the "+", "-" and "x" buttons, from the text's line height. */
    int getButtonSize() const noexcept                      { return buttonSize; }

    /** The height that shows a number of rows whole at a width: the rows, the sideways scroll
        bar when the texts are wider, the frame and, when editable, the row of buttons. */
    int getHeightForRows (int rows, int width) const;
    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    void refreshList();
    int measure (const juce::String& text) const;

    Orvelant& controller;
    bool editable;
    int widestText = 0, buttonSize = 24;
    juce::StringArray paths;
    juce::ListBox listBox;
    juce::TextButton addButton { "+" }, removeButton { "-" }, removeAllButton { "x" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathsListBox)
};
