// The server list in either notation.

#include "FuzzSupport.h"
#include "settings/ServerList.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ServerList list;
    list.loadFromText (FuzzSupport::toText (data, size));

    for (auto& entry : list.getEntries())
        entry.url.hash();

    return 0;
}
