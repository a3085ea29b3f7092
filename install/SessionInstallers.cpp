/*
 * Runs the installer programs that come inside an unpacked archive and waits for them to end. A
 * component path is resolved to a real file inside the work folder, its image kind is checked, and
 * it is made executable and started with the silent switch. The methods that check or run
 * installers report by string: empty means success, other text is the reason. After a successful
 * run, two known item ids also get their plug-in search path set and a cache change queued.
 */
#include "server/Session.h"
#include "install/InstallHeader.h"
#include "platform/PlatformProcess.h"
#include "platform/WineLauncher.h"
#include "platform/WinePaths.h"
#include "settings/JXWrapper.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{
    const char* const silentArgument = "/VERYSILENT";
    const char* const searchPathKey = "defaultPluginSearchPath";

    /** The command line a Windows program would be started with, for the log. */
    juce::String commandLineOf (const juce::StringArray& arguments)
    {
        // The program path is quoted in every case, later arguments only when they hold a space:
        // "C:\W\a.exe" /VERYSILENT.
        juce::String line = "\"" + arguments[0] + "\"";

        for (int i = 1; i < arguments.size(); ++i)
            line << " " << (arguments[i].containsChar (' ') ? arguments[i].quoted() : arguments[i]);

        return line;
    }

    juce::String notWindowsRefusal (const juce::String& componentPathId)
    {
        return "External installer refused - " + componentPathId + " is not a Windows program";
    }

    /** The real path of an existing file or folder, links resolved; empty when there is none. */
    juce::String realPathOf (const juce::File& file)
    {
        // realpath may write up to PATH_MAX bytes, so the buffer can't be smaller.
        char resolved[PATH_MAX];
        return realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::String (juce::CharPointer_UTF8 (resolved))
                                                                                  : juce::String();
    }
}

//==============================================================================
juce::File Session::findInstallerProgram (const juce::String& workFolder, const juce::String& componentPathId)
{
    // A path inside the unpacked archive: relative, and no element that climbs out of it.
    if (componentPathId.isEmpty() || componentPathId.startsWithChar ('/') || componentPathId.startsWithChar ('\\')
         || componentPathId.containsChar (':'))
        return {};

    // Both separators split, so a\..\b is refused like a/../b, while a name such as a..b passes
    // because the whole element must be two dots.
    for (auto& element : juce::StringArray::fromTokens (componentPathId, "/\\", {}))
        if (element == "..")
            return {};

    auto folder = WinePaths::toHost (workFolder);
    // Joined without a separator, so workFolder has to end in one.
    auto program = WinePaths::toHost (workFolder + componentPathId);

    if (folder == juce::File() || program == juce::File() || ! program.existsAsFile())
        return {};

    // Links included: what runs must lie inside the work folder.
    auto realFolder = realPathOf (folder);
    auto realProgram = realPathOf (program);

    // The added slash keeps a sibling out: with the folder /s/temp1, the program /s/temp10/a.exe
    // would otherwise pass. A program that can't be resolved is empty and fails the same test.
    if (realFolder.isEmpty() || ! realProgram.startsWith (realFolder + "/"))
        return {};

    return juce::File (realProgram);
}

// Goes through the batch without starting a program and returns the first reason found. The items
// are borrowed and must not be null.
juce::String Session::checkInstallersCanStart (const juce::Array<const InstallItem*>& items, const juce::String& workFolder)
{
    for (auto* item : items)
    {
        auto program = findInstallerProgram (workFolder, item->componentPathId);

        // (a missing one is refused when its turn comes)
        if (program == juce::File())
            continue;

        auto image = WineLauncher::readImage (program);

        // Installers are Windows programs; a script or a native program is never started.
        if (image == WineLauncher::Image::notWindows)
        {
            auto refusal = notWindowsRefusal (item->componentPathId);
            log (refusal);
            return refusal;
        }

        juce::File loader;

        if (auto found = WineLauncher::findLoader (image, item->componentPathId, loader); found.failed())
        {
            log ("External installer can't start: " + found.getErrorMessage());
            return found.getErrorMessage();
        }
    }

    return {};
}

juce::String Session::runInstallerItem (InstallHeader& header, const InstallItem& item,
                                        const juce::String& workFolder, bool removal)
{
    // The log shows the path as workFolder spells it, while the process gets the resolved host
    // path; that is why there are two argument lists.
    const auto programPath = workFolder + item.componentPathId;
    const juce::StringArray arguments { programPath, silentArgument };
    auto program = findInstallerProgram (workFolder, item.componentPathId);

    if (program == juce::File())
    {
        log ("External installer refused - not a file of the unpacked archive: " + programPath);
        return "ASTATUS100";
    }

    if (WineLauncher::readImage (program) == WineLauncher::Image::notWindows)
    {
        log (notWindowsRefusal (item.componentPathId));
        return "ASTATUS100";
    }

    // Unpacked files don't keep their permission to run.
    PlatformProcess::makeExecutable (program.getFullPathName());

    // Only the user's own Stop reads as "Installation stopped"; a failed installer says so.
    if (auto failure = runExternalInstaller ({ program.getFullPathName(), silentArgument }, workFolder, commandLineOf (arguments));
        failure.isNotEmpty())
    {
        // Asked before the text is looked at: a killed installer also returns a failure text,
        // which would otherwise be reported as the installer's own failure.
        if (stopRequested())
            return "ASTATUS100";

        const auto name = program.getFileName();

        // Recognised by its wording and passed on unwrapped; a text without these words would get
        // one of the prefixes below.
        if (failure.containsIgnoreCase ("Wine is not installed"))
            return failure;

        // The prefix tested is the one runExternalInstaller puts on a failed start, so both places
        // must change together. Exit code 5 from a.exe reads: The installer a.exe failed - it
        // ended with exit code 5.
        return failure.startsWith ("Command line: ") ? "The installer " + name + " could not be started - " + failure
                                                     : "The installer " + name + " failed - " + failure;
    }

    registerSystemWideDescriptor (header, removal);
    return {};
}

juce::String Session::runExternalInstaller (const juce::StringArray& arguments, const juce::String& startFolder)
{
    return runExternalInstaller (arguments, startFolder, commandLineOf (arguments));
}

juce::String Session::runExternalInstaller (const juce::StringArray& arguments, const juce::String& startFolder,
                                            const juce::String& commandLine)
{
    PlatformProcess process;
    process.setStatusCallback ([this] (const juce::String& text) { log ("Status: " + text); });
    process.setStopCheck ([this] { return stopRequested(); });

    if (! process.start (arguments, startFolder))
    {
        if (process.isWineMissing() || process.getErrorCode() == ENOEXEC)
            log (process.getErrorText());

        // What the user must install is said to them, not only to the log.
        if (process.isWineMissing())
            return process.getErrorText();

        log ("CreateProcess failed (" + juce::String (process.getErrorCode()) + ")");
        auto result = "Command line: " + commandLine + ", startup directory: " + startFolder;
        log (result);
        return result;
    }

    // Waiting in short slices lets a stop be noticed between them, however long the installer
    // runs.
    while (! process.waitForExit (50))
    {
        if (stopRequested())
        {
            process.kill();
            log ("External installer stopped: " + commandLine);
            return "External installer was stopped";
        }
    }

    if (const auto code = process.getExitCode(); code != 0)
    {
        log ("External installer ended with exit code " + juce::String (code) + ": " + commandLine);
        return "it ended with exit code " + juce::String (code);
    }

    return {};
}

juce::String Session::registerSystemWideDescriptor (const InstallHeader& header, bool removal)
{
    if (settings == nullptr)
        return {};

    const std::pair<juce::String, juce::String> systemWide[] {
        { "INSTALLER-TAVLINSYSTEMWIDE", settings->tavlinSWSettingsPath },
        { "INSTALLER-TAVLINSPHERESYSTEMWIDE", settings->tavlinSphereSWSettingsPath }
    };

    for (auto& [itemId, folder] : systemWide)
    {
        if (! header.itemId.equalsIgnoreCase (itemId))
            continue;

        // The installed product looks for plug-ins where ours go.
        auto configFile = WinePaths::toHost (folder + "config.json");
        JXWrapper config (configFile);

        if (config.getNotation() != JXWrapper::none)
        {
            // The key can be present more than once, so it is removed until gone before one value
            // is set. The guard ends the loop after 1000 rounds if a removal has no effect.
            for (int guard = 0; config.has (searchPathKey) && guard < 1000; ++guard)
                config.remove (searchPathKey);

            config.setValue (config.getCurrent(), searchPathKey, settings->vst3x64PluginPath);
            config.save (configFile);
        }

        getPendingCacheChanges().add ((removal ? "-" : "+") + folder + itemId + ".S2S");
    }

    return {};
}
