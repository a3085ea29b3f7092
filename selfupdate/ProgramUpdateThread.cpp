/*
 * Runs the session's program update on a background thread and keeps the failure text for the
 * owner to read afterwards.
 */
#include "ProgramUpdateThread.h"
#include "server/Session.h"

ProgramUpdateThread::ProgramUpdateThread (Session& sessionToUse)
    : juce::Thread ("orvelant_program_update"), session (sessionToUse)
{
}

ProgramUpdateThread::~ProgramUpdateThread()
{
    // Asks the thread to exit and waits without a time limit, so run never outlives the members it
    // uses.
    stopThread (-1);
}

void ProgramUpdateThread::run()
{
    auto result = session.installProgramUpdate();
    outcome = result.wasOk() ? juce::String() : result.getErrorMessage();
}
