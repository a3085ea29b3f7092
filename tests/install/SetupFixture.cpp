/*
 * Gives setup tests a private folder tree, a session pointed at it and a set of small templates
 * with known contents. SetUp fills the templates in memory only; writeArchive packs them where the
 * session's repository expects them, and unpackTemplates also extracts them there. A test can
 * therefore change an entry between SetUp and writing. Binaries are built from patterns at
 * recorded offsets, which holdsAt and contains later check in the results. Log lines and messages
 * reach the fixture through static callbacks.
 */
#include "SetupFixture.h"

#include "install/ArchiveUnpacker.h"
#include "platform/WinePaths.h"

#include <cstring>

namespace
{
    // Copies the UTF-8 bytes without a closing null, so a search for the result also matches in
    // the middle of a longer text.
    juce::MemoryBlock text (const juce::String& s)     { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); }

    // Without scanBoot the element is missing altogether, while an empty dataPath still leaves an
    // empty DATAPATH element. Templates can thus cover both an absent and a blank value.
    juce::String xmlConfig (bool scanBoot, const juce::String& dataPath)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<MASTER>\n  <MAGIC>S406</MAGIC>\n"
               "  <SETUPROMNAME>S4.xml</SETUPROMNAME>\n  <SKINBODYNAME>S4_GENERIC.S2S</SKINBODYNAME>\n"
             + juce::String (scanBoot ? "  <SCANBOOT>1</SCANBOOT>\n" : "")
             + "  <SETUPS>1</SETUPS>\n  <VENDOR>Brenholt</VENDOR>\n  <DATAPATH>" + dataPath + "</DATAPATH>\n"
               "  <REGISTRYKEY>SOFTWARE\\Brenholt Audio\\S4</REGISTRYKEY>\n</MASTER>\n";
    }
}

const juce::MemoryBlock SetupFixture::signature          = SetupFixture::bytes ("S406", 4);
const juce::MemoryBlock SetupFixture::reversedSignature  = SetupFixture::bytes ("604S", 4);
// The pattern has a null inside, so its eleven bytes are counted by hand; going through a string
// would end it after "S4".
const juce::MemoryBlock SetupFixture::vst3Name           = SetupFixture::bytes ("S4\0VEX4VST3", 11);
// A fixed field of 32 bytes: the name, a null, then filler text up to the full width. The
// literal's own closing null is not counted.
const juce::MemoryBlock SetupFixture::makerVendor        = SetupFixture::bytes ("Brenholt\0fo reserved space      ", 32);

juce::MemoryBlock SetupFixture::bytes (const char* data, size_t size)   { return juce::MemoryBlock (data, size); }
juce::MemoryBlock SetupFixture::bytes (const juce::String& s)           { return text (s); }

// Returns the patterns with filler before, between and after them, and the start of each in
// offsets. With 80 bytes of filler, two four-byte patterns begin at 80 and 164.
juce::MemoryBlock SetupFixture::makeBinary (const std::vector<juce::MemoryBlock>& patterns, juce::Array<size_t>& offsets)
{
    juce::MemoryBlock block;
    // Offsets from an earlier call would shift the indexes, which have to match those of the
    // patterns.
    offsets.clear();

    auto filler = [&block]
    {
        // These two bytes occur in none of the fixture's patterns, so the filler can't produce a
        // false match.
        for (int i = 0; i < 40; ++i)
            block.append ("\x01-", 2);
    };

    for (auto& pattern : patterns)
    {
        filler();
        offsets.add (block.getSize());
        block.append (pattern.getData(), pattern.getSize());
    }

    filler();
    return block;
}

bool SetupFixture::holdsAt (const juce::MemoryBlock& block, size_t offset, const juce::MemoryBlock& expected)
{
    // The range is tested before the comparison, so an offset near the end gives false instead of
    // reading past the block.
    return offset + expected.getSize() <= block.getSize()
        && std::memcmp (static_cast<const char*> (block.getData()) + offset, expected.getData(), expected.getSize()) == 0;
}

bool SetupFixture::contains (const juce::MemoryBlock& block, const juce::MemoryBlock& expected)
{
    // Adding on the left avoids subtracting unsigned sizes: a pattern longer than the block simply
    // ends the loop at once instead of wrapping round.
    for (size_t i = 0; i + expected.getSize() <= block.getSize(); ++i)
        if (holdsAt (block, i, expected))
            return true;

    return false;
}

//==============================================================================
void SetupFixture::SetUp()
{
    // Counts through all tests of the process, so each gets its own folder and doesn't meet the
    // files of the one before.
    static int testNumber = 0;
    root = "c:\\SetupTest" + juce::String (++testNumber) + "\\";
    repository = root + "Sorvex4Repository\\";
    // The folder strings end in a separator because the tests append file names directly.
    patchesFolder = repository + "Patches/";
    vst2Folder = root + "Program Files\\Steinberg\\Vstplugins\\";
    vst3Folder = root + "Program Files\\Common Files\\VST3\\";
    aaxFolder = root + "Program Files\\Common Files\\Avid\\Audio\\Plug-Ins\\";

    settings.s4RepositoryPath = repository;
    settings.vst2x64PluginPath = vst2Folder;
    settings.vst3x64PluginPath = vst3Folder;
    settings.aaxx64PluginPath = aaxFolder;

    // The session receives the address of the fixture's settings, so the folders are entered
    // before it is created.
    session = std::make_unique<Session> (&settings, LogCallback (&SetupFixture::collect, this));
    // onMessage casts this context back to the fixture, so it has to be this object.
    session->setMessageContext (this, 0);
    session->setMessageCallback (&SetupFixture::onMessage);
    // Combines three separate bits, giving 7.
    session->setS4Variant (1 | 2 | 4);

    templates.clear();
    templates["S4_VST2.xml"] = text (xmlConfig (true, {}));
    templates["S4_VST3.xml"] = text (xmlConfig (false, "C:\\Brenholt\\S4"));
    templates["S4_AAX.xml"]  = text ("{\"MASTER\": {\"MAGIC\": \"S406\", \"SETUPROMNAME\": \"S4.xml\", "
                                     "\"SKINBODYNAME\": \"S4_GENERIC.S2S\", \"SCANBOOT\": \"1\", \"SETUPS\": \"1\", "
                                     "\"VENDOR\": \"Brenholt\", \"DATAPATH\": \"\", \"REGISTRYKEY\": \"SOFTWARE\\\\Brenholt Audio\\\\S4\"}}");
    templates["S4.xml"]      = text (xmlConfig (true, {}));
    // The signature stands in here twice, so a replacement that stops at the first match is
    // noticed.
    templates["S4.dll"]      = makeBinary ({ signature, reversedSignature, makerVendor, signature }, vst2Offsets);
    templates["S4.vst3/Contents/x64/S4.vst3"] = makeBinary ({ signature, vst3Name, reversedSignature, makerVendor, signature },
                                                            vst3Offsets);
    templates["S4.vst3/Contents/Resources/moduleinfo.json"] = text ("{\"Name\": \"S4\"}");
    // Needed only to satisfy the call; these offsets are not kept.
    juce::Array<size_t> aaxOffsets;
    templates["S4.aaxplugin/Contents/x64/S4.aaxplugin"] = makeBinary ({ signature }, aaxOffsets);
    templates["Version.txt"] = text ("V. 2.4.9\r\nS4 setup templates\r\n");
}

void SetupFixture::writeArchive()
{
    // The builder's streams read straight from the templates' memory, so the entries must stay
    // unchanged until writeToStream has finished.
    juce::ZipFile::Builder builder;

    // (no copies: JUCE copying an empty block hands memcpy a null pointer)
    for (auto& entry : templates)
        builder.addEntry (new juce::MemoryInputStream (entry.second, false), 9, entry.first, juce::Time::getCurrentTime());

    auto archive = host (patchesFolder + "orvelant.patches");
    ASSERT_TRUE (archive.getParentDirectory().createDirectory());
    // The output stream would otherwise append to an archive written earlier in the same test.
    archive.deleteFile();

    juce::FileOutputStream out (archive);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
}

void SetupFixture::unpackTemplates()
{
    writeArchive();
    ASSERT_EQ (ArchiveUnpacker (patchesFolder + "orvelant.patches").extractAll (patchesFolder), "");
}

juce::File SetupFixture::host (const juce::String& windowsPath)
{
    return WinePaths::toHost (windowsPath);
}

// A file that can't be read gives an empty block, in which contains finds no non-empty pattern. A
// check that something is absent therefore needs one beside it that something is present.
juce::MemoryBlock SetupFixture::load (const juce::String& windowsPath) const
{
    juce::MemoryBlock block;
    host (windowsPath).loadFileAsData (block);
    return block;
}

void SetupFixture::collect (void* context, const juce::String& line)
{
    static_cast<SetupFixture*> (context)->logged.add (line);
}

void SetupFixture::onMessage (void* context, Session&, const juce::String& text)
{
    static_cast<SetupFixture*> (context)->messages.add (text);
}
