#include "ServerTask.h"
#include "Session.h"

ServerTask::ServerTask (Session* sessionToUse)
    : session (sessionToUse),
      logCallback (sessionToUse != nullptr ? sessionToUse->getLogCallback() : LogCallback())
{
    jassert (session != nullptr);
}

ServerTask::~ServerTask()
{
    transfers.stop();
}
