#pragma once

#include <juce_core/juce_core.h>

/**
    The installation queue's job keys: one-line JSON texts naming an install or an update. The
    queue is a list of keys compared ignoring case; a key in it marks that job as planned.
*/
class InstallQueue
{
public:
    /** {"type": "install","active": true,"itemid": "...","grantmasknum": "...","targetmasknum": "...","masterid": "..."} */
    static juce::String makeInstallKey (const juce::String& itemId, int grantMaskNum, int targetMaskNum,
                                        const juce::String& masterId);

    /** {"type": "update","active": true,"orvfile": "...","releaseid": "..."}; the history path
        is written with forward slashes. */
    static juce::String makeUpdateKey (const juce::String& historyPath, const juce::String& releaseId);

    /** Appends the key unless an entry equals it ignoring case; true when it was appended. */
    static bool addIfAbsent (juce::StringArray& queue, const juce::String& key);

    /** Removes every entry equal to the key ignoring case. */
    static void remove (juce::StringArray& queue, const juce::String& key);

    /** A value written between the quotes of a key: quotes, backslashes and control characters
        escaped, everything else (the slashes of a path too) as it is. */
    static juce::String quoteValue (const juce::String& value);

private:
    InstallQueue() = delete;
};
