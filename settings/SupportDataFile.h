#pragma once

#include "SettingsBlock.h"

/**
    The support data file: one zip archive on the user's desktop with what a help-desk needs to
    look into a problem. Its entries, in this order:

    - "stagearea.files": every file and folder of the stage area, relative to it, one a line;
    - "/Temp/" + name: every file of the temporary folder (the system report among them);
    - "/Logs/" + name: every log file;
    - "/CrashDumps/" + name: every file of the user's crash-dump folder;
    - the settings file, the servers file and "orvelant.cache" (the last two when they exist);
    - "orvelant.info": operating system, user, computer identification and program version;
    - "system_report.nfo": the system report, when one could be written.

    Files of sub-folders are stored under their bare name. Links are neither followed nor packed.
    No password, token or hash leaves the computer: every entry is filtered through
    SecretMaskingInputStream, which replaces them (clear, enciphered as the settings file keeps
    the password, and escaped as JSON, XML and URLs write them) by "********". The PASSWORD
    element or member of any file is masked whatever it holds: the settings file on disk may
    still hold a password that was changed since, which no secret in memory describes.
*/
class SupportDataFile
{
public:
    SupportDataFile (const SettingsBlock& settings, const juce::String& osUserName,
                     const juce::String& computerIdentification);

    /** Writes the system report, builds the archive on the desktop and returns its Windows-form
        path; empty when the archive could not be written (a partial file is removed). */
    juce::String create (juce::Time now);

    /** "OrvelantSupport-" + the time as "%Y-%m-%d_%H-%M-%S" + ".zip" */
    static juce::String makeArchiveName (juce::Time time);

    /** Every file and folder under the stage area, in the order the search finds them, each
        followed by "\n", with the stage area's path taken out. */
    juce::String makeStageAreaListing() const;

    /** The four lines of "orvelant.info". */
    juce::String makeInfoText() const;

    /** The texts that must not appear in the archive, in every form they may be written in. */
    juce::StringArray getSecrets() const;

    /** c:\users\<name>\AppData\Local\CrashDumps\ */
    static juce::String getCrashDumpFolder();

    /** Writes the system report; replaceable for tests. Returns false when none was written. */
    std::function<bool (const juce::File&)> writeSystemReport;

    static constexpr const char* systemReportName = "system_report.nfo";

    /** The element (XML) or member (JSON) whose value is masked in every entry. */
    static constexpr const char* secretFieldName = "PASSWORD";

private:
    const SettingsBlock& settings;
    juce::String osUserName, computerIdentification;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SupportDataFile)
};
