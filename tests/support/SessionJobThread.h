#pragma once

#include "server/Session.h"

#include <functional>

/**
    A job's worker thread for tests: runs one operation with the Session wired to it, as a job's
    own thread would, and keeps its result. Destroying it stops a thread still running.
*/
struct SessionJobThread  : public juce::Thread
{
    SessionJobThread (Session& s, std::function<juce::String()> op)
        : juce::Thread ("job"), session (s), operation (std::move (op)) {}

    ~SessionJobThread() override    { stopThread (-1); }

    void run() override
    {
        session.setWorkerThread (this);
        result = operation();
        session.setWorkerThread (nullptr);
    }

    Session& session;
    std::function<juce::String()> operation;
    juce::String result;
};
