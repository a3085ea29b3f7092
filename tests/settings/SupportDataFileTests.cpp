#include <gtest/gtest.h>

#include "platform/KnownFolders.h"
#include "platform/SystemReport.h"
#include "platform/WinePaths.h"
#include "settings/LogFile.h"
#include "settings/PasswordCipher.h"
#include "settings/SecretMaskingInputStream.h"
#include "settings/SupportDataFile.h"
#include "support/TestEnvironment.h"

#include <string>

using juce::String;
using juce::StringArray;

namespace
{
    std::string masked (const std::string& data, const StringArray& secrets)
    {
        auto block = SecretMaskingInputStream::mask (juce::MemoryBlock (data.data(), data.size()), secrets);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    /** The plain way: replace the longest secret first at each position. */
    std::string maskedSlowly (const std::string& data, std::vector<std::string> secrets)
    {
        std::sort (secrets.begin(), secrets.end(), [] (auto& a, auto& b) { return a.size() > b.size(); });
        std::string out;

        for (size_t i = 0; i < data.size();)
        {
            bool hit = false;

            for (auto& s : secrets)
                if (! s.empty() && data.compare (i, s.size(), s) == 0)
                {
                    out += SecretMaskingInputStream::replacement;
                    i += s.size();
                    hit = true;
                    break;
                }

            if (! hit)
                out += data[i++];
        }

        return out;
    }
}

TEST (SecretMasking, ReplacesEverySecretWhereverTheChunksEnd)
{
    struct Case { const char* name; std::string data; StringArray secrets; std::string expected; };

    const Case cases[] = {
        { "no secrets",           "pass=abc",                 {},                    "pass=abc" },
        { "empty text",           "",                         { "abc" },             "" },
        { "at both ends",         "abcXabc",                  { "abc" },             "********X********" },
        { "longer one first",     "tok-12345!",               { "tok", "tok-12345" }, "********!" },
        { "empty secret ignored", "abc",                      { "", "b" },           "a********c" },
        { "partial at the end",   "xxab",                     { "abc" },             "xxab" } };

    for (auto& c : cases)
        EXPECT_EQ (masked (c.data, c.secrets), c.expected) << c.name;

    // Secrets straddling the stream's chunk boundary (64 KiB) and scattered through 300 KiB.
    juce::Random random (42);
    std::string big;

    for (int i = 0; i < 300000; ++i)
        big += (char) ('a' + random.nextInt (3));

    const std::vector<std::string> secrets { "Velvet-Heron-42", "tok/en+=", "ab" };

    for (size_t at : { (size_t) 65530, (size_t) 65536 - 15, (size_t) 131070, (size_t) 299985 })
        big.replace (at, 15, secrets[0]);

    big.replace (65534, 8, secrets[1]);

    StringArray secretTexts;
    for (auto& s : secrets)
        secretTexts.add (s);

    auto result = masked (big, secretTexts);
    EXPECT_EQ (result, maskedSlowly (big, secrets));
    EXPECT_EQ (result.find ("Velvet-Heron-42"), std::string::npos);
    EXPECT_EQ (result.find ("tok/en+="), std::string::npos);
}

TEST (SecretMasking, AFileIsOpenedOnlyWhenRead)
{
    auto file = TestEnvironment::makeTempFolder ("mask").getChildFile ("late.txt");

    // Built before the file exists, as the support file's entries wait in the zip builder.
    SecretMaskingInputStream in (file, { "secret" });
    file.replaceWithText ("a secret line");

    juce::MemoryOutputStream out;
    out.writeFromInputStream (in, -1);
    EXPECT_EQ (out.toString(), "a ******** line");

    SecretMaskingInputStream missing (file.getSiblingFile ("none"), { "x" });
    char buffer[8];
    EXPECT_TRUE (missing.isExhausted());
    EXPECT_EQ (missing.read (buffer, 8), -1);
}

//==============================================================================
TEST (SupportDataFile, NamesAndInfoText)
{
    EXPECT_EQ (SupportDataFile::makeArchiveName (juce::Time (2024, 2, 5, 14, 7, 9, 0, true)),
               "OrvelantSupport-2024-03-05_14-07-09.zip");

    SettingsBlock settings;
    SupportDataFile file (settings, "anna", "123456789");
    auto lines = StringArray::fromLines (file.makeInfoText());

    ASSERT_EQ (lines.size(), 4);
    EXPECT_TRUE (lines[0] == "OS: " + juce::SystemStats::getOperatingSystemName() + " x64"
                 || lines[0] == "OS: " + juce::SystemStats::getOperatingSystemName() + " x86");
    EXPECT_EQ (lines[1], "OS user: anna");
    EXPECT_EQ (lines[2], "computer identification: 123456789");
    EXPECT_EQ (lines[3], "Orvelant version: 2.6.037");
    EXPECT_FALSE (file.makeInfoText().endsWithChar ('\n'));

    EXPECT_EQ (SupportDataFile::getCrashDumpFolder(), KnownFolders::getUserHome() + "\\AppData\\Local\\CrashDumps\\");
}

TEST (SupportDataFile, StageAreaListingIsRelativeAndFollowsNoLinks)
{
    auto stage = TestEnvironment::makeTempFolder ("S");
    auto outside = TestEnvironment::makeTempFolder ("outside");
    outside.getChildFile ("secret.txt").create();

    ASSERT_TRUE (stage.getChildFile ("VELTA/x/a.zip").create());
    ASSERT_TRUE (outside.createSymbolicLink (stage.getChildFile ("link"), true));

    SettingsBlock settings;
    settings.stageAreaPath = WinePaths::toWindows (stage) + "\\";
    SupportDataFile file (settings, {}, {});
    auto listing = file.makeStageAreaListing();

    EXPECT_TRUE (listing.endsWithChar ('\n'));
    auto lines = StringArray::fromLines (listing.trimEnd());
    lines.sort (true);
    EXPECT_EQ (lines, StringArray ({ "link", "VELTA", "VELTA\\x", "VELTA\\x\\a.zip" }));

    // A folder comes before what it holds.
    EXPECT_LT (listing.indexOf ("VELTA\n"), listing.indexOf ("VELTA\\x\\a.zip"));

    settings.stageAreaPath = "c:\\does not exist\\";
    EXPECT_EQ (file.makeStageAreaListing(), "");
}

TEST (SupportDataFile, SecretsInEveryWrittenForm)
{
    SettingsBlock settings;
    settings.password = "p&ss/w\"rd";
    settings.token = "T0K3N";
    SupportDataFile file (settings, {}, {});
    auto secrets = file.getSecrets();

    for (auto& expected : { String ("p&ss/w\"rd"), String ("p&amp;ss/w&quot;rd"), String ("p&ss\\/w\"rd"),
                            String ("p&ss/w\\\"rd"), String ("T0K3N"), PasswordCipher().encipherText (settings.password) })
        EXPECT_TRUE (secrets.contains (expected)) << expected;

    EXPECT_FALSE (secrets.contains ({}));
}

TEST (SystemReport, ReadsTheHostsFacts)
{
    EXPECT_EQ (SystemReport::readOsReleaseValue ("NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n", "PRETTY_NAME"),
               "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ (SystemReport::readOsReleaseValue ("VERSION_ID='12'", "VERSION_ID"), "12");
    EXPECT_EQ (SystemReport::readOsReleaseValue ("ID=debian", "NAME"), "");

    auto report = SystemReport::build();

    for (auto* heading : { "[Operating system]", "[Processor]", "[Memory]", "[Disks]", "[Wine]" })
        EXPECT_TRUE (report.contains (heading)) << heading;

    EXPECT_TRUE (report.contains ("Kernel: Linux "));
    EXPECT_TRUE (report.contains ("Prefix: " + WinePaths::getPrefix().getFullPathName()));
    EXPECT_TRUE (report.contains ("Version: " + (SystemReport::getWineVersion().isEmpty() ? String ("no wine on the PATH")
                                                                                          : SystemReport::getWineVersion())));
}
