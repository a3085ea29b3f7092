#pragma once

#include "ProgramUpdateCheck.h"

/**
    The start-up check for a newer program version, run by the controller: the ProgramUpdater
    with the controller's busy flag, status bar, message box and quit request.
*/
class SelfUpdateCheck  : public ProgramUpdateCheck
{
public:
    bool run (Orvelant& controller) override;
};
