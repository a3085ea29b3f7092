/*
 * Lays out the paths of a program update, unpacks and checks the downloaded archive, and produces
 * the script that swaps the program's files. The constructor derives the paths that the static
 * steps take as arguments. unpack has to come before prepareUnpackedProgram, which looks for the
 * program in the unpacked ORVELANT folder, and both before the script runs, because it copies from
 * there. Paths stay in Windows form until WinePaths::toHost turns them into host files at the
 * point of use. Failures come back as a status code or as readable text.
 */
#include "ProgramUpdateFiles.h"
#include "install/ArchiveUnpacker.h"
#include "platform/CheckedFile.h"
#include "platform/KnownFolders.h"
#include "platform/PlatformProcess.h"
#include "platform/WinePaths.h"

using juce::File;
using juce::Result;
using juce::String;

namespace
{
    String withoutTrailingSeparator (const String& path)
    {
        // Removes every trailing slash and backslash, so callers can append "\\" plus a name
        // without doubling it. A path made only of separators becomes empty, which canQuote then
        // rejects.
        return path.trimCharactersAtEnd ("\\/");
    }

    /** A path can go between the script's quotes when it holds no quote and no line break. */
    bool canQuote (const String& path)
    {
        return path.isNotEmpty() && ! path.containsAnyOf ("\"\r\n");
    }
}

ProgramUpdateFiles::ProgramUpdateFiles (const SettingsBlock& settings)
{
    // With stage area "C:\Stage\" and UUID "ab12", the archive is
    // "C:\Stage\UPDATE\ORVELANT\orvelant.zip", the unpack folder
    // "C:\Stage\UPDATE\ORVELANT\ab12temp0\" and the script folder "C:\Stage\ab12OrvelantTemp".
    // Later paths build on earlier ones, so the order of these assignments matters.
    packageFolder = settings.stageAreaPath + "UPDATE" + "\\" + "ORVELANT" + "\\";
    archive = packageFolder + archiveName;
    unpackFolder = packageFolder + settings.uuid + "temp" + "0" + "\\";
    unpackedProgramFolder = withoutTrailingSeparator (unpackFolder) + "\\ORVELANT";
    scriptFolder = settings.stageAreaPath + settings.uuid + "OrvelantTemp";
    script = scriptFolder + "\\" + scriptName;
    programFolder = withoutTrailingSeparator (settings.programFolder.isNotEmpty() ? settings.programFolder
                                                                                  : KnownFolders::getProgramFolder());
}

String ProgramUpdateFiles::getOldName (const String& fileName)
{
    auto dot = fileName.lastIndexOfChar ('.');

    // A dot at index 0 doesn't start an extension: ".config" becomes ".config_old", while
    // "a.b.dll" becomes "a.b_old.dll". For "orvelant" the result has to equal oldProgramFileName,
    // or removeOldProgram would look for the wrong file.
    if (dot <= 0)
        return fileName + "_old";

    return fileName.substring (0, dot) + "_old" + fileName.substring (dot);
}

//==============================================================================
String ProgramUpdateFiles::makeScript (const String& programFolder, const String& unpackedProgramFolder)
{
    auto e = withoutTrailingSeparator (programFolder);
    auto u = withoutTrailingSeparator (unpackedProgramFolder);

    // An empty string instead of a script means that one of the folders can't be quoted.
    if (! canQuote (e) || ! canQuote (u))
        return {};

    auto quoted = [] (const String& path) { return "\"" + path + "\""; };
    auto files = getProgramFiles();
    juce::StringArray lines;

    lines.add ("@echo off");
    // The skin folder is emptied before the copy so that files the new skin no longer has don't
    // linger. Unlike the program file, the skin gets no backup.
    lines.add ("del /q " + quoted (e + "\\resources\\skin\\*.*") + " > nul");
    lines.add ("copy " + quoted (u + "\\resources\\skin\\*.*") + " " + quoted (e + "\\resources\\skin\\") + " > nul");

    // A backup from an earlier update has to go first, because ren doesn't overwrite an existing
    // name.
    for (auto& f : files)
        lines.add ("del /q " + quoted (e + "\\" + getOldName (f)) + " > nul");

    // The second argument of ren is a bare name, since ren takes no path there. Renaming before
    // copying frees the name for the new file and keeps the previous program.
    for (auto& f : files)
        lines.add ("ren " + quoted (e + "\\" + f) + " " + quoted (getOldName (f)) + " > nul");

    // The trailing backslash marks the destination as a folder, so each file keeps its own name.
    for (auto& f : files)
        lines.add ("copy " + quoted (u + "\\" + f) + " " + quoted (e + "\\") + " > nul");

    // start takes its first quoted argument as a window title, so the title has to stand before
    // the quoted program path.
    lines.add ("start \"orvelant\" " + quoted (e + "\\" + programFileName));

    return lines.joinIntoString ("\n") + "\n";
}

Result ProgramUpdateFiles::writeScript (const String& scriptPath, const String& text)
{
    auto target = WinePaths::toHost (scriptPath);

    if (target == File() || ! target.getParentDirectory().createDirectory().wasOk())
        return Result::fail ("ASTATUS106");

    auto temporary = target.getSiblingFile (target.getFileNameWithoutExtension() + ".tmp");

    // writeText reports an error as text, so an empty answer means success. The temporary file,
    // "orvelant_update.tmp", lies in the same folder as the script.
    if (CheckedFile::writeText (target, text, temporary).isNotEmpty())
        return Result::fail ("ASTATUS106");

    return Result::ok();
}

//==============================================================================
Result ProgramUpdateFiles::unpack (const String& archivePath, const String& folder)
{
    auto archiveFile = WinePaths::toHost (archivePath);
    auto target = WinePaths::toHost (folder);
    auto damaged = [] (const String& why) { return Result::fail (String (damagedArchiveText) + ": " + why); };

    if (target == File() || ! archiveFile.existsAsFile())
        return damaged ("it was not downloaded");

    // The same unpacker as every product archive: names, links, methods and sizes are
    // checked before the first file is written, and every file as it is written.
    ArchiveUnpacker unpacker (archivePath);

    if (! unpacker.isValid())
        return damaged (unpacker.getOpenError());

    // The folder is made only after the archive has opened as valid, so a missing or unreadable
    // archive creates nothing.
    if (! target.createDirectory().wasOk())
        return Result::fail ("ASTATUS106");

    auto error = unpacker.extractAll (folder);

    // The kind of failure decides the message: a write error becomes a status code, lack of space
    // keeps the unpacker's own text, and a bad or unsupported archive gets the damaged-archive
    // prefix.
    switch (unpacker.getLastFailure())
    {
        case ArchiveUnpacker::Failure::none:         break;
        case ArchiveUnpacker::Failure::writeFailed:  return Result::fail ("ASTATUS106");
        case ArchiveUnpacker::Failure::noSpace:      return Result::fail (error);
        case ArchiveUnpacker::Failure::damaged:
        case ArchiveUnpacker::Failure::unsupported:  return damaged (error);
    }

    return Result::ok();
}

Result ProgramUpdateFiles::prepareUnpackedProgram (const String& unpackedProgramFolder)
{
    for (auto& name : getProgramFiles())
    {
        auto path = withoutTrailingSeparator (unpackedProgramFolder) + "\\" + name;
        auto file = WinePaths::toHost (path);
        juce::MemoryBlock head;

        if (! file.existsAsFile())
            return Result::fail (String (damagedArchiveText) + ": ORVELANT/" + name + " is missing");

        // An ELF image: the only kind of program this system runs from the program folder.
        {
            juce::FileInputStream in (file);

            if (in.openedOk())
                in.readIntoMemoryBlock (head, 4);
        }

        // The size test comes first so that memcmp never reads beyond a short block; a file that
        // couldn't be opened also ends here. The literal is split because "\x7fELF" would take the
        // E as another hex digit.
        if (head.getSize() != 4 || std::memcmp (head.getData(), "\x7f" "ELF", 4) != 0)
            return Result::fail (String (damagedArchiveText) + ": ORVELANT/" + name + " is not a program for this system");

        if (! PlatformProcess::makeExecutable (path))
            return Result::fail ("ASTATUS106");
    }

    return Result::ok();
}

bool ProgramUpdateFiles::removeOldProgram (const String& programFolder)
{
    auto oldProgram = WinePaths::toHost (withoutTrailingSeparator (programFolder) + "\\" + oldProgramFileName);

    if (oldProgram == File() || ! oldProgram.existsAsFile())
        return true;

    // Success is judged by whether the file is still there, not by what deleteFile returns.
    oldProgram.deleteFile();
    return ! oldProgram.existsAsFile();
}

//==============================================================================
File ProgramUpdateFiles::getInterpreter()
{
    return File::getSpecialLocation (File::currentExecutableFile).getSiblingFile ("orvelant-cmd");
}

juce::StringArray ProgramUpdateFiles::makeInterpreterArguments() const
{
    // The interpreter and the script are given as host paths, the two folders in Windows form.
    // Each path is an argument of its own, so spaces need no quoting.
    return { getInterpreter().getFullPathName(),
             "--change", programFolder,
             "--read", unpackedProgramFolder,
             WinePaths::toHost (script).getFullPathName() };
}
