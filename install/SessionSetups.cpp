#include "server/Session.h"
#include "install/ArchiveUnpacker.h"
#include "install/OrvelantSetupMaker.h"
#include "install/SetupFiles.h"
#include "install/SetupItem.h"
#include "platform/WinePaths.h"

namespace
{
    /** A setup name becomes part of file names in the plug-in folders: it must be one plain
        name, and not empty (the setup "S4" would overwrite the engine's own plug-ins). */
    bool isUsableSetupName (const juce::String& name)
    {
        return name.isNotEmpty() && ! name.containsAnyOf ("/\\:*?\"<>|") && name != "." && name != "..";
    }
}

juce::Result Session::makeSetups (const juce::Array<SetupItem>& items)
{
    const auto repository = settings != nullptr ? settings->s4RepositoryPath : juce::String();
    const auto patchesFolder = repository + "Patches/";
    const auto patchesArchive = patchesFolder + SetupFiles::patchesArchiveName;
    const auto versionFile = patchesFolder + "Version.txt";

    for (const auto& item : items)
    {
        if (stopRequested())
            return juce::Result::fail ("ASTATUS100");

        SetupDescription description;
        description.name = "S4" + item.name;
        description.magic = item.magic;
        description.vendor = item.vendor.isEmpty() ? juce::String ("Brenholt") : item.vendor;
        description.genericDescriptorName = "S4_GENERIC.S2S";
        description.formatMask = s4Variant;
        description.patchBinaries = true;

        if (! isUsableSetupName (item.name))
        {
            log ("Setup name \"" + item.name + "\" can't be used for setup files - installation canceled");
            return juce::Result::fail ("ASTATUS101 Installation canceled");
        }

        if (! WinePaths::toHost (patchesArchive).existsAsFile())
            return juce::Result::fail ("Patches file error - installation canceled");

        // Whatever could not be unpacked shows as a missing template when the setup is made.
        auto unpacked = ArchiveUnpacker (patchesArchive).extractAll (patchesFolder);

        if (unpacked.isNotEmpty())
            log ("Patches file " + patchesArchive + ": " + unpacked);

        if (! SetupFiles::templatesNeedPatching (versionFile))
            description.patchBinaries = false;

        OrvelantSetupMaker maker (*this, description);

        if (! maker.make (0, true))
            return juce::Result::fail ("ASTATUS101 Installation canceled");

        writeSetupFile (maker.getSetupsFolder(), item.name);

        // The archive stays for the next setup; the unpacked templates go.
        SetupFiles::cleanPatchesFolder (patchesFolder);
    }

    return juce::Result::ok();
}

void Session::writeSetupFile (const juce::String& setupsFolder, const juce::String& setupName)
{
    auto path = setupsFolder + "S4" + setupName + ".xml";

    if (! SetupFiles::writeSetupFile (path, setupName))
        log ("Error saving setup XML file " + path);
}
