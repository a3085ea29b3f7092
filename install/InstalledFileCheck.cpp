/*
 * Compares the binaries a job placed with what the plug-in folders and bundle layouts call for,
 * and returns readable problem lines. check turns the job's changes back into paths and sizes with
 * parseEntry, and checkFile tests each path on the host's disk: presence, size, image type, then
 * the bundle around it. The two folder lists, resolved once in the constructor, decide which files
 * matter and which word size is expected. A word size of 0 stands for "not known" and suppresses
 * the mismatch messages.
 */
#include "InstalledFileCheck.h"
#include "platform/WineLauncher.h"
#include "platform/WinePaths.h"
#include "settings/SettingsBlock.h"

#include <map>

namespace
{
    bool isBundleName (const juce::String& name)
    {
        return name.endsWithIgnoreCase (".vst3") || name.endsWithIgnoreCase (".aaxplugin");
    }

    /** The bundle a file lies in ("X.vst3/Contents/<arch>/..."), else an invalid File;
        archFolder gets the folder below "Contents" the file lies in. */
    juce::File findBundle (const juce::File& file, juce::File& archFolder)
    {
        // below trails folder by one step. For Raven.vst3/Contents/x86_64-win/Raven.vst3 the walk
        // starts with folder at x86_64-win; one step later folder is Contents and below is
        // x86_64-win, which becomes archFolder. For a file directly in Contents, below is still
        // the file itself.
        juce::File below = file;

        // A root directory is its own parent, which ends the climb.
        for (auto folder = file.getParentDirectory(); folder != folder.getParentDirectory();
             below = folder, folder = folder.getParentDirectory())
        {
            if (folder.getFileName().equalsIgnoreCase ("Contents") && isBundleName (folder.getParentDirectory().getFileName()))
            {
                archFolder = below;
                return folder.getParentDirectory();
            }
        }

        return {};
    }

    /** The word size the hosts expect in a bundle's folder below "Contents"; 0 for another. */
    int bitsOfArchFolder (const juce::String& name)
    {
        if (name.equalsIgnoreCase ("x86_64-win") || name.equalsIgnoreCase ("x64"))
            return 64;

        if (name.equalsIgnoreCase ("x86-win") || name.equalsIgnoreCase ("Win32"))
            return 32;

        return 0;
    }

    juce::String archFolderFor (const juce::File& bundle, int bits)
    {
        // A bundle not named ".vst3" gets the AAX folder names.
        const bool vst3 = bundle.getFileName().endsWithIgnoreCase (".vst3");
        return bits == 64 ? (vst3 ? "x86_64-win" : "x64") : (vst3 ? "x86-win" : "Win32");
    }

    juce::Array<juce::File> toHostFolders (const juce::StringArray& folders)
    {
        juce::Array<juce::File> result;

        // Blank settings and paths that don't resolve are dropped, so an unset plug-in folder
        // can't match a file. A folder given twice is kept once.
        for (auto& folder : folders)
            if (folder.trim().isNotEmpty())
                if (auto host = WinePaths::toHost (folder.trim()); host != juce::File())
                    result.addIfNotAlreadyThere (host);

        return result;
    }

    bool isInside (const juce::File& file, const juce::Array<juce::File>& folders)
    {
        // isAChildOf holds at any depth, so files deep inside a bundle count as lying in the
        // plug-in folder.
        for (auto& folder : folders)
            if (file.isAChildOf (folder))
                return true;

        return false;
    }
}

//==============================================================================
InstalledFileCheck::InstalledFileCheck (const juce::StringArray& folders64, const juce::StringArray& folders32)
    : hostFolders64 (toHostFolders (folders64)), hostFolders32 (toHostFolders (folders32))
{
}

InstalledFileCheck InstalledFileCheck::forSettings (const SettingsBlock& s)
{
    return InstalledFileCheck ({ s.vst2x64PluginPath, s.vst3x64PluginPath, s.aaxx64PluginPath },
                               { s.vst2x86PluginPath, s.vst3x86PluginPath, s.aaxx86PluginPath });
}

bool InstalledFileCheck::isPluginBinary (const juce::String& path)
{
    // Each cut returns the whole text when its separator is absent, so the pair handles either
    // form and a bare name.
    auto name = path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
    return name.endsWithIgnoreCase (".dll") || isBundleName (name);
}

juce::String InstalledFileCheck::makeEntry (const juce::String& windowsPath, juce::int64 size)
{
    return "=" + juce::String (size) + " " + windowsPath;
}

bool InstalledFileCheck::parseEntry (const juce::String& entry, juce::String& windowsPath, juce::int64& size)
{
    if (! entry.startsWithChar ('=') || ! entry.containsChar (' '))
        return false;

    // The first blank ends the number, so blanks in the path survive: "=1024 C:\VST3\My
    // Synth.vst3" gives 1024 and "C:\VST3\My Synth.vst3".
    auto number = entry.substring (1).upToFirstOccurrenceOf (" ", false, false);

    // The minus sign is let through because makeEntry may write a negative size, which checkFile
    // takes as "don't compare".
    if (number.isEmpty() || ! number.containsOnly ("-0123456789"))
        return false;

    size = number.getLargeIntValue();
    windowsPath = entry.fromFirstOccurrenceOf (" ", false, false);
    return windowsPath.isNotEmpty();
}

//==============================================================================
juce::StringArray InstalledFileCheck::check (const juce::StringArray& changes) const
{
    // In job order, each path once with the size it was last placed with.
    juce::StringArray paths;
    // The map and the list both compare paths with case, so each listed path has its size here.
    // The list is needed because the map would sort the paths and lose the job order.
    std::map<juce::String, juce::int64> sizes;

    for (auto& change : changes)
    {
        juce::String path;
        juce::int64 size = -1;

        if (parseEntry (change, path, size))
        {
            paths.addIfNotAlreadyThere (path);
            sizes[path] = size;
        }
    }

    juce::StringArray problems;

    for (auto& path : paths)
        for (auto& problem : checkFile (path, sizes[path]))
            problems.addIfNotAlreadyThere (problem);

    return problems;
}

juce::StringArray InstalledFileCheck::checkFile (const juce::String& windowsPath, juce::int64 size) const
{
    auto file = WinePaths::toHost (windowsPath);
    auto name = windowsPath.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
    juce::StringArray problems;

    // Only what lies in a plug-in folder is loaded by hosts: a runtime library placed in the
    // system folder is none of this check's business.
    if (file == juce::File() || ! (isInside (file, hostFolders64) || isInside (file, hostFolders32)))
        return {};

    // The later tests need the file, so a missing one gives this single problem and its bundle
    // isn't looked at.
    if (! file.existsAsFile())
        return { name + " is missing" };

    if (size >= 0 && file.getSize() != size)
        problems.add (name + " has " + juce::String (file.getSize()) + " bytes instead of the "
                      + juce::String (size) + " of its archive");

    juce::File archFolder;
    auto bundle = findBundle (file, archFolder);

    // Other files, such as a resource inside a bundle, skip the image test but still get the size
    // and bundle tests.
    if (isPluginBinary (name))
    {
        // With 0, both word-size cases below stay silent; an image that isn't Windows or is for
        // another processor is still reported.
        auto bits = expectedBits (file);

        switch (WineLauncher::readImage (file))
        {
            case WineLauncher::Image::notWindows:
                problems.add (name + " is not a Windows plug-in");
                break;

            case WineLauncher::Image::windowsOther:
                problems.add (name + " is a plug-in for a processor other than x86 or x64");
                break;

            case WineLauncher::Image::windows32:
                if (bits == 64)
                    problems.add (name + " is a 32-bit plug-in in the 64-bit folder");
                break;

            case WineLauncher::Image::windows64:
                if (bits == 32)
                    problems.add (name + " is a 64-bit plug-in in the 32-bit folder");
                break;
        }
    }

    if (bundle != juce::File())
    {
        // The bundle is judged by the plug-in folder it lies in, while expectedBits judges the
        // binary by its folder below Contents. A correct 64-bit bundle in a 32-bit folder
        // therefore passes the image test and is reported by checkBundle.
        const bool in64 = isInside (bundle, hostFolders64), in32 = isInside (bundle, hostFolders32);

        // A folder set for both word sizes says nothing about the one the hosts want.
        if (in64 != in32)
            if (auto problem = checkBundle (bundle, in64 ? 64 : 32); problem.isNotEmpty())
                problems.add (problem);
    }

    return problems;
}

int InstalledFileCheck::expectedBits (const juce::File& file) const
{
    juce::File archFolder;

    // Inside a bundle the folder below Contents decides, even when its name is unknown and gives
    // 0; the plug-in folders are asked just for files outside bundles.
    if (findBundle (file, archFolder) != juce::File())
        return bitsOfArchFolder (archFolder.getFileName());

    const bool in64 = isInside (file, hostFolders64), in32 = isInside (file, hostFolders32);
    // Equal flags mean the file is in both lists or in neither, so no word size can be named. In
    // the 64-bit list alone it gives 64, in the other alone 32.
    return in64 == in32 ? 0 : (in64 ? 64 : 32);
}

juce::String InstalledFileCheck::checkBundle (const juce::File& bundle, int bits) const
{
    // VST3 bundles made before the "<arch>-win" names carry "x64" and "Win32", as AAX does;
    // hosts still load those.
    auto arch = archFolderFor (bundle, bits);
    // For AAX both entries are the same name, which does no harm in a lookup.
    juce::StringArray accepted { arch, bits == 64 ? "x64" : "Win32" };

    // The names on disk may differ in case from the layout's.
    for (auto& contents : bundle.findChildFiles (juce::File::findDirectories, false, "*"))
        if (contents.getFileName().equalsIgnoreCase ("Contents"))
            for (auto& child : contents.findChildFiles (juce::File::findDirectories, false, "*"))
                if (accepted.contains (child.getFileName(), true) && child.getNumberOfChildFiles (juce::File::findFiles) > 0)
                    return {};

    // Reached when no accepted folder directly holds a file; an empty one isn't enough. The
    // message names the current layout's folder, so a 64-bit VST3 bundle is told of x86_64-win
    // even though x64 would pass.
    return bundle.getFileName() + " has no Contents/" + arch + "/ folder with its binary, where "
           + juce::String (bits) + "-bit hosts look for it";
}
