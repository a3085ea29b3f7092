/*
 * Derives a product's names from the engine's path and the component's path, then rewrites file
 * paths with them. The constructor stores the names that destinationFor and renameBinary read
 * later. readVersion stands apart: it is static and is the one method here that reads the disk.
 */
#include "EnginePlacement.h"

namespace
{
    juce::String withoutExtension (const juce::String& name)
    {
        return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
    }

    juce::String extensionOf (const juce::String& name)
    {
        // Without the test a name with no dot would come back whole as its own extension, because
        // fromLastOccurrenceOf returns the full text when nothing is found.
        return name.containsChar ('.') ? name.fromLastOccurrenceOf (".", true, false) : juce::String();
    }

    juce::String replaceIgnoringCase (const juce::String& text, const juce::String& what, const juce::String& with)
    {
        return what.isEmpty() ? text : text.replace (what, with, true);
    }
}

EnginePlacement::EnginePlacement (const juce::String& enginePathId, const juce::String& componentPathId)
{
    engineText = enginePathId.dropLastCharacters (1);
    engineExtension = extensionOf (lastElement (engineText));

    auto element = lastElement (componentPathId);
    productName = withoutExtension (element);
    xmlName = productName + ".XML";
    bundleName = productName + ".VST3";
}

juce::String EnginePlacement::lastElement (const juce::String& path)
{
    return path.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
}

juce::String EnginePlacement::destinationFor (const juce::String& filePath, const juce::String& workFolder,
                                              const juce::String& productFolder) const
{
    auto destination = filePath.replaceCharacter ('/', '\\');
    destination = replaceIgnoringCase (destination, workFolder.replaceCharacter ('/', '\\'),
                                       productFolder.replaceCharacter ('/', '\\'));
    // Each occurrence is replaced, so a bundle folder and the binary in it are both renamed: with
    // work folder C:\work and product folder D:\fx, C:\work\Qel.vst3\Contents\Qel.vst3 becomes
    // D:\fx\Raven.vst3\Contents\Raven.vst3.
    return replaceIgnoringCase (destination, engineText, productName + engineExtension);
}

juce::String EnginePlacement::renameBinary (const juce::String& destination, const juce::String& fileName,
                                            const juce::String& genericName, const juce::String& newExtension) const
{
    if (fileName != genericName)
        return destination;

    return replaceIgnoringCase (destination, genericName, productName + newExtension);
}

void EnginePlacement::readVersion (const juce::File& versionFile, int& major, int& minor)
{
    major = minor = 0;

    if (! versionFile.existsAsFile())
        return;

    juce::StringArray lines;
    versionFile.readLines (lines);

    if (lines.isEmpty())
        return;

    juce::StringArray parts;
    parts.addTokens (lines[0].substring (3), ".", "\"");

    // A first line "abc2.7.1" loses three characters and gives 2 and 7. An index past the last
    // part yields empty text, which reads as 0.
    major = parts[0].trim().getIntValue();
    minor = parts[1].trim().getIntValue();
}
