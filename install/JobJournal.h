#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <unordered_set>
#include "settings/LogCallback.h"

/**
    What a running job is about to change outside the stage area, kept so that a job the
    program never finished (killed, crashed, power cut) can be undone at the next start.

    The journal is a folder in the application-data folder, outside the stage area's purged
    work folders: "job.journal" holds one line of JSON per changed file (its host path, and the
    name of the old file's backup copy beside the journal when there was an old file), and the
    backups sit in the same folder. Each line is on disk before its file is touched. The
    journal is removed when the job ends, whatever its result; one that is still there at
    start belongs to a job that never ended and is rolled back: every old file is put back,
    every new file removed, with the temporary files of their writes.

    Paths are host paths.
*/
class JobJournal
{
public:
    /** The journal of the jobs of one stage area lives in this folder. */
    explicit JobJournal (const juce::File& folder);
    ~JobJournal();

    /** Names the product whose files the next changes belong to (the user is told its name
        if they have to be rolled back). */
    void setProduct (const juce::String& productName);

    /** Records a file or folder before it is written, replaced or deleted: the old content is
        copied beside the journal first. Empty on success, otherwise the system's text, and the
        change must not go ahead. A path noted before in this job is not noted again. */
    juce::String noteChange (const juce::File& target);

    /** Records many files or folders at once, with one sync for all of them: what a job is about
        to place or delete in bulk. */
    juce::String noteChanges (const juce::Array<juce::File>& targets);

    /** The job has ended: the journal and its backups go. */
    void finish();

    bool isOpen() const noexcept    { return fd >= 0; }

    //==============================================================================
    /** Rolls back an unfinished journal in the folder. Returns the product name it was about,
        empty when there was none. */
    static juce::String rollBack (const juce::File& folder, const LogCallback& log);

    /** The folder of a stage area's journal below the application-data folder (a host folder). */
    static juce::File folderFor (const juce::File& applicationData, const juce::String& stageAreaPath);

    static constexpr const char* journalFileName = "job.journal";

private:
    juce::String open();
    juce::String appendLines (const std::string& lines);
    juce::String lineFor (const juce::File& target, juce::String& line);

    juce::File folder;
    juce::String productName;
    int fd = -1;
    int backupCount = 0;
    std::unordered_set<std::string> noted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JobJournal)
};
