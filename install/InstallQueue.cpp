/*
 * Builds the job keys by hand as text and keeps them unique in a string list. Because a job is
 * found again by comparing whole keys, member order, blanks and quoting have to be the same each
 * time a key for it is made.
 */
#include "InstallQueue.h"

juce::String InstallQueue::quoteValue (const juce::String& value)
{
    juce::String result;
    result.preallocateBytes (value.getNumBytesAsUTF8() + 8);

    for (auto p = value.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        if (c == '"' || c == '\\')
            result << '\\' << juce::String::charToString (c);
        else if (c < 32)
            result << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
        else
            result << juce::String::charToString (c);
    }

    return result;
}

juce::String InstallQueue::makeInstallKey (const juce::String& itemId, int grantMaskNum, int targetMaskNum,
                                           const juce::String& masterId)
{
    return "{\"type\": \"install\",\"active\": true,\"itemid\": \"" + quoteValue (itemId)
         + "\",\"grantmasknum\": \"" + juce::String (grantMaskNum)
         + "\",\"targetmasknum\": \"" + juce::String (targetMaskNum)
         + "\",\"masterid\": \"" + quoteValue (masterId) + "\"}";
}

juce::String InstallQueue::makeUpdateKey (const juce::String& historyPath, const juce::String& releaseId)
{
    // Using one separator form makes C:\a\b.orv and C:/a/b.orv give the same key.
    return "{\"type\": \"update\",\"active\": true,\"orvfile\": \""
         + quoteValue (historyPath.replaceCharacter ('\\', '/'))
         + "\",\"releaseid\": \"" + quoteValue (releaseId) + "\"}";
}

bool InstallQueue::addIfAbsent (juce::StringArray& queue, const juce::String& key)
{
    if (queue.contains (key, true))
        return false;

    queue.add (key);
    return true;
}

void InstallQueue::remove (juce::StringArray& queue, const juce::String& key)
{
    queue.removeString (key, true);
}
