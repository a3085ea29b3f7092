// The Windows image reader: which files count as Windows programs, and of which word size, before
// an installer is started (anything else is refused).

#include "FuzzSupport.h"
#include "platform/WineLauncher.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto file = FuzzSupport::writeFile ("setup.exe", data, size);
    auto image = WineLauncher::readImage (file);

    // Whatever is called a Windows program starts with the "MZ" header.
    if (image != WineLauncher::Image::notWindows && (size < 2 || data[0] != 'M' || data[1] != 'Z'))
        __builtin_trap();

    return 0;
}
