#pragma once

class Orvelant;

/**
    The start-up check for a newer version of the program. The controller runs it once, after the
    server redirect check and before the login, when one has been given to it
    (Orvelant::setProgramUpdateCheck). An implementation that installs a new version ends the
    program itself; otherwise it returns and the start-up goes on.
*/
class ProgramUpdateCheck
{
public:
    virtual ~ProgramUpdateCheck() = default;

    /** Runs the check on the message thread; the controller's busy flag and status bar are the
        check's to use. Returns false when the user chose to quit instead of updating: the
        start-up ends there (no login, no refresh). */
    virtual bool run (Orvelant& controller) = 0;
};
