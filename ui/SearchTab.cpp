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
    auto half = (area.getHeight() - 2 * captionHeight - margin) / 2;

    area.removeFromTop (captionHeight);
    factoryList.setBounds (area.removeFromTop (half - 20));
    area.removeFromTop (captionHeight);
    userList.setBounds (area.removeFromTop (half + 20));
}
