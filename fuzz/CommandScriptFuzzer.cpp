// The command scripts of the self-update: parsed and checked, never run.

#include "FuzzSupport.h"
#include "platform/CommandScript.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzSupport::scratchFolder();

    CommandScript script;

    if (script.parse (FuzzSupport::toText (data, size)).wasOk())
    {
        script.allowChangesBelow ("c:\\Program Files\\Orvelant");
        script.allowReadingBelow ("c:\\users");
        script.check();
    }

    return 0;
}
