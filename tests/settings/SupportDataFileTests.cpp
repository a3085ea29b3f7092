/*
 * Checks that the support archive carries useful facts but no passwords or tokens.
 * SecretMaskingInputStream replaces known secrets, in any escaped form, and the contents of named
 * fields while data streams through it in chunks. SupportDataFile collects the secrets from the
 * current settings and builds the info text, the stage area listing and the zip. The masking is
 * tested first by itself, then through a real archive, and SystemReport's facts come last.
 */
#include <gtest/gtest.h>

#include "platform/KnownFolders.h"
#include "platform/SystemReport.h"
#include "platform/WinePaths.h"
#include "settings/LogFile.h"
#include "settings/PasswordCipher.h"
#include "settings/SecretMaskingInputStream.h"
#include "settings/SettingsFile.h"
#include "settings/SupportDataFile.h"
#include "support/TestEnvironment.h"

#include <string>

using juce::String;
using juce::StringArray;

namespace
{
    // Runs the masking over memory. The size is passed on explicitly both ways, so zero bytes in
    // the data would not cut it short.
    std::string masked (const std::string& data, const StringArray& secrets, const StringArray& fields = {})
    {
        auto block = SecretMaskingInputStream::mask (juce::MemoryBlock (data.data(), data.size()), secrets, fields);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    /** The plain way: replace the longest secret first at each position. */
    std::string maskedSlowly (const std::string& data, std::vector<std::string> secrets)
    {
        // Longest first, so that the first hit below is also the longest one. This slow version
        // serves as the yardstick for the streaming one.
        std::sort (secrets.begin(), secrets.end(), [] (auto& a, auto& b) { return a.size() > b.size(); });
        std::string out;

        for (size_t i = 0; i < data.size();)
        {
            bool hit = false;

            for (auto& s : secrets)
                if (! s.empty() && data.compare (i, s.size(), s) == 0)
                {
                    out += SecretMaskingInputStream::replacement;
                    // Continues behind the secret, so matches never overlap and the replacement is
                    // not searched again.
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

    // With "tok" and "tok-12345" both matching at the start, the longer one must win; the shorter
    // would leave "-12345!" readable. In "xxab" the held-back "ab" has to come out again when the
    // text ends without completing "abc".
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
    // Only the letters a, b and c are used, so the secret "ab" turns up all over the text and
    // partial matches are frequent. The fixed seed makes a failure repeatable.
    std::string big;

    for (int i = 0; i < 300000; ++i)
        big += (char) ('a' + random.nextInt (3));

    const std::vector<std::string> secrets { "Velvet-Heron-42", "tok/en+=", "ab" };

    // The secret is 15 characters long and replaces 15, so the length stays 300000. At 131070 it
    // spans the second boundary at 131072, and at 299985 it ends with the very last byte.
    for (size_t at : { (size_t) 65530, (size_t) 65536 - 15, (size_t) 131070, (size_t) 299985 })
        big.replace (at, 15, secrets[0]);

    // These 8 bytes cover 65534 to 65541, across the first boundary at 65536. They are written
    // last so that nothing overwrites them.
    big.replace (65534, 8, secrets[1]);

    StringArray secretTexts;
    for (auto& s : secrets)
        secretTexts.add (s);

    auto result = masked (big, secretTexts);
    EXPECT_EQ (result, maskedSlowly (big, secrets));
    EXPECT_EQ (result.find ("Velvet-Heron-42"), std::string::npos);
    EXPECT_EQ (result.find ("tok/en+="), std::string::npos);
}

TEST (SecretMasking, FindsSecretsInEveryEscapedForm)
{
    // "p&ss/w"rd é" as writers of JSON, XML and URLs put it down, alone and mixed.
    const auto secret = String::fromUTF8 ("p&ss/w\"rd \xc3\xa9");

    // An escape may differ from one character to the next, and hex digits, the "x" of a reference
    // and leading zeros may vary. A "+" stands for the space in the URL form.
    const char* forms[] = {
        "p&ss/w\"rd \xc3\xa9",
        "p&ss\\/w\\\"rd \\u00e9",                           // JSON with \/ and \" together
        "p&amp;ss/w&quot;rd &#233;",                        // XML, decimal reference
        "p&#38;ss&#x2F;w&#X22;rd&#32;&#x000E9;",            // XML, numeric references only
        "p%26ss%2Fw%22rd+%C3%A9",                           // URL
        "\\u0070&amp;ss%2fw&#34;rd \\u00E9" };              // a mix

    for (auto* form : forms)
    {
        auto text = "before " + std::string (form) + " after";
        // Each form shrinks to the same eight stars, so the result doesn't give away the length or
        // the notation.
        EXPECT_EQ (masked (text, { secret }), "before ******** after") << form;
    }

    // A character written in an escape that is not the secret's stays as it is.
    EXPECT_EQ (masked ("p&ss/w\"rd &#234;", { secret }), "p&ss/w\"rd &#234;");
    EXPECT_EQ (masked ("p%26ss", { "p&ss" }), "********");
    EXPECT_EQ (masked ("a\\ud834\\udd1eb", { String::fromUTF8 ("a\xf0\x9d\x84\x9e" "b") }), "********");
}

TEST (SecretMasking, PasswordFieldsAreMaskedWhateverTheyHold)
{
    struct Case { const char* name; std::string data; std::string expected; };

    // Field names match in any case but only as a whole: PASSWORDS is left alone. Tags, JSON
    // quotes and the spaces around an XML value are kept, an escaped quote doesn't end a JSON
    // string, and a name without a colon is no member. A value that is cut off is masked up to the
    // end of the data.
    const Case cases[] = {
        { "XML element",       "<A>x</A><PASSWORD> b2xkLXBhc3M= </PASSWORD><B>y</B>", "<A>x</A><PASSWORD> ******** </PASSWORD><B>y</B>" },
        { "empty element",     "<PASSWORD></PASSWORD>",                               "<PASSWORD>********</PASSWORD>" },
        { "self-closing",      "<PASSWORD/><PASSWORDS>k</PASSWORDS>",                 "<PASSWORD/><PASSWORDS>k</PASSWORDS>" },
        { "attributes",        "<Password kind=\"b\">a<b>c</Password>",               "<Password kind=\"b\">********</Password>" },
        { "JSON member",       "{\"PASSWORD\" : \"old\\\"pa\\\\ss\", \"X\":1}",        "{\"PASSWORD\" : \"********\", \"X\":1}" },
        { "lower case",        "{\"username\":\"u\",\"password\":\"p\"}",             "{\"username\":\"u\",\"password\":\"********\"}" },
        { "number",            "{\"password\": 12345}",                               "{\"password\": ********}" },
        { "not a member",      "\"PASSWORD\" is the key",                             "\"PASSWORD\" is the key" },
        { "cut off, XML",      "<PASSWORD>abc",                                       "<PASSWORD>********" },
        { "cut off, JSON",     "\"PASSWORD\":\"abc",                                  "\"PASSWORD\":\"********" } };

    // No secrets are passed, so the field name alone has to cause the masking.
    for (auto& c : cases)
        EXPECT_EQ (masked (c.data, {}, { "PASSWORD" }), c.expected) << c.name;

    // Secrets are still looked for where a field's own bytes are handed on.
    EXPECT_EQ (masked ("<PASSWORD a=\"S3cret\">x</PASSWORD>", { "S3cret" }, { "PASSWORD" }),
               "<PASSWORD a=\"********\">********</PASSWORD>");

    // Across the stream's 64 KiB chunks, at every offset around the boundary.
    for (size_t offset = 65500; offset < 65560; offset += 3)
    {
        // As the offset grows, the boundary at 65536 moves backwards through the closing tag, the
        // value and the opening tag of the XML field, until the whole field lies behind it.
        std::string text (offset, 'x');
        text += "<PASSWORD>OLD-SECRET-VALUE</PASSWORD>{\"password\":\"OLD-SECRET-VALUE\"}";
        text += std::string (100, 'y');
        auto result = masked (text, {}, { "PASSWORD" });
        EXPECT_EQ (result.find ("OLD-SECRET"), std::string::npos) << offset;
        // Each 16-character value becomes 8 stars, so two fields shorten the text by 16. An exact
        // size also shows that no other byte was lost or doubled at the boundary.
        EXPECT_EQ (result.size(), text.size() - 2 * (16 - 8)) << offset;
    }
}

TEST (SecretMasking, AFileIsOpenedOnlyWhenRead)
{
    auto file = TestEnvironment::makeTempFolder ("mask").getChildFile ("late.txt");

    // Built before the file exists, as the support file's entries wait in the zip builder.
    SecretMaskingInputStream in (file, { "secret" });
    // Written after the stream was built: had the constructor opened the file, the read below
    // would find nothing.
    file.replaceWithText ("a secret line");

    juce::MemoryOutputStream out;
    out.writeFromInputStream (in, -1);
    EXPECT_EQ (out.toString(), "a ******** line");

    SecretMaskingInputStream missing (file.getSiblingFile ("none"), { "x" });
    char buffer[8];
    // A file that can't be opened looks exhausted from the start, and a read gives -1 rather than
    // 0.
    EXPECT_TRUE (missing.isExhausted());
    EXPECT_EQ (missing.read (buffer, 8), -1);
}

//==============================================================================
TEST (SupportDataFile, NamesAndInfoText)
{
    // juce::Time counts months from 0, so the 2 here is March and appears as "03" in the name.
    EXPECT_EQ (SupportDataFile::makeArchiveName (juce::Time (2024, 2, 5, 14, 7, 9, 0, true)),
               "OrvelantSupport-2024-03-05_14-07-09.zip");

    SettingsBlock settings;
    SupportDataFile file (settings, "anna", "123456789");
    auto lines = StringArray::fromLines (file.makeInfoText());

    // Exactly four, as the text has no line break at its end that would add an empty fifth line.
    ASSERT_EQ (lines.size(), 4);
    // Both are accepted because the result depends on the machine that runs the test.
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
    // The link points to a folder outside the stage area. It may be listed by its own name, but
    // secret.txt behind it must not appear.
    ASSERT_TRUE (outside.createSymbolicLink (stage.getChildFile ("link"), true));

    SettingsBlock settings;
    settings.stageAreaPath = WinePaths::toWindows (stage) + "\\";
    SupportDataFile file (settings, {}, {});
    auto listing = file.makeStageAreaListing();

    EXPECT_TRUE (listing.endsWithChar ('\n'));
    auto lines = StringArray::fromLines (listing.trimEnd());
    // The order of a folder's entries is up to the file system, so the lines are sorted before
    // comparing. Ignoring case puts "link" before "VELTA".
    lines.sort (true);
    EXPECT_EQ (lines, StringArray ({ "link", "VELTA", "VELTA\\x", "VELTA\\x\\a.zip" }));

    // A folder comes before what it holds.
    EXPECT_LT (listing.indexOf ("VELTA\n"), listing.indexOf ("VELTA\\x\\a.zip"));

    // The file object sees this later change, so it works on the caller's settings block, which
    // has to outlive it. A missing stage area gives an empty listing, not an error.
    settings.stageAreaPath = "c:\\does not exist\\";
    EXPECT_EQ (file.makeStageAreaListing(), "");
}

TEST (SupportDataFile, SecretsInEveryWrittenForm)
{
    SettingsBlock settings;
    // The password holds characters that XML or JSON writers escape, so its written forms differ
    // from the plain one.
    settings.password = "p&ss/w\"rd";
    settings.token = "T0K3N";
    SupportDataFile file (settings, {}, {});
    auto secrets = file.getSecrets();

    // The slash and the quote are escaped separately here, since a JSON writer may escape only one
    // of them. The enciphered password belongs in the list too, as it can be turned back into the
    // plain one.
    for (auto& expected : { String ("p&ss/w\"rd"), String ("p&amp;ss/w&quot;rd"), String ("p&ss\\/w\"rd"),
                            String ("p&ss/w\\\"rd"), String ("T0K3N"), PasswordCipher().encipherText (settings.password) })
        EXPECT_TRUE (secrets.contains (expected)) << expected;

    EXPECT_FALSE (secrets.contains ({}));
}

TEST (SupportDataFile, SettingsFileOnDiskLosesItsOldPassword)
{
    // The password was changed in this run; the file still holds the old one until the program
    // ends, enciphered with the key every copy of the program has.
    auto resources = TestEnvironment::makeTempFolder ("support-resources");
    SettingsBlock settings;
    settings.settingsFile = WinePaths::toWindows (resources.getChildFile ("orvelant.settings"));
    settings.stageAreaPath = WinePaths::toWindows (TestEnvironment::makeTempFolder ("support-stage")) + "\\";
    settings.rememberMe = true;
    settings.userName = "anna@example.com";
    settings.password = "Old/Pass\"word";

    // The settings file is written anew for each notation, so the old password has to disappear
    // from both.
    for (auto notation : { 2, 1 })
    {
        settings.jxFormat = notation;
        ASSERT_TRUE (SettingsFile::save (settings, WinePaths::toHost (settings.settingsFile)));
        auto oldCipher = PasswordCipher().encipherText (settings.password);
        // Makes sure the old password really is in the file; without this the check on the archive
        // could pass for the wrong reason. Eight Base64 characters stand for the first six
        // enciphered bytes, enough to recognise it.
        ASSERT_TRUE (resources.getChildFile ("orvelant.settings").loadFileAsString().contains (oldCipher.substring (0, 8)));

        // Only this copy gets the new password, and the secrets come from it. The old one is
        // therefore unknown to the secret search and can only be caught by masking the password
        // field.
        auto current = settings;
        current.password = "New-Pass-1";
        SupportDataFile file (current, {}, {});
        // The archive is built without a system report, which this test doesn't look at.
        file.writeSystemReport = nullptr;
        auto archivePath = file.create (juce::Time::getCurrentTime());
        ASSERT_TRUE (archivePath.isNotEmpty());

        juce::ZipFile zip (WinePaths::toHost (archivePath));
        auto* entry = zip.getEntry ("orvelant.settings");
        // Has to stop the test here, because the entry is dereferenced next.
        ASSERT_NE (entry, nullptr);
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (*entry));
        auto text = in->readEntireStreamAsString();

        EXPECT_FALSE (text.contains (oldCipher.substring (0, 8))) << text;
        EXPECT_TRUE (text.contains ("********")) << text;
        EXPECT_TRUE (text.contains ("anna@example.com")) << "the rest of the file is kept";
        // Archive names only go down to the second, so both passes could otherwise end up with the
        // same file name.
        WinePaths::toHost (archivePath).deleteFile();
    }
}

TEST (SystemReport, ReadsTheHostsFacts)
{
    // Values may stand in double quotes, in single quotes or bare, and the quotes are dropped. The
    // key must match whole, so NAME doesn't satisfy a search for PRETTY_NAME, and an absent key
    // gives an empty string.
    EXPECT_EQ (SystemReport::readOsReleaseValue ("NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n", "PRETTY_NAME"),
               "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ (SystemReport::readOsReleaseValue ("VERSION_ID='12'", "VERSION_ID"), "12");
    EXPECT_EQ (SystemReport::readOsReleaseValue ("ID=debian", "NAME"), "");

    auto report = SystemReport::build();

    for (auto* heading : { "[Operating system]", "[Processor]", "[Memory]", "[Disks]", "[Wine]" })
        EXPECT_TRUE (report.contains (heading)) << heading;

    EXPECT_TRUE (report.contains ("Kernel: Linux "));
    EXPECT_TRUE (report.contains ("Prefix: " + WinePaths::getPrefix().getFullPathName()));
    // Without Wine the version is empty and the report says so in words, so the test holds on
    // machines with and without it.
    EXPECT_TRUE (report.contains ("Version: " + (SystemReport::getWineVersion().isEmpty() ? String ("no wine on the PATH")
                                                                                          : SystemReport::getWineVersion())));
}
