#include "StoreFixture.h"
#include "support/TestEnvironment.h"
#include "server/TokenServerTask.h"
#include "store/StoreCatalogue.h"

#include <juce_graphics/juce_graphics.h>

const juce::String StoreFixture::password ("pa\"ss/w\\rd");

namespace
{
    juce::MemoryBlock makePng()
    {
        juce::Image image (juce::Image::RGB, 4, 3, true);
        image.setPixelAt (1, 1, juce::Colours::red);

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
}

void StoreFixture::SetUp()
{
    catalogueFolder = TestEnvironment::makeTempFolder ("catalogue");
    thumbnailsFolder = TestEnvironment::makeTempFolder ("thumbnails");

    auto media = catalogueFolder.getChildFile ("media");
    pictureData = makePng();
    ASSERT_TRUE (media.getChildFile ("products/2024/thumb.png").create().wasOk());
    ASSERT_TRUE (media.getChildFile ("products/2024/thumb.png").replaceWithData (pictureData.getData(), pictureData.getSize()));
    ASSERT_TRUE (media.getChildFile ("broken/page.png").create().wasOk());
    ASSERT_TRUE (media.getChildFile ("broken/page.png").replaceWithText ("<html><body>not a picture</body></html>"));
    ASSERT_TRUE (media.getChildFile ("broken/empty.png").create().wasOk());

    // Several copy steps' worth of bytes that aren't all alike.
    juce::Random random (42);
    for (int i = 0; i < 700 * 1024; ++i)
    {
        auto b = (char) random.nextInt (256);
        archiveData.append (&b, 1);
    }

    auto archive = catalogueFolder.getChildFile ("archives/pack1.zip");
    ASSERT_TRUE (archive.create().wasOk());
    ASSERT_TRUE (archive.replaceWithData (archiveData.getData(), archiveData.getSize()));

    auto catalogue = object ({
        { "vendorLabel", vendorLabel },
        { "providers", juce::Array<juce::var> { "primary", "mirror1", "mirror2" } },
        { "users", juce::Array<juce::var> {
              object ({ { "email", userName }, { "passwordSalt", "s1" },
                        { "passwordDigest", StoreCatalogue::passwordDigest ("s1", password) },
                        { "owned", juce::Array<juce::var>() } }),
              object ({ { "email", "unverified@example.com" }, { "passwordSalt", "s2" },
                        { "passwordDigest", StoreCatalogue::passwordDigest ("s2", "pw") },
                        { "loginStatus", "STATUS609" } }) } },
        { "items", juce::Array<juce::var>() },
        { "archives", object ({ { "pack1", object ({ { "file", "archives/pack1.zip" }, { "size", (int) archiveData.getSize() } }) } }) }
    });

    ASSERT_TRUE (catalogueFolder.getChildFile ("catalogue.json").replaceWithText (juce::JSON::toString (catalogue)));
    ASSERT_TRUE (store.start (catalogueFolder, 0));

    settings.url = store.getBaseAddress();
    settings.defaultServerAddress = store.getBaseAddress();
    settings.userName = userName;
    settings.password = password;
    settings.thumbnailsFolder = thumbnailsFolder.getFullPathName() + "/";

    session = std::make_unique<Session> (&settings, LogCallback (&StoreFixture::collect, this));
}

void StoreFixture::TearDown()
{
    session.reset();
    store.stop();
}

void StoreFixture::collect (void* context, const juce::String& line)
{
    auto* self = static_cast<StoreFixture*> (context);
    const juce::ScopedLock sl (self->logLock);
    self->logLines.add (line);
}

juce::String StoreFixture::logText() const
{
    const juce::ScopedLock sl (logLock);
    return logLines.joinIntoString ("\n");
}

void StoreFixture::clearLog()
{
    const juce::ScopedLock sl (logLock);
    logLines.clear();
}

juce::StringArray StoreFixture::requestLines() const
{
    juce::StringArray lines;

    for (auto& r : store.getRequestLog())
        lines.add (r.method + " " + r.path + (r.body.isNotEmpty() ? " " + r.body : juce::String()));

    return lines;
}

juce::StringArray StoreFixture::bodiesOf (const juce::String& pathSuffix) const
{
    juce::StringArray bodies;

    for (auto& r : store.getRequestLog())
        if (r.path.endsWith (pathSuffix))
            bodies.add (r.body);

    return bodies;
}

void StoreFixture::logIn()
{
    TokenServerTask task (session.get());
    task.setCredentials (userName, password, {});
    ASSERT_TRUE (task.execute().wasOk());
    ASSERT_TRUE (settings.token.isNotEmpty());
    ASSERT_TRUE (settings.hash.isNotEmpty());
}
