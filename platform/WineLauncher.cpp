/*
 * Sorts a program by its image header, finds a Wine loader of the same word size and gets the
 * prefix ready for it. The result of readImage() goes into findLoader(), and the loader found
 * there into preparePrefix(); the helper programs started here all get their variables from
 * makeEnvironment(). The file system.reg is the sign of a finished prefix, looked for both before
 * wineboot runs and after it. A stop request ends the helper being waited for, then the prefix's
 * other processes.
 */
#include "WineLauncher.h"
#include "PlatformProcess.h"
#include "WinePaths.h"

#include <unistd.h>

extern char** environ;

using juce::File;
using juce::Result;
using juce::String;

namespace
{
    constexpr juce::uint16 machineX86 = 0x014c;
    constexpr juce::uint16 machineX64 = 0x8664;

    /** Where the PE header may start: the "MZ" header's pointer is checked against this before
        anything is read there. */
    constexpr juce::int64 peHeaderLimit = 1 << 20;

    /** Debian keeps Wine's loaders here; the command "wine" is a script that picks one. */
    const char* const debianLoaderFolder = "/usr/lib/wine";

    /** 1 for a 32-bit ELF program, 2 for a 64-bit one, 0 for anything else. */
    int elfClassOf (const File& file)
    {
        juce::FileInputStream in (file);
        char header[5] {};

        // The fifth byte of an ELF file holds its class. The string is split after \x7f because
        // the "E" would otherwise be read as another hex digit.
        if (! in.openedOk() || in.read (header, 5) != 5 || memcmp (header, "\x7f" "ELF", 4) != 0)
            return 0;

        return header[4] == 1 || header[4] == 2 ? header[4] : 0;
    }

    bool isRunnable (const File& file)
    {
        // The file check comes first because X_OK on a folder means permission to search it, which
        // would let a folder pass.
        return file.existsAsFile() && access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
    }

    /** The loader for one word size: Debian's place, then beside the command "wine" (a build
        of Wine installed elsewhere), then "wine" itself when it is a loader of that size. */
    File findLoaderOfClass (int elfClass, const File& wineCommand)
    {
        const auto name = elfClass == 2 ? "wine64" : "wine";
        // Siblings are looked for beside the link's target, since the folder of the link itself
        // may hold no loaders. A command that isn't a link gives itself.
        auto realWine = wineCommand.getLinkedTarget();

        juce::Array<File> candidates { File (debianLoaderFolder).getChildFile (name),
                                       realWine.getSiblingFile (name) };

        // The 32-bit loader needs no such extra search: its name is "wine", and the command found
        // on the PATH is added below in either case.
        if (elfClass == 2)
            candidates.add (PlatformProcess::findProgram ("wine64", {}));

        candidates.add (realWine);

        // The ELF class decides, not the name: a "wine" that is a script gives 0 and is passed
        // over, and a 64-bit "wine" isn't taken for a 32-bit program.
        for (auto& candidate : candidates)
            if (candidate != File() && isRunnable (candidate) && elfClassOf (candidate) == elfClass)
                return candidate;

        return {};
    }

    juce::CriticalSection& preparationLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }
}

//==============================================================================
WineLauncher::Image WineLauncher::readImage (const File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return Image::notWindows;

    char mz[2] {};

    // The four bytes at 0x3c of the "MZ" header hold the offset of the PE header.
    if (in.read (mz, 2) != 2 || mz[0] != 'M' || mz[1] != 'Z' || ! in.setPosition (0x3c))
        return Image::notWindows;

    // Going through uint32 keeps an offset with its top bit set from turning negative; it becomes
    // a large number and fails the limit below.
    auto peOffset = (juce::int64) (juce::uint32) in.readInt();

    // The 6 bytes are the signature (4) and the machine type (2) read next. With an offset of 0x80
    // the file must be at least 0x86 bytes long. An offset below 0x40 would point into the "MZ"
    // header itself.
    if (peOffset < 0x40 || peOffset > peHeaderLimit || peOffset + 6 > in.getTotalLength() || ! in.setPosition (peOffset))
        return Image::notWindows;

    char signature[4] {};

    if (in.read (signature, 4) != 4 || memcmp (signature, "PE\0\0", 4) != 0)
        return Image::notWindows;

    // readShort() is signed, so without the cast 0x8664 would come out negative and never match
    // machineX64.
    switch ((juce::uint16) in.readShort())
    {
        case machineX86:  return Image::windows32;
        case machineX64:  return Image::windows64;
        default:          return Image::windowsOther;
    }
}

Result WineLauncher::findLoader (Image image, const String& programName, File& loader)
{
    // Cleared first, so that the caller never finds an old loader here after a failure.
    loader = File();

    if (image == Image::notWindows)
        return Result::fail (programName + " is not a Windows program");

    if (image == Image::windowsOther)
        return Result::fail (programName + " is a Windows program for a processor Wine can't run here");

    const bool is64 = image == Image::windows64;
    auto wineCommand = PlatformProcess::findProgram ("wine", {});

    if (wineCommand == File())
        return Result::fail (String ("Wine is not installed, and the Windows program ") + programName
                             + " needs it: install the Debian packages \"wine\" and "
                             + (is64 ? "\"wine64\" (apt-get install wine wine64)"
                                     : "\"wine32\" (dpkg --add-architecture i386, apt-get update, apt-get install wine wine32:i386)"));

    // Wine itself is known to be present from here on, so the texts below ask only for the package
    // with the missing word size.
    loader = findLoaderOfClass (is64 ? 2 : 1, wineCommand);

    if (loader != File())
        return Result::ok();

    if (is64)
        return Result::fail ("64-bit Wine is not installed, and the 64-bit Windows program " + programName
                             + " needs it: install the Debian package \"wine64\" (apt-get install wine64)");

    return Result::fail ("32-bit Wine is not installed, and the 32-bit Windows program " + programName
                         + " needs it: install the Debian package \"wine32\" (dpkg --add-architecture i386, "
                           "apt-get update, apt-get install wine32:i386)");
}

juce::StringArray WineLauncher::makeEnvironment()
{
    const juce::StringArray ours { "WINEPREFIX=" + WinePaths::getPrefix().getFullPathName(),
                                   "WINEDEBUG=-all",
                                   "WINEDLLOVERRIDES=mscoree,mshtml=" };
    juce::StringArray result;

    // Inherited settings of these three names are dropped, because with a name listed twice it
    // would be unclear which value a program sees. The "=" is part of the comparison, so a
    // variable such as "WINEPREFIX2" is kept.
    for (auto** variable = environ; variable != nullptr && *variable != nullptr; ++variable)
    {
        auto entry = String (juce::CharPointer_UTF8 (*variable));
        auto name = entry.upToFirstOccurrenceOf ("=", true, false);

        if (name != "WINEPREFIX=" && name != "WINEDEBUG=" && name != "WINEDLLOVERRIDES=")
            result.add (entry);
    }

    result.addArray (ours);
    return result;
}

bool WineLauncher::isPrefixReady()
{
    return WinePaths::getPrefix().getChildFile ("system.reg").existsAsFile();
}

Result WineLauncher::preparePrefix (const File& loader, const std::function<void (const String&)>& status,
                                    const std::function<bool()>& shouldStop)
{
    const juce::ScopedLock sl (preparationLock());

    // Checked with the lock held: a caller that waited for another preparation finds the prefix
    // ready here and returns without running wineboot or reporting a status.
    if (isPrefixReady())
        return Result::ok();

    if (status)
        status (preparingText);

    auto prefix = WinePaths::getPrefix();
    PlatformProcess wineboot;
    wineboot.setEnvironment (makeEnvironment());
    wineboot.setQuiet (true);

    if (! wineboot.start ({ loader.getFullPathName(), "wineboot", "-i" }, {}, true))
        return Result::fail ("Can't prepare the Wine prefix " + prefix.getFullPathName() + ": " + wineboot.getErrorText());

    // Waits in short steps so that shouldStop is asked again between them.
    while (! wineboot.waitForExit (50))
    {
        if (shouldStop && shouldStop())
        {
            wineboot.kill();
            // Wine's server and the programs wineboot started are processes of their own, so
            // killing wineboot alone could leave them at work in the prefix.
            endPrefixProcesses();
            return Result::fail ("The preparation of the Wine prefix " + prefix.getFullPathName() + " was stopped");
        }
    }

    // wineboot leaves the registry to Wine's server, which writes it when the prefix goes idle
    // (a few seconds): wait for that, so that the next start finds a finished prefix.
    if (wineboot.getExitCode() == 0 && ! isPrefixReady())
    {
        PlatformProcess server;
        server.setEnvironment (makeEnvironment());
        server.setQuiet (true);

        // "wineserver -w" waits until the prefix's server has ended. If the server program isn't
        // found or doesn't start, there is no wait, and the check below judges the prefix as it
        // stands.
        if (auto serverProgram = findWineServer(); serverProgram != File() && server.start ({ serverProgram.getFullPathName(), "-w" }))
        {
            while (! server.waitForExit (50))
            {
                if (shouldStop && shouldStop())
                {
                    server.kill();
                    endPrefixProcesses();
                    return Result::fail ("The preparation of the Wine prefix " + prefix.getFullPathName() + " was stopped");
                }
            }
        }
    }

    // Both are needed: wineboot can end with 0 while the registry file is still absent, and a file
    // that exists doesn't make up for a failed run.
    if (wineboot.getExitCode() != 0 || ! isPrefixReady())
        return Result::fail ("Wine could not prepare the prefix " + prefix.getFullPathName()
                             + " (wineboot ended with " + String (wineboot.getExitCode()) + ")");

    return Result::ok();
}

File WineLauncher::findWineServer()
{
    auto wineCommand = PlatformProcess::findProgram ("wine", {});

    // Without the command "wine", Wine counts as not installed, so a wineserver found on its own
    // isn't used.
    if (wineCommand == File())
        return {};

    auto onPath = PlatformProcess::findProgram ("wineserver", {});

    // The first one that can be run wins: the PATH, then Debian's folder, then beside the target
    // of "wine".
    for (auto& candidate : { onPath, File (debianLoaderFolder).getChildFile ("wineserver"),
                             wineCommand.getLinkedTarget().getSiblingFile ("wineserver") })
        if (candidate != File() && isRunnable (candidate))
            return candidate;

    return {};
}

bool WineLauncher::endPrefixProcesses()
{
    auto server = findWineServer();

    if (server == File())
        return false;

    PlatformProcess kill;
    kill.setEnvironment (makeEnvironment());
    kill.setQuiet (true);

    if (! kill.start ({ server.getFullPathName(), "-k" }))
        return false;

    // The exit code isn't looked at, so true means that the command was started, not that it found
    // processes to end.
    kill.waitForExit (-1);
    return true;
}
