#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "PathsListBox.h"

class Orvelant;

/**
    The "Search paths" tab of the settings dialog: the factory-defined product search paths,
    which can't be changed, and the user's own, which can.
*/
class SearchTab  : public juce::Component
{
public:
    explicit SearchTab (Orvelant& controller);
    ~SearchTab() override;

    PathsListBox& getFactoryList() noexcept         { return factoryList; }
    PathsListBox& getUserList() noexcept            { return userList; }

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr const char* factoryCaption = "Factory defined product search paths (can not be changed)";
    static constexpr const char* userCaption = "User defined product search paths";

private:
    void drawCaption (juce::Graphics&, const juce::String& text, int y);

    Orvelant& controller;
    PathsListBox factoryList, userList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchTab)
};
