/*
 * Builds a text report from small system files, system calls and the output of "wine --version".
 * Each topic is gathered in a Section, and build() joins their texts at the end, so the order of
 * the report is set there and not by the order of gathering. A fact that can't be read doesn't
 * stop the report: the helpers return an empty string for it, which is shown as a placeholder.
 */
#include "SystemReport.h"
#include "PlatformProcess.h"
#include "SystemInfo.h"
#include "WinePaths.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>

using juce::String;

namespace
{
    /** The system files read here are small; anything larger is not what we expect. */
    constexpr juce::int64 maxFactFileSize = 1024 * 1024;

    // A file that can't be opened gives the same empty string as an empty file, so callers need
    // only one check.
    String readSmallFile (const char* path)
    {
        juce::File file (path);
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return {};

        // /proc files report a size of 0: read up to the bound whatever their size says.
        juce::MemoryBlock data;
        in.readIntoMemoryBlock (data, (juce::int64) maxFactFileSize);
        return data.toString();
    }

    /** The value after "key<blanks>:" in a /proc text, e.g. "model name : ..." */
    String readProcValue (const String& text, const String& key)
    {
        // Trimming the key removes the tabs that /proc/cpuinfo puts before the colon. The first
        // match wins, so "model name" is that of the first processor listed.
        for (auto& line : juce::StringArray::fromLines (text))
            if (line.upToFirstOccurrenceOf (":", false, false).trim() == key)
                return line.fromFirstOccurrenceOf (":", false, false).trim();

        return {};
    }

    // Whole megabytes, rounded down: 1572864 bytes (1.5 MB) gives "1 MB".
    String megabytes (juce::uint64 bytes)
    {
        return String ((juce::int64) (bytes / (1024 * 1024))) + " MB";
    }

    struct Section
    {
        String text;

        explicit Section (const String& title)      { text << "[" << title << "]\n"; }

        // An empty value still gets its line, as "unknown", so a reader can tell a fact that
        // wasn't found from one the report doesn't cover.
        void add (const String& name, const String& value)
        {
            text << name << ": " << (value.isEmpty() ? String ("unknown") : value) << "\n";
        }
    };

    String describeDisks()
    {
        Section disks ("Disks");
        juce::StringArray seen;

        // Real file systems only: devices under /dev, each mount point once.
        for (auto& line : juce::StringArray::fromLines (readSmallFile ("/proc/self/mounts")))
        {
            // A line reads "device mountpoint type options ...", so three fields are enough for
            // what is used below.
            auto fields = juce::StringArray::fromTokens (line, " ", {});

            if (fields.size() < 3 || ! fields[0].startsWith ("/dev/"))
                continue;

            // Blanks and tabs in mount points are written as octal escapes.
            auto mountPoint = fields[1].replace ("\\040", " ").replace ("\\011", "\t");

            if (seen.contains (mountPoint))
                continue;

            // Noted before statvfs() is tried, so a mount point that fails isn't asked again when
            // it is listed twice.
            seen.add (mountPoint);

            struct statvfs fs {};
            if (statvfs (mountPoint.toRawUTF8(), &fs) != 0)
                continue;

            // Block counts are in units of f_frsize, and the cast makes the product 64 bits wide:
            // 2621440 blocks of 4096 bytes give 10240 MB. The free figure uses f_bavail, which
            // leaves out blocks reserved for root, so it can be lower than the file system's full
            // free space.
            auto total = (juce::uint64) fs.f_blocks * fs.f_frsize;
            auto free = (juce::uint64) fs.f_bavail * fs.f_frsize;
            disks.add (mountPoint, fields[0] + " (" + fields[2] + "), " + megabytes (total) + " total, "
                                     + megabytes (free) + " free");
        }

        return disks.text;
    }
}

String SystemReport::readOsReleaseValue (const String& osReleaseText, const String& key)
{
    for (auto& line : juce::StringArray::fromLines (osReleaseText))
    {
        // The "=" is part of the match, so the key "ID" finds "ID=debian" but neither
        // "ID_LIKE=..." nor "VERSION_ID=...". The first matching line wins.
        if (! line.startsWith (key + "="))
            continue;

        auto value = line.fromFirstOccurrenceOf ("=", false, false).trim();

        // Only a matching pair is removed: "12" in double quotes becomes 12, while a single quote
        // character on its own fails the length check and stays.
        if (value.length() >= 2 && (value[0] == '"' || value[0] == '\'') && value.getLastCharacter() == value[0])
            value = value.substring (1, value.length() - 1);

        return value;
    }

    return {};
}

String SystemReport::getWineVersion()
{
    auto wine = PlatformProcess::findProgram ("wine", {});

    if (wine == juce::File() || ! wine.existsAsFile())
        return {};

    juce::ChildProcess child;

    if (! child.start (juce::StringArray { wine.getFullPathName(), "--version" }, juce::ChildProcess::wantStdOut))
        return {};

    // A wine that hasn't ended after 5000 ms is killed and gives no version, so it can't hold up
    // the report.
    if (! child.waitForProcessToFinish (5000))
    {
        child.kill();
        return {};
    }

    // Trimmed first, so the 200 characters kept aren't spent on leading blanks.
    return child.readAllProcessOutput().trim().substring (0, 200);
}

String SystemReport::build()
{
    String report;
    report << "Orvelant Desktop system report\n"
           << "Created: " << juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S") << "\n\n";

    auto osRelease = readSmallFile ("/etc/os-release");

    // The copy under /etc takes precedence; the one under /usr/lib is read only when that is
    // missing or empty.
    if (osRelease.isEmpty())
        osRelease = readSmallFile ("/usr/lib/os-release");

    Section os ("Operating system");
    os.add ("Name", readOsReleaseValue (osRelease, "PRETTY_NAME"));
    os.add ("Release", readOsReleaseValue (osRelease, "VERSION_ID"));
    os.add ("64-bit", SystemInfo::is64BitWindows() ? "yes" : "no");

    struct utsname names {};
    // When uname() fails, these three lines are left out altogether, not shown as "unknown".
    if (uname (&names) == 0)
    {
        os.add ("Kernel", String (names.sysname) + " " + String (names.release) + " " + String (names.version));
        os.add ("Machine", names.machine);
        os.add ("Host name", names.nodename);
    }

    auto cpuInfo = readSmallFile ("/proc/cpuinfo");
    Section cpu ("Processor");
    cpu.add ("Model", readProcValue (cpuInfo, "model name"));
    cpu.add ("Vendor", juce::SystemStats::getCpuVendor());
    cpu.add ("Logical processors", String (juce::SystemStats::getNumCpus()));
    cpu.add ("Physical cores", String (juce::SystemStats::getNumPhysicalCpus()));
    cpu.add ("Speed", String (juce::SystemStats::getCpuSpeedInMegahertz()) + " MHz");

    // The values are shown as the kernel prints them, unit included, such as "16303412 kB", and
    // don't go through megabytes().
    auto memInfo = readSmallFile ("/proc/meminfo");
    Section memory ("Memory");
    memory.add ("Total", readProcValue (memInfo, "MemTotal"));
    memory.add ("Available", readProcValue (memInfo, "MemAvailable"));
    memory.add ("Swap total", readProcValue (memInfo, "SwapTotal"));
    memory.add ("Swap free", readProcValue (memInfo, "SwapFree"));

    Section wine ("Wine");
    wine.add ("Prefix", WinePaths::getPrefix().getFullPathName());
    auto version = getWineVersion();
    // Given its own text here, because add() would turn an empty version into "unknown".
    wine.add ("Version", version.isNotEmpty() ? version : String ("no wine on the PATH"));

    report << os.text << "\n" << cpu.text << "\n" << memory.text << "\n" << describeDisks() << "\n" << wine.text;
    return report;
}

bool SystemReport::write (const juce::File& target)
{
    // JUCE writes a temporary file and then moves it over the target, so a failed write leaves an
    // earlier report in place. The two false flags choose UTF-8 without a byte order mark.
    return target.replaceWithText (build(), false, false, "\n");
}
