// A downloaded archive. The input is the zip file as it arrives; every entry is unpacked into a
// fresh work folder (with an extra destination folder for the free-space check), then whatever
// landed there is checked to lie inside it.

#include "FuzzSupport.h"

#include "install/ArchiveUnpacker.h"
#include "install/PathGuard.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto archive = FuzzSupport::writeFile ("archive.zip", data, size);
    auto work = FuzzSupport::scratchFolder().getChildFile ("work");
    PathGuard::deleteTree (work);
    work.createDirectory();

    {
        ArchiveUnpacker unpacker (archive.getFullPathName());
        unpacker.setDestinationFolders ({ FuzzSupport::scratchFolder().getChildFile ("destination").getFullPathName() });
        juce::String failed;
        auto error = unpacker.extractPrefix ({}, work.getFullPathName(), failed);

        // A refusal or a failure says why.
        if (unpacker.getLastFailure() != ArchiveUnpacker::Failure::none && error.isEmpty())
            std::abort();
    }

    // Nothing is written beside the work folder, and nothing below it is a link.
    for (auto& f : FuzzSupport::scratchFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
        if (f != work && f != archive && f.getFileName() != "home" && f.getFileName() != "prefix")
            std::abort();

    for (auto& f : PathGuard::listTree (work, true))
        if (f.isSymbolicLink() || ! f.isAChildOf (work))
            std::abort();

    return 0;
}
