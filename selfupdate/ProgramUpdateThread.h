#pragma once

#include <juce_core/juce_core.h>

class Session;

/**
    Downloads and prepares a program update (Session::installProgramUpdate) on a thread of its
    own, named "orvelant_program_update", while the message thread keeps running. Asking the
    thread to exit stops the download.
*/
class ProgramUpdateThread final  : public juce::Thread
{
public:
    /** The session must outlive the thread. The thread is started by the caller. */
    explicit ProgramUpdateThread (Session& session);
    ~ProgramUpdateThread() override;

    void run() override;

    /** After the thread has ended: empty on success, else the failure text. */
    juce::String getOutcome() const     { return outcome; }

private:
    Session& session;
    juce::String outcome;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramUpdateThread)
};
