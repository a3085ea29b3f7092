// The settings file, in either notation, read into a settings block and written out again.

#include "FuzzSupport.h"
#include "settings/JXWrapper.h"
#include "settings/SettingsBlock.h"
#include "settings/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto file = FuzzSupport::writeFile ("orvelant.settings", data, size);

    SettingsBlock block;

    if (SettingsFile::load (block, file))
        SettingsFile::makeDocument (block)->toText();

    return 0;
}
