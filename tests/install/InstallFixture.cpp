/*
 * Builds zip archives and a JSON catalogue for a test store, starts the store with them and leaves
 * a logged-in session ready for install tests. The helpers in the unnamed namespace turn short
 * argument lists into catalogue objects, while addArchive writes each zip and records it under the
 * packed id by which components refer to it. SetUp must finish the archives and the catalogue
 * before it starts the store, and log in before it clears the logs. Questions from the session
 * arrive in onMessage, which records them and passes them to the test's answerer.
 */
#include "InstallFixture.h"
#include "platform/WinePaths.h"
#include "support/TestEnvironment.h"

namespace
{
    juce::var component (const char* id, const char* type, const juce::String& path, const juce::String& packedId,
                         const char* target, const char* role, bool executable = false,
                         const char* formats = "any")
    {
        return StoreTestBase::object ({ { "componentId", id }, { "componentTypeId", type }, { "componentPathId", path },
                                        { "packedId", packedId }, { "targetPathId", target }, { "formats", formats },
                                        { "arch", "any" }, { "role", role }, { "executable", executable } });
    }

    // Date and size are the same for every release, so only the id, the description and the
    // components tell two releases apart.
    juce::var release (const char* id, juce::Array<juce::var> components)
    {
        return StoreTestBase::object ({ { "releaseId", id }, { "releaseLongDesc", juce::String ("Release ") + id },
                                        { "releaseDate", "20240101" }, { "releaseSize", 1 }, { "components", components } });
    }

    // The target mask equals the grant mask that SetUp gives the user for each product. 181255 is
    // 0x2C407, which contains every bit of the fixture's vst3x64 mask 0x8406.
    juce::var product (const char* id, const char* kind, const char* master, const char* target,
                       juce::Array<juce::var> options, juce::Array<juce::var> releases)
    {
        return StoreTestBase::object ({ { "itemId", id }, { "itemShortDesc", id }, { "itemTypeFlag", kind },
                                        { "targetMaskNum", 181255 }, { "itemTypeId", "" }, { "itemDeveloperId", "BRENHOLT" },
                                        { "catShortDesc", "Test" }, { "masterId", master }, { "targetPathId", target },
                                        { "itemDate", "20240101" }, { "options", options }, { "listed", true },
                                        { "releases", releases } });
    }

    // Both Wren releases pack this same text, so this file is identical in 1.0 and 2.0 while the
    // descriptor and the binary change.
    const char* wrenXml = "<MASTER><MAGIC>WrN1</MAGIC><VENDOR>Wren Works</VENDOR></MASTER>";

}

// The id "VELTA-WREN-1.0" becomes archives/VELTA-WREN-1.0.zip, registered by a path relative to
// the catalogue folder. A failed write leaves through ASSERT_TRUE before the archive is
// registered.
void InstallFixture::addArchive (juce::DynamicObject& archives, const juce::String& packedId,
                                 const juce::StringPairArray& files, const juce::StringArray& executables)
{
    auto folder = catalogueFolder.getChildFile ("archives");
    folder.createDirectory();
    auto zipFile = folder.getChildFile (packedId + ".zip");

    juce::ZipFile::Builder builder;

    for (int i = 0; i < files.size(); ++i)
    {
        auto name = files.getAllKeys()[i];
        // The builder owns the stream and reads it only in writeToStream, when the temporary
        // MemoryBlock is long gone. The final true makes the stream keep its own copy of the
        // bytes.
        auto* stream = new juce::MemoryInputStream (juce::MemoryBlock (files.getAllValues()[i].toRawUTF8(),
                                                                       files.getAllValues()[i].getNumBytesAsUTF8()), true);
        // Plug-in binaries are stored, as archivers do with what barely compresses.
        builder.addEntry (stream, name.endsWithIgnoreCase (".vst3") ? 0 : 6, name, juce::Time::getCurrentTime());
    }

    {
        // FileOutputStream appends to an existing file, hence the delete first. The inner block
        // closes the stream, so that getSize below sees the complete zip.
        zipFile.deleteFile();
        juce::FileOutputStream out (zipFile);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    juce::ignoreUnused (executables);
    archives.setProperty (juce::Identifier (packedId),
                          object ({ { "file", "archives/" + packedId + ".zip" }, { "size", (int) zipFile.getSize() } }));
}

void InstallFixture::SetUp()
{
    catalogueFolder = TestEnvironment::makeTempFolder ("install-catalogue");

    // These folders are on the prefix's drive C, outside the new catalogue folder, so files
    // installed by an earlier test would otherwise still be there.
    for (auto* folder : { "VST2", "VST3", "Repo", "Presets", "Stage" })
        WinePaths::getDriveC().getChildFile (folder).deleteRecursively();

    // The var holds a counted reference to the object, which keeps the raw pointer valid while
    // archives are added and later shares the same object with the catalogue.
    auto* archives = new juce::DynamicObject();
    juce::var archivesVar (archives);

    // The version is part of the contents, so an installed file shows its release: "binary 1.0" or
    // "binary 2.0".
    for (auto* version : { "1.0", "2.0" })
    {
        juce::StringPairArray files;
        files.set ("VELTA_WREN.S2S", juce::String ("descriptor ") + version);
        files.set ("Wren.XML", wrenXml);
        files.set ("lower.xml", "<MASTER><MAGIC>low</MAGIC></MASTER>");

        // This condition must agree with the withNotes argument below, or a release would list a
        // component that its archive does not hold.
        if (juce::String (version) == "2.0")
            files.set ("Docs/Notes 2.0.txt", "notes");

        files.set ("Wren.vst3/Contents/x64/Wren.vst3", juce::String ("binary ") + version);
        files.set ("Presets/Wren.tfx", "preset");
        addArchive (*archives, juce::String ("VELTA-WREN-") + version, files);
    }

    for (auto* version : { "1.0", "1.1" })
    {
        juce::StringPairArray files;
        files.set ("VELTA_FINCH.S2S", juce::String ("finch ") + version);
        addArchive (*archives, juce::String ("VELTA-FINCH-") + version, files);
    }

    {
        juce::StringPairArray files;
        files.set ("S3_LYRE.S2S", "lyre");
        files.set ("Lyre/Lyre.s3l", "library");
        files.set ("Lyre/Instruments/Lyre Plucked.s3i", "instrument");
        files.set ("Other/ignored.txt", "not extracted");
        addArchive (*archives, "S3-LYRE-1.0", files);

        juce::StringPairArray tools;
        tools.set ("Tools/readme.txt", "tools");
        addArchive (*archives, "S3-LYRE-TOOLS", tools);

        juce::StringPairArray sorvex;
        sorvex.set ("S4.S2S", "sorvex");
        sorvex.set ("S4.xml", "<MASTER MAGIC=\"S4M\"/>");
        addArchive (*archives, "SORVEX-X-4.0", sorvex);
    }

    // All components of one release share a single packed id, so one archive serves the whole
    // list. Only the VST3 component narrows its formats; the others keep the default "any".
    auto wrenRelease = [] (const char* version, bool withNotes)
    {
        auto packed = juce::String ("VELTA-WREN-") + version;
        juce::Array<juce::var> c {
            component ("WREN-S2S", "S2S", "VELTA_WREN.S2S", packed, "$PLUGIN\\", "update"),
            component ("WREN-XML", "XML", "Wren.XML", packed, "$PLUGIN\\", "update"),
            component ("WREN-LOWER", "XML", "lower.xml", packed, "$PLUGIN\\", "update"),
            component ("WREN-VST3", "VST", "Wren.vst3/Contents/x64/Wren.vst3", packed, "$PLUGIN\\", "update", false, "vst3"),
            component ("WREN-PRESET", "TFX", "Presets/Wren.tfx", packed, "$AAXPRESET\\", "update")
        };

        if (withNotes)
            c.add (component ("WREN-DOC", "DOC", "Docs/Notes 2.0.txt", packed, "$PLUGIN\\", "update"));

        return release (version, c);
    };

    // Wren and Finch name each other as options, so code that follows options without remembering
    // visited products would never end.
    juce::Array<juce::var> items {
        product ("VELTA-WREN", "A", "VELTA_WREN", "$PLUGIN\\", { "VELTA-FINCH" },
                 { wrenRelease ("1.0", false), wrenRelease ("2.0", true) }),
        product ("VELTA-FINCH", "A", "VELTA_FINCH", "$PLUGIN\\", { "VELTA-WREN" },
                 { release ("1.0", { component ("FINCH-S2S", "S2S", "VELTA_FINCH.S2S", "VELTA-FINCH-1.0", "$PLUGIN\\", "update") }),
                   release ("1.1", { component ("FINCH-S2S", "S2S", "VELTA_FINCH.S2S", "VELTA-FINCH-1.1", "$PLUGIN\\", "update") }) }),
        product ("S3-LYRE", "3", "S3_LYRE", "$REPOSITORY\\", {},
                 { release ("1.0", { component ("LYRE-LIB", "LIB", "Lyre/*", "S3-LYRE-1.0", "$REPOSITORY\\", "explicit"),
                                     component ("LYRE-TOOLS", "exe", "Tools/*", "S3-LYRE-TOOLS", "$REPOSITORY\\", "explicit"),
                                     component ("LYRE-S2S", "S2S", "S3_LYRE.S2S", "S3-LYRE-1.0", "$REPOSITORY\\", "update"),
                                     component ("LYRE-ALL", "LIB", "*", "S3-LYRE-1.0", "$REPOSITORY\\", "update") }) }),
        product ("SORVEX-X", "N", "S4", "$REPOSITORY\\", {},
                 { release ("4.0", { component ("S4-S2S", "S2S", "S4.S2S", "SORVEX-X-4.0", "$REPOSITORY\\", "update"),
                                     component ("S4-CFG", "CFG", "S4.xml", "SORVEX-X-4.0", "$PLUGIN\\", "update") }) })
    };

    // Repeats the four item ids above; a product added there is owned by the user only if its id
    // is added here too.
    juce::Array<juce::var> owned;

    for (auto* id : { "VELTA-WREN", "VELTA-FINCH", "S3-LYRE", "SORVEX-X" })
        owned.add (object ({ { "itemId", id }, { "grantMaskNum", 181255 } }));

    auto catalogue = object ({ { "vendorLabel", "Install Test Vendor" },
                               { "providers", juce::Array<juce::var> { "primary", "mirror1", "mirror2" } },
                               { "users", juce::Array<juce::var> { user (userName, password, { { "owned", owned } }) } },
                               { "items", items },
                               { "archives", archivesVar } });

    startStore (catalogue, userName, password);

    // Folder settings end in a backslash because a resolved variable yields the setting as it
    // stands, with the file name to follow.
    settings.stageAreaPath = "c:\\Stage\\";
    settings.uuid = "{0A1B}";
    settings.vst2x64PluginPath = "c:\\VST2\\";
    settings.vst3x64PluginPath = "c:\\VST3\\";
    settings.vst3x86PluginPath = "c:\\VST3 x86\\";
    settings.s4RepositoryPath = "c:\\Repo\\";
    settings.aaxPresetsPath = "c:\\Presets\\";

    // Logging in first and clearing afterwards keeps the login's own requests out of countRequests
    // and its lines out of the log.
    logInWithPassword();
    store.clearRequestLog();
    clearLog();

    // The session receives addresses of this fixture and its arrays, so these must stay alive for
    // as long as the session may use them.
    session->setMessageCallback (&InstallFixture::onMessage);
    session->setMessageContext (this, 0);
    session->setInstallQueue (&queue);
    session->setPendingCacheChanges (&cacheChanges);
}

void InstallFixture::TearDown()
{
    StoreTestBase::TearDown();
}

// Static, with the fixture passed as context, so that it can serve as a plain function pointer.
// The text is recorded before the answer is chosen, so cancelled questions are listed too.
void InstallFixture::onMessage (void* context, Session& session, const juce::String& text)
{
    auto* self = static_cast<InstallFixture*> (context);
    self->questions.add (text);
    session.answerMessage (self->answerer != nullptr ? self->answerer (text) : Session::answerCancel);
}

juce::File InstallFixture::host (const juce::String& windowsPath)
{
    return WinePaths::toHost (windowsPath);
}

int InstallFixture::countRequests (const juce::String& pathSuffix) const
{
    return bodiesOf (pathSuffix).size();
}
