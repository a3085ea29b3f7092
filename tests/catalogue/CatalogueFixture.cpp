#include "CatalogueFixture.h"
#include "support/TestEnvironment.h"
#include "server/TokenServerTask.h"
#include "store/StoreCatalogue.h"
#include "platform/WinePaths.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
    juce::MemoryBlock makePng()
    {
        juce::Image image (juce::Image::RGB, 3, 2, true);
        image.setPixelAt (1, 1, juce::Colours::blue);

        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        auto* o = new juce::DynamicObject();

        for (auto& m : members)
            o->setProperty (m.first, m.second);

        return juce::var (o);
    }

    juce::var release (const char* id, int size, const char* date)
    {
        return object ({ { "releaseId", id }, { "releaseLongDesc", juce::String ("Version ") + id },
                         { "releaseSize", size }, { "releaseDate", date } });
    }

    juce::var item (const char* id, const char* name, const char* masterId, const char* thumbId,
                    juce::Array<juce::var> releases)
    {
        return object ({ { "itemId", id }, { "itemShortDesc", name }, { "itemLongDesc", juce::String (name) + " long" },
                         { "itemTypeFlag", "A" }, { "targetMaskNum", 49155 }, { "masterId", masterId },
                         { "catShortDesc", "Effects" }, { "developerDesc", "Brenholt" }, { "itemDeveloperId", "dev-7" },
                         { "thumbId", thumbId }, { "releases", releases } });
    }
}

void CatalogueFixture::SetUp()
{
    // the prefix lives as long as the test program: start every test without descriptors
    WinePaths::toHost (descriptorPath ({})).deleteRecursively();

    catalogueFolder = TestEnvironment::makeTempFolder ("catalogue");
    thumbnailsFolder = TestEnvironment::makeTempFolder ("thumbnails");
    pictureData = makePng();

    for (auto* name : { "products/beta.png", "products/synth.png", "gallery/synth-big.png" })
    {
        auto file = catalogueFolder.getChildFile ("media").getChildFile (name);
        ASSERT_TRUE (file.create().wasOk());
        ASSERT_TRUE (file.replaceWithData (pictureData.getData(), pictureData.getSize()));
    }

    auto synth = item ("SYNTH-1", "Synth", "SynthMaster", "products\\synth.png",
                       { release ("9", 900, "20190909"), release ("10", 1010, "20201010"),
                         release ("1.2", 1000, "20220202"), release ("1.9", 2000, "20230909"),
                         release ("1.10", 12345, "20240110") });
    synth.getDynamicObject()->setProperty ("galleryId", "gallery\\synth-big.png");
    synth.getDynamicObject()->setProperty ("detailAddress", "https://example.com/synth");
    synth.getDynamicObject()->setProperty ("detailManual", "https://example.com/synth.pdf");
    synth.getDynamicObject()->setProperty ("detailLongDesc", "All about Synth");
    synth.getDynamicObject()->setProperty ("related", juce::Array<juce::var> { "BETA-1", "ALPHA-1" });

    auto hidden = item ("HIDDEN-1", "Hidden", "HiddenMaster", "", { release ("1.0", 10, "20200101") });
    hidden.getDynamicObject()->setProperty ("listed", false);

    juce::Array<juce::var> items {
        item ("BETA-1", "Beta", "BetaMaster", "products\\beta.png", { release ("2.0", 500, "20240101") }),
        item ("ALPHA-1", "alpha", "AlphaMaster", "", { release ("1.0", 100, "20240102") }),
        item ("ALPHA-2", "ALPHA", "AlphaTwoMaster", "", { release ("1.0", 100, "20240103") }),
        synth,
        item ("Mixed-Key", "Mixed One", "MixA", "", { release ("3.0", 300, "20240104") }),
        item ("MIXED-KEY", "Mixed Two", "MixB", "", { release ("3.0", 300, "20240105") }),
        hidden
    };

    juce::Array<juce::var> owned;

    for (auto* id : { "BETA-1", "ALPHA-1", "ALPHA-2", "SYNTH-1", "HIDDEN-1" })
        owned.add (object ({ { "itemId", id }, { "grantMaskNum", 7 } }));

    const juce::String salt ("5a1t");
    auto catalogue = object ({
        { "vendorLabel", "Catalogue Test Vendor" },
        { "users", juce::Array<juce::var> {
              object ({ { "email", userName }, { "passwordSalt", salt },
                        { "passwordDigest", StoreCatalogue::passwordDigest (salt, password) },
                        { "owned", owned } }) } },
        { "items", items },
        { "chart", juce::Array<juce::var> {
              object ({ { "chartShortDesc", "Top" }, { "chartLongDesc", "Three favourites" },
                        { "items", juce::Array<juce::var> { "SYNTH-1", "BETA-1", "ALPHA-1" } } }),
              object ({ { "chartShortDesc", "Coming soon" }, { "chartLongDesc", "Nothing yet" },
                        { "items", juce::Array<juce::var>() } }) } }
    });

    ASSERT_TRUE (catalogueFolder.getChildFile ("catalogue.json").replaceWithText (juce::JSON::toString (catalogue)));
    ASSERT_TRUE (store.start (catalogueFolder, 0));

    settings.url = store.getBaseAddress();
    settings.defaultServerAddress = store.getBaseAddress();
    settings.userName = userName;
    settings.password = password;
    settings.thumbnailsFolder = thumbnailsFolder.getFullPathName() + "/";

    session = std::make_unique<Session> (&settings, LogCallback (&CatalogueFixture::collect, this));
}

void CatalogueFixture::TearDown()
{
    session.reset();
    store.stop();
}

void CatalogueFixture::collect (void* context, const juce::String& line)
{
    auto* self = static_cast<CatalogueFixture*> (context);
    const juce::ScopedLock sl (self->logLock);
    self->collected.add (line);
}

juce::String CatalogueFixture::logText() const
{
    const juce::ScopedLock sl (logLock);
    return collected.joinIntoString ("\n");
}

juce::StringArray CatalogueFixture::logLines() const
{
    const juce::ScopedLock sl (logLock);
    return collected;
}

void CatalogueFixture::clearLog()
{
    const juce::ScopedLock sl (logLock);
    collected.clear();
}

juce::StringArray CatalogueFixture::requestLines() const
{
    juce::StringArray result;

    for (auto& r : store.getRequestLog())
        result.add (r.method + " " + r.path + (r.body.isNotEmpty() ? " " + r.body : juce::String()));

    return result;
}

juce::StringArray CatalogueFixture::bodiesOf (const juce::String& pathSuffix) const
{
    juce::StringArray bodies;

    for (auto& r : store.getRequestLog())
        if (r.path.endsWith (pathSuffix))
            bodies.add (r.body);

    return bodies;
}

void CatalogueFixture::logIn()
{
    TokenServerTask task (session.get());
    task.setCredentials (userName, password, {});
    ASSERT_TRUE (task.execute().wasOk());
    ASSERT_TRUE (settings.token.isNotEmpty());
    store.clearRequestLog();
    clearLog();
}

juce::String CatalogueFixture::descriptorPath (const juce::String& fileName)
{
    return "c:\\Program Files\\VstPlugins\\" + fileName;
}

void CatalogueFixture::writeWindowsFile (const juce::String& windowsPath, const juce::String& text)
{
    auto file = WinePaths::toHost (windowsPath);
    ASSERT_TRUE (file.create().wasOk()) << windowsPath;
    ASSERT_TRUE (file.replaceWithText (text)) << windowsPath;
}
