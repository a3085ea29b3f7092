/*
 * Edits one folder or a list of folders, showing host paths in the field while the rest of the
 * program gets and sets Windows paths. setText converts on the way in and getText on the way out,
 * so the editor's text is the one store and each read converts it again. A click on the browse
 * button opens the controller's folder chooser at the current folder and passes a non-empty answer
 * to applyChosenFolder, which replaces the text or appends to it.
 */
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

namespace
{
    // Empty pieces are kept, so "a;;b" gives three entries and joining them again restores both
    // semicolons.
    juce::StringArray splitFolders (const juce::String& text, bool multiFolder)
    {
        // With a single folder a semicolon is an ordinary character of the name and must not split
        // it.
        if (! multiFolder)
            return { text };

        return juce::StringArray::fromTokens (text, ";", {});
    }

    /** One folder, Windows form to host form; a trailing separator stays. */
    juce::String shownFolder (const juce::String& windowsFolder)
    {
        auto folder = windowsFolder.trim();
        auto shown = WinePaths::toHostText (folder);

        if (shown == folder)
            return windowsFolder;     // no drive this computer has: as it was typed

        // The separator is put back when the conversion dropped it, and not doubled when it is
        // still there, as for the root "/".
        if (WinePaths::isSeparator (folder.getLastCharacter()) && ! shown.endsWithChar ('/'))
            shown << "/";

        return shown;
    }

    /** One folder, host form (or Windows form as typed) to Windows form. */
    juce::String keptFolder (const juce::String& shownText)
    {
        auto folder = shownText.trim();

        // Anything without a leading slash counts as Windows form and comes back untrimmed. This
        // also keeps relative text away from juce::File, which expects an absolute path.
        if (! folder.startsWithChar ('/'))
            return shownText;

        // Trailing slashes go before the conversion and come back as one backslash below. A lone
        // "/" is left whole, since trimming it would leave an empty path.
        auto kept = WinePaths::toWindows (juce::File (folder.length() > 1 ? folder.trimCharactersAtEnd ("/") : folder));

        if (folder.length() > 1 && folder.endsWithChar ('/') && ! kept.endsWithChar ('\\'))
            kept << "\\";

        return kept;
    }
}

juce::String PathChooser::toShownText (const juce::String& windowsText, bool multi)
{
    juce::StringArray shown;

    for (auto& folder : splitFolders (windowsText, multi))
        shown.add (shownFolder (folder));

    return shown.joinIntoString (";");
}

juce::String PathChooser::toKeptText (const juce::String& shownText, bool multi)
{
    juce::StringArray kept;

    for (auto& folder : splitFolders (shownText, multi))
        kept.add (keptFolder (folder));

    return kept.joinIntoString (";");
}

juce::String PathChooser::getText() const
{
    return toKeptText (editor.getText(), multiFolder);
}

void PathChooser::setText (const juce::String& windowsText)
{
    editor.setText (toShownText (windowsText, multiFolder), false);
}

// Uses the same font and the same fallback as paint, so that a caption column sized from this
// result fits what is drawn.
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
    // The "..." button is at least as wide as the field is high, and a comfortable target.
    auto h = getHeight();
    // At a height of 20 the button is 30 wide, at 28 it is 34. In a 400-pixel row of height 20
    // with a caption of 100, the editor gets 400 - 100 - 30 - 6 = 264.
    auto bw = juce::jmax (buttonWidth, h + 6);
    editor.setBounds (captionWidth, 0, juce::jmax (0, getWidth() - captionWidth - bw - gap), h);
    browseButton.setBounds (getWidth() - bw, 0, bw, h);
}

void PathChooser::buttonClicked (juce::Button* button)
{
    if (button != &browseButton)
        return;

    auto start = getText();

    // The chooser opens at the last folder of the list. Without a semicolon the whole text is
    // used; after a trailing one the start is empty.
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

    // A folder already listed, in whatever letter case, leaves the text as it is.
    if (folders.contains (folder, true))
        return;

    // The existing text is extended rather than rebuilt from the trimmed list, and an empty field
    // gets no leading semicolon.
    setText (getText().isEmpty() ? folder : getText() + ";" + folder);
}

juce::String PathChooser::getTooltip()
{
    juce::StringArray lines;
    // The base class is named explicitly, because a plain call would enter this override again
    // without end.
    auto explanation = SettableTooltipClient::getTooltip();

    if (explanation.isNotEmpty())
        lines.add (explanation);

    for (auto& folder : splitFolders (getText(), multiFolder))
        if (folder.trim().isNotEmpty())
            lines.add ("Windows path: " + folder.trim());

    return lines.joinIntoString ("\n");
}
