/*
 * Runs shell command lines as child processes and supplies the pieces such lines are built from:
 * quoted paths, a Python script on disk and a listing of a folder's files. A caller fetches the
 * script's path, quotes it together with its own folders and hands the joined line to run().
 */
#include "ArchiveTools.h"
#include "TestEnvironment.h"

namespace
{
    // The mode splits at its dashes, so "deflate-zip64" gives the method deflate and the option
    // zip64; a method missing from the table, such as duplicate, is compressed with deflate.
    // "many" exits before the folder walk because its source is a count: entry 1234 becomes
    // Samples/001/01234.txt.
    const char* const pythonWriter = R"PY(
import os, sys, zipfile

mode, out, source = sys.argv[1:4]
methods = { "deflate": zipfile.ZIP_DEFLATED, "stored": zipfile.ZIP_STORED,
            "bzip2": zipfile.ZIP_BZIP2, "lzma": zipfile.ZIP_LZMA }
target = sys.stdout.buffer if out == "-" else open(out, "wb")

if mode == "many":
    with zipfile.ZipFile(target, "w", zipfile.ZIP_STORED) as z:
        for i in range(int(source)):
            z.writestr("Samples/%03d/%05d.txt" % (i // 1000, i), "sample %d\n" % i)
    sys.exit(0)

def files():
    for folder, subfolders, names in os.walk(source):
        subfolders.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            yield path, os.path.relpath(path, source)

method, *options = mode.split("-")
with zipfile.ZipFile(target, "w", methods.get(method, zipfile.ZIP_DEFLATED)) as z:
    for path, name in files():
        info = zipfile.ZipInfo.from_file(path, name)
        info.compress_type = z.compression
        with open(path, "rb") as f:
            data = f.read()
        if "zip64" in options or "streamed" in options:
            with z.open(info, "w", force_zip64="zip64" in options) as w:
                w.write(data)
        else:
            z.writestr(info, data)
        if method == "duplicate":
            z.writestr(name, data)
            break
        if method == "casefold":
            z.writestr(name.upper(), data)
            break
)PY";
}

int ArchiveTools::run (const juce::String& commandLine, juce::String* output)
{
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { "/bin/sh", "-c", commandLine }))
        return -1;

    // Read to the end before waiting: a child that fills the pipe blocks until somebody empties
    // it.
    auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (600000);

    if (output != nullptr)
        *output = text;

    return (int) process.getExitCode();
}

juce::String ArchiveTools::quoted (const juce::File& file)
{
    // A single-quoted shell string can't hold a quote, so each one closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    return "'" + file.getFullPathName().replace ("'", "'\\''") + "'";
}

juce::File ArchiveTools::getPythonWriter()
{
    auto script = TestEnvironment::getRoot().getChildFile ("zipwriter.py");

    if (! script.existsAsFile())
        script.replaceWithText (pythonWriter);

    return script;
}

juce::StringArray ArchiveTools::listFiles (const juce::File& folder)
{
    juce::StringArray names;

    for (auto& f : folder.findChildFiles (juce::File::findFiles, true))
        names.add (f.getRelativePathFrom (folder));

    // The order in which a folder is searched isn't fixed; sorting, with case significant, makes
    // two listings comparable.
    names.sort (false);
    return names;
}
