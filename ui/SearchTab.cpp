/*
 * Shows the scanner's search paths in two captioned lists, one for factory paths and one for the
 * user's. The constructor sorts the paths once; resized() then divides the height, and paint()
 * places each caption just above its list.
 */
#include "SearchTab.h"
#include "app/Orvelant.h"
#include "scanner/Scanner.h"

namespace
{
    constexpr int margin = 10, captionHeight = 22;
}

SearchTab::SearchTab (Orvelant& c)
    : controller (c), factoryList (c, false), userList (c, true)
{
    juce::StringArray factory, user;

    for (auto* entry : controller.getScanner().getSearchPaths())
    {
        // User paths are listed even when inactive, while other kinds appear only if active.
        if (entry->kind == UserDefined)
            user.add (entry->path);
        else if (entry->active)
            factory.add (entry->path);
    }

    factoryList.setPaths (factory);
    userList.setPaths (user);

    addAndMakeVisible (factoryList);
    addAndMakeVisible (userList);
}

SearchTab::~SearchTab() = default;

void SearchTab::drawCaption (juce::Graphics& g, const juce::String& text, int y)
{
    // Without a loaded bitmap font the caption is drawn in a plain 13-point font instead.
    if (auto* font = controller.getLoadedFont (Orvelant::textFont))
    {
        font->drawText (g, text, margin, y + 4);
        return;
    }

    g.setColour (juce::Colours::black);
    g.setFont (13.0f);
    g.drawText (text, margin, y, getWidth() - 2 * margin, captionHeight, juce::Justification::centredLeft);
}

void SearchTab::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    drawCaption (g, factoryCaption, factoryList.getY() - captionHeight);
    drawCaption (g, userCaption, userList.getY() - captionHeight);
}

void SearchTab::resized()
{
    auto area = getLocalBounds().reduced (margin, 0);
    const auto lists = area.getHeight() - 2 * captionHeight - margin;
    const auto w = area.getWidth();

    // The factory list shows whole rows only (all of them when they fit in about half the
    // room); the user's list takes the rest.
    auto rows = factoryList.getNumRows();

    // With 400 pixels for both lists the limit is 180: if ten rows need 200 and nine need 180,
    // nine are shown. At least one row is kept, even for an empty list.
    while (rows > 1 && factoryList.getHeightForRows (rows, w) > lists / 2 - 20)
        --rows;

    const auto factoryHeight = factoryList.getHeightForRows (juce::jmax (1, rows), w);

    area.removeFromTop (captionHeight);
    factoryList.setBounds (area.removeFromTop (factoryHeight));
    area.removeFromTop (captionHeight);
    // Both lists together fill the computed room, which leaves the 10-pixel margin at the bottom.
    userList.setBounds (area.removeFromTop (lists - factoryHeight));
}
