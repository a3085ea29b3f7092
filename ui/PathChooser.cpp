#include "PathChooser.h"
#include "platform/WinePaths.h"
#include "app/Orvelant.h"

PathChooser::PathChooser (Orvelant& c, const juce::String& captionText, int width, bool multi)
    : controller (c), caption (captionText), captionWidth (width), multiFolder (multi),
      editor (captionText, c.getLoadedFont (Orvelant::textFont))
{
    addAndMakeVisible (editor);
    addAndMakeVisible (browseButton);
    browseButton.addListener (this);
}

PathChooser::~PathChooser() = default;

int PathChooser::getCaptionTextWidth (Orvelant& controller, const juce::String& text)
{
    if (auto* font = controller.getLoadedFont (Orvelant::textFont))
        return font->getStringWidth (text);

    return juce::roundToInt (juce::Font (13.0f).getStringWidthFloat (text));
}

void PathChooser::paint (juce::Graphics& g)
{
    auto y = (getHeight() - 13) / 2;

    if (auto* font = controller.getLoadedFont (Orvelant::textFont))
    {
        font->drawText (g, caption, 0, y);
        return;
    }

    g.setColour (juce::Colours::black);
    g.setFont (13.0f);
    g.drawText (caption, 0, 0, captionWidth, getHeight(), juce::Justification::centredLeft);
}

void PathChooser::resized()
{
    auto h = getHeight();
    editor.setBounds (captionWidth, 0, juce::jmax (0, getWidth() - captionWidth - buttonWidth - gap), h);
    browseButton.setBounds (getWidth() - buttonWidth, 0, buttonWidth, h);
}

void PathChooser::buttonClicked (juce::Button* button)
{
    if (button != &browseButton)
        return;

    auto start = getText();

    if (multiFolder)
        start = start.fromLastOccurrenceOf (";", false, false);

    auto folder = controller.chooseFolder ("Select directory", start.trim());

    if (folder.isNotEmpty())
        applyChosenFolder (folder);
}

void PathChooser::applyChosenFolder (const juce::String& chosen)
{
    auto folder = chosen;

    if (! folder.endsWithChar ('\\'))
        folder << "\\";

    if (! multiFolder)
    {
        setText (folder);
        return;
    }

    auto folders = juce::StringArray::fromTokens (getText(), ";", {});
    folders.trim();

    if (folders.contains (folder, true))
        return;

    setText (getText().isEmpty() ? folder : getText() + ";" + folder);
}

juce::String PathChooser::getTooltip()
{
    juce::StringArray lines;
    auto explanation = SettableTooltipClient::getTooltip();

    if (explanation.isNotEmpty())
        lines.add (explanation);

    for (auto& folder : juce::StringArray::fromTokens (getText(), multiFolder ? ";" : "", {}))
        if (folder.trim().isNotEmpty())
            lines.add ("On this computer: " + WinePaths::toHostText (folder.trim()));

    return lines.joinIntoString ("\n");
}
