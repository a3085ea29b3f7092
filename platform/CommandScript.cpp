/*
 * Reads a script into a list of commands, tests their paths against the allowed folders, then
 * carries them out on the host's files. parseLine settles names, argument counts and path forms,
 * so checkCommand and the methods that run a command can index their arguments without testing
 * again. The allowed folders must be set before check or runFile, and parse keeps them. run
 * doesn't look at those folders, so a caller that doesn't use runFile calls parse, check and run
 * in that order. Problems met while running are collected in messages, which parse and run empty
 * first.
 */
#include "CommandScript.h"
#include "CheckedFile.h"
#include "PlatformProcess.h"
#include "SystemInfo.h"
#include "WinePaths.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

using juce::File;
using juce::Result;
using juce::String;

namespace
{
    // A drive letter needs a separator after its colon: "C:\x" passes, while "C:x" and "\x" depend
    // on a current folder or drive and don't.
    bool isAbsolute (const String& path)
    {
        return path.startsWithChar ('/')
                || (path.length() >= 3 && juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':'
                     && WinePaths::isSeparator (path[2]));
    }

    // A path that isn't full gives the empty File, which isBelow turns down and the allow methods
    // ignore, so it isn't resolved against the working folder.
    File toHost (const String& path)
    {
        return isAbsolute (path) ? WinePaths::toHost (path) : File();
    }

    bool hasWildcard (const String& text)    { return text.containsAnyOf ("*?"); }

    // The later of the two kinds counts, since one path may mix them: matchingFiles adds "\*" to
    // host paths too. Gives -1 when there is none.
    int lastSeparator (const String& path)
    {
        return juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    }

    /** The folder part of a path and its last component. */
    std::pair<String, String> splitLast (const String& path)
    {
        // "C:\app\*.log" splits at index 6 into "C:\app" and "*.log". "C:\x.txt" would leave just
        // "C:", which isAbsolute turns down, so the separator is put back to give "C:\"; "/x"
        // gives "/" in the same way.
        auto index = lastSeparator (path);
        auto folder = path.substring (0, index);

        if (folder.endsWithChar (':') || folder.isEmpty())
            folder += path.substring (index, index + 1);    // the root keeps its separator

        return { folder, path.substring (index + 1) };
    }

    // A root counts as below itself, so that files can be copied straight into an allowed folder.
    // Where the root must be left out, as for ren, the caller tests that separately.
    bool isBelow (const File& file, const juce::Array<File>& roots)
    {
        if (file == File())
            return false;

        for (auto& root : roots)
            if (file == root || file.isAChildOf (root))
                return true;

        return false;
    }

    /** The files a path or pattern names: the matches of a pattern's last component, the files
        of a folder, or the one file. */
    juce::Array<File> matchingFiles (const String& path)
    {
        juce::Array<File> result;
        auto [folderPath, name] = splitLast (path);

        // "C:\app\temp\" has an empty last part; if it is a folder, it is searched again as
        // "C:\app\temp\*". That second call has a wildcard and skips this branch, so the recursion
        // ends there.
        if (! hasWildcard (name))
        {
            auto file = toHost (path);

            if (file.existsAsFile())
                result.add (file);
            else if (file.isDirectory())
                return matchingFiles (path.trimCharactersAtEnd ("\\/") + "\\*");

            return result;
        }

        auto folder = toHost (folderPath);
        // matchesWildcard takes the dot in "*.*" literally, so a name such as "README" would be
        // passed over.
        auto pattern = name == "*.*" ? String ("*") : name;

        if (folder.isDirectory())
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", File::findFiles))
                if (entry.getFile().getFileName().matchesWildcard (pattern, true))
                    result.add (entry.getFile());

        // Folders list their entries in no set order; sorting makes the order of work and of
        // messages repeatable. The list is complete before the caller deletes or copies, so files
        // a copy creates don't join it.
        std::sort (result.begin(), result.end(),
                   [] (const File& a, const File& b) { return a.getFileName() < b.getFileName(); });
        return result;
    }

    /** A child of a host folder named whatever the letter case of an existing entry. */
    File childIgnoringCase (const File& folder, const String& name)
    {
        return WinePaths::toHost (folder.getFullPathName() + "/" + name);
    }

    /** Copies one file, checked and synced, keeping the source's permissions (so a program
        stays runnable); the target is replaced in one step or not at all. */
    String copyOneFile (const File& source, const File& target)
    {
        return CheckedFile::copy (source, target);
    }

    // A word of a line. The flag is set even when just part of the word stood in quotes; once the
    // quotes are gone, it is what tells a switch, nul, a stream number or start's title from
    // ordinary text.
    struct Token
    {
        String text;
        bool quoted = false;
    };
}

//==============================================================================
Result CommandScript::parse (const String& scriptText)
{
    commands.clear();
    messages.clear();

    auto lines = juce::StringArray::fromLines (scriptText);

    for (int i = 0; i < lines.size(); ++i)
    {
        auto outcome = parseLine (lines[i], i + 1);

        if (outcome.failed())
        {
            // Drops the commands of the lines before, so a run after a failed parse can't carry
            // out half a script.
            commands.clear();
            return Result::fail ("Line " + String (i + 1) + ": " + outcome.getErrorMessage()
                                   + " (" + lines[i].trim() + ")");
        }
    }

    return Result::ok();
}

Result CommandScript::parseLine (const String& rawLine, int lineNumber)
{
    auto line = rawLine.trim();

    if (line.startsWithChar ('@'))
        line = line.substring (1).trimStart();

    // Comments of this form are dropped before the line is split, so quotes and operators in them
    // don't matter.
    if (line.isEmpty() || line.startsWith ("::"))
        return Result::ok();

    // Split into words; quotes group and are removed, and "> nul" takes the output away.
    juce::Array<Token> tokens;
    Token current;
    bool inQuotes = false, hasToken = false, expectNul = false;

    // Ends the word being read: it joins tokens or, after a '>', must be an unquoted nul and is
    // dropped. With no word begun it leaves expectNul set, which is what lets a space stand
    // between '>' and nul.
    auto finishToken = [&]() -> Result
    {
        if (! hasToken)
            return Result::ok();

        if (expectNul)
        {
            if (current.quoted || ! current.text.equalsIgnoreCase ("nul"))
                return Result::fail ("output can only be sent to nul");

            expectNul = false;
        }
        else
        {
            tokens.add (current);
        }

        current = {};
        hasToken = false;
        return Result::ok();
    };

    for (auto p = line.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        if (c == '"')
        {
            inQuotes = ! inQuotes;
            // Sets hasToken even if nothing follows inside the quotes, so "" is a word of its own.
            // An empty title for start depends on this.
            current.quoted = hasToken = true;
            continue;
        }

        if (! inQuotes && (c == ' ' || c == '\t'))
        {
            auto outcome = finishToken();

            if (outcome.failed())
                return outcome;

            continue;
        }

        if (! inQuotes && c == '>')
        {
            // In "2>nul" the 2 is a stream number, not an argument, and is dropped. The whole word
            // must be 1 or 2: "file2>nul" keeps "file2".
            if (hasToken && ! current.quoted && (current.text == "1" || current.text == "2"))
            {
                current = {};
                hasToken = false;
            }

            auto outcome = finishToken();

            if (outcome.failed())
                return outcome;

            // finishToken clears the flag once it has seen nul, so finding it still set means a
            // second '>' came first, as in "> > nul".
            if (expectNul)
                return Result::fail ("output can only be sent to nul");

            // Appending and overwriting are the same when the output is discarded.
            if (*p == '>')
                ++p;

            expectNul = true;
            continue;
        }

        if (! inQuotes && String ("<|&^").containsChar (c))
            return Result::fail ("operators are not supported");

        current.text += c;
        hasToken = true;
    }

    if (inQuotes)
        return Result::fail ("a quote is not closed");

    auto outcome = finishToken();

    if (outcome.failed())
        return outcome;

    if (expectNul)
        return Result::fail ("output can only be sent to nul");

    if (tokens.isEmpty())
        return Result::ok();

    Command command;
    command.name = tokens.getReference (0).text.toLowerCase();
    command.lineNumber = lineNumber;
    tokens.remove (0);

    if (command.name == "rem")
        return Result::ok();

    if (command.name == "echo")
    {
        if (tokens.size() == 1 && (tokens[0].text.equalsIgnoreCase ("off") || tokens[0].text.equalsIgnoreCase ("on")))
            return Result::ok();

        return Result::fail ("echo only takes on or off");
    }

    // One stored name per command: checkCommand and runCommand know "ren" and "del", not their
    // other spellings.
    if (command.name == "rename")
        command.name = "ren";

    // The window title of start is its first argument when that is quoted.
    if (command.name == "start" && ! tokens.isEmpty() && tokens[0].quoted)
        tokens.remove (0);

    juce::StringArray switches;

    for (auto& token : tokens)
    {
        // An unquoted slash and one character make a switch: "/q" is one, "/tmp/x" is a path.
        // start keeps its words in order, so the program's own options reach it.
        if (! token.quoted && token.text.startsWithChar ('/') && command.name != "start" && token.text.length() == 2)
            switches.add (token.text.toLowerCase());
        else
            command.arguments.add (token.text);
    }

    auto allowedSwitches = [&] (const juce::StringArray& allowed) -> Result
    {
        for (auto& s : switches)
            if (! allowed.contains (s))
                return Result::fail ("the switch " + s + " is not supported");

        return Result::ok();
    };

    // Called after the number of arguments is tested, so each index exists. A wildcard in the
    // folder part is refused because matchingFiles expands only the last component.
    auto pathsAreAbsolute = [&] (int count) -> Result
    {
        for (int i = 0; i < count; ++i)
        {
            if (! isAbsolute (command.arguments[i]))
                return Result::fail ("the path \"" + command.arguments[i] + "\" is not a full path");

            if (hasWildcard (splitLast (command.arguments[i]).first))
                return Result::fail ("wildcards are only allowed in the last part of a path");
        }

        return Result::ok();
    };

    Result check = Result::ok();

    if (command.name == "del" || command.name == "erase")
    {
        command.name = "del";
        check = allowedSwitches ({ "/q", "/f" });

        if (check.wasOk())
            check = command.arguments.size() == 1 ? pathsAreAbsolute (1) : Result::fail ("del takes one path");
    }
    else if (command.name == "copy")
    {
        check = allowedSwitches ({ "/y", "/b" });

        if (check.wasOk())
            check = command.arguments.size() == 2 ? pathsAreAbsolute (2) : Result::fail ("copy takes a source and a target");

        if (check.wasOk() && hasWildcard (command.arguments[1]))
            check = Result::fail ("the target of copy can't hold wildcards");
    }
    else if (command.name == "ren")
    {
        check = allowedSwitches ({});

        if (check.wasOk())
            check = command.arguments.size() == 2 ? pathsAreAbsolute (1) : Result::fail ("ren takes a path and a new name");

        if (check.wasOk())
        {
            auto& newName = command.arguments.getReference (1);

            // Without separators or ".." the new name stays in the source's folder, which is why
            // checkCommand looks at the source alone.
            if (newName.isEmpty() || newName.containsAnyOf ("\\/:*?") || newName == "." || newName == "..")
                check = Result::fail ("the new name of ren must be a plain name");
            else if (hasWildcard (command.arguments[0]))
                check = Result::fail ("ren doesn't take wildcards");
        }
    }
    else if (command.name == "start")
    {
        if (command.arguments.isEmpty())
            check = Result::fail ("start needs a program");
        else if (command.arguments[0].startsWithChar ('/'))
            check = Result::fail ("start's options are not supported");
        else
            check = pathsAreAbsolute (1);
    }
    else
    {
        check = Result::fail ("unknown command");
    }

    if (check.failed())
        return check;

    commands.add (command);
    return Result::ok();
}

//==============================================================================
void CommandScript::allowChangesBelow (const String& folder)
{
    // A folder that isn't a full path is ignored without a message; if no other was allowed, check
    // refuses the script.
    auto host = toHost (folder);

    if (host != File())
        changeRoots.addIfNotAlreadyThere (host);
}

void CommandScript::allowReadingBelow (const String& folder)
{
    auto host = toHost (folder);

    if (host != File())
        readRoots.addIfNotAlreadyThere (host);
}

Result CommandScript::check() const
{
    if (changeRoots.isEmpty())
        return Result::fail ("No folder may be changed by the script");

    for (auto& command : commands)
    {
        auto outcome = checkCommand (command);

        if (outcome.failed())
            return Result::fail ("Line " + String (command.lineNumber) + ": " + outcome.getErrorMessage());
    }

    return Result::ok();
}

// A name with no branch here passes, so a new command needs its own test here besides its branches
// in parseLine and runCommand.
Result CommandScript::checkCommand (const Command& command) const
{
    auto outside = [] (const String& path) { return Result::fail ("\"" + path + "\" is outside the folders this script may use"); };
    auto& first = command.arguments[0];

    if (command.name == "del")
    {
        // A pattern is tested by its folder: "C:\app\*.log" is allowed when "C:\app" is.
        auto [folder, name] = splitLast (first);
        auto target = hasWildcard (name) ? toHost (folder) : toHost (first);

        if (! isBelow (target, changeRoots))
            return outside (first);
    }
    else if (command.name == "copy")
    {
        auto [folder, name] = splitLast (first);
        auto source = hasWildcard (name) ? toHost (folder) : toHost (first);
        // What may be changed may also be read, so a copy within such a folder needs no
        // allowReadingBelow.
        juce::Array<File> readable (readRoots);
        readable.addArray (changeRoots);

        if (! isBelow (source, readable))
            return outside (first);

        if (! isBelow (toHost (command.arguments[1]), changeRoots))
            return outside (command.arguments[1]);
    }
    else if (command.name == "ren")
    {
        auto source = toHost (first);

        // Renaming a root would give it a name beside the allowed folder, not below it, so the
        // root itself is refused.
        if (! isBelow (source, changeRoots) || changeRoots.contains (source))
            return outside (first);
    }
    else if (command.name == "start")
    {
        if (! isBelow (toHost (first), changeRoots))
            return outside (first);
    }

    return Result::ok();
}

//==============================================================================
int CommandScript::run()
{
    messages.clear();
    // Counts commands, not messages: a copy that fails for three files adds three messages but
    // counts once.
    int failures = 0;

    for (auto& command : commands)
        if (! runCommand (command))
            ++failures;

    return failures;
}

bool CommandScript::runCommand (const Command& command)
{
    if (command.name == "del")    return deleteFiles (command);
    if (command.name == "copy")   return copyFiles (command);
    if (command.name == "ren")    return renameFile (command);
    if (command.name == "start")  return startProgram (command);

    fail (command, "unknown command");
    return false;
}

// Only records the message; the caller must still return false for run to count the failure.
void CommandScript::fail (const Command& command, const String& message)
{
    messages.add ("Line " + String (command.lineNumber) + ": " + command.name + " - " + message);
}

bool CommandScript::deleteFiles (const Command& command)
{
    // Like the Windows del, nothing to delete is not a failure.
    bool ok = true;

    for (auto& file : matchingFiles (command.arguments[0]))
    {
        if (! file.deleteFile())
        {
            fail (command, "can't delete " + file.getFullPathName());
            ok = false;
        }
    }

    return ok;
}

bool CommandScript::copyFiles (const Command& command)
{
    auto sources = matchingFiles (command.arguments[0]);

    if (sources.isEmpty())
    {
        fail (command, "the system cannot find the file specified: " + command.arguments[0]);
        return false;
    }

    auto& targetPath = command.arguments[1];
    auto target = toHost (targetPath);
    // A separator at the end asks for a folder, so a missing one is reported instead of a file
    // being created under that name.
    bool intoFolder = WinePaths::isSeparator (targetPath.getLastCharacter()) || target.isDirectory();

    if (intoFolder && ! target.isDirectory())
    {
        fail (command, "the system cannot find the path specified: " + targetPath);
        return false;
    }

    if (! intoFolder && sources.size() > 1)
    {
        fail (command, "several files can't be copied onto one file");
        return false;
    }

    bool ok = true;

    for (auto& source : sources)
    {
        auto destination = intoFolder ? childIgnoringCase (target, source.getFileName()) : target;

        // Copying a file onto itself is passed over and isn't a failure.
        if (destination == source)
            continue;

        if (! destination.getParentDirectory().isDirectory())
        {
            fail (command, "the system cannot find the path specified: " + targetPath);
            ok = false;
            continue;
        }

        auto error = copyOneFile (source, destination);

        if (error.isNotEmpty())
        {
            fail (command, "can't copy " + source.getFullPathName() + ": " + error);
            ok = false;
        }
    }

    return ok;
}

bool CommandScript::renameFile (const Command& command)
{
    auto source = toHost (command.arguments[0]);

    if (! source.exists())
    {
        fail (command, "the system cannot find the file specified: " + command.arguments[0]);
        return false;
    }

    auto target = childIgnoringCase (source.getParentDirectory(), command.arguments[1]);

    // For "a.txt" to "A.TXT" the lookup that ignores case can find the source itself, which must
    // not count as a name already taken.
    if (target.exists() && target != source)
    {
        fail (command, "a file named " + command.arguments[1] + " exists already");
        return false;
    }

    // Takes the new name as the script spells it. target may carry the existing entry's letter
    // case, and renaming to that would change nothing.
    if (std::rename (source.getFullPathName().toRawUTF8(),
                     source.getSiblingFile (command.arguments[1]).getFullPathName().toRawUTF8()) != 0)
    {
        fail (command, "can't rename " + source.getFullPathName() + ": " + SystemInfo::getErrorText (errno));
        return false;
    }

    // The rename has already taken effect, so the result of the sync doesn't decide whether the
    // command succeeded.
    CheckedFile::syncFolder (source.getParentDirectory());
    return true;
}

bool CommandScript::startProgram (const Command& command)
{
    String error;

    // The first argument is the program and the rest are passed to it. Only a failed start counts;
    // what the program does later isn't seen here.
    if (! PlatformProcess::startDetached (command.arguments, {}, error))
    {
        fail (command, error);
        return false;
    }

    return true;
}

//==============================================================================
int CommandScript::runFile (const File& script)
{
    messages.clear();

    if (! script.existsAsFile())
    {
        messages.add ("Can't read the script " + script.getFullPathName());
        return 2;
    }

    auto outcome = parse (script.loadFileAsString());

    if (outcome.wasOk())
        outcome = check();

    if (outcome.failed())
    {
        messages.add ("Script refused, nothing was run: " + outcome.getErrorMessage());
        return 2;
    }

    // However many commands failed, the code is 1, which keeps 2 for a script that was refused.
    return run() == 0 ? 0 : 1;
}
