#pragma once

#include <juce_core/juce_core.h>

struct SettingsBlock;

/**
    The purge of a stage area: the work folders of the install engine go, anything else in the
    stage area stays. Never while a job works there, this program's or another's.
*/
class StageAreaPurge
{
public:
    /** Purges the stage area at the path (Windows form, with a trailing separator). Returns an
        empty text, or why nothing was purged (Session::anotherInstanceInstalling while another
        job holds the stage area). */
    static juce::String purge (const SettingsBlock& settings, const juce::String& path);

    static constexpr const char* notDefined = "Stage area is not defined - check settings";
};
