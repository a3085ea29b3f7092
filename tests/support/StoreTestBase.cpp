/*
 * Puts a store server on a temporary catalogue folder and a Session in front of it, then lets a
 * test read back what the store received and what the Session logged. startStore() has to run
 * before logInWithPassword() and runJob(), which both use the Session. Log lines come in through a
 * static callback and are kept under logLock, because a job's thread can log while the test's
 * thread reads.
 */
#include "StoreTestBase.h"
#include "SessionJobThread.h"
#include "TestEnvironment.h"
#include "server/TokenServerTask.h"
#include "store/StoreCatalogue.h"

#include <juce_graphics/juce_graphics.h>

void StoreTestBase::startStore (const juce::var& catalogue, const juce::String& userName, const juce::String& password)
{
    // Files written earlier with writeCatalogueFile() are already in this folder, so an existing
    // one is kept.
    if (catalogueFolder == juce::File())
        catalogueFolder = TestEnvironment::makeTempFolder ("catalogue");

    thumbnailsFolder = TestEnvironment::makeTempFolder ("thumbnails");

    ASSERT_TRUE (catalogueFolder.getChildFile ("catalogue.json").replaceWithText (juce::JSON::toString (catalogue)));
    ASSERT_TRUE (store.start (catalogueFolder, 0));

    // The address is asked of the store once it has started, and the settings are complete before
    // the Session gets its pointer to them.
    settings.url = store.getBaseAddress();
    settings.defaultServerAddress = store.getBaseAddress();
    settings.userName = userName;
    settings.password = password;
    settings.thumbnailsFolder = thumbnailsFolder.getFullPathName() + "/";

    session = std::make_unique<Session> (&settings, LogCallback (&StoreTestBase::collect, this));
}

void StoreTestBase::TearDown()
{
    // The Session goes while the store, the settings and the log it was given still exist. Without
    // a startStore() it is null and the reset does nothing.
    session.reset();
    store.stop();
}

void StoreTestBase::logInWithPassword()
{
    TokenServerTask task (session.get());
    task.setCredentials (settings.userName, settings.password, {});
    ASSERT_TRUE (task.execute().wasOk());
    // The task works through the Session, so a login shows in the settings block the Session
    // points to.
    ASSERT_TRUE (settings.token.isNotEmpty());
    ASSERT_TRUE (settings.hash.isNotEmpty());
}

void StoreTestBase::collect (void* context, const juce::String& line)
{
    // A static function has no fixture of its own; startStore() passed it as the context.
    auto* self = static_cast<StoreTestBase*> (context);
    const juce::ScopedLock sl (self->logLock);
    self->collected.add (line);
}

juce::String StoreTestBase::logText() const
{
    const juce::ScopedLock sl (logLock);
    return collected.joinIntoString ("\n");
}

juce::StringArray StoreTestBase::logLines() const
{
    const juce::ScopedLock sl (logLock);
    // The copy is made before the lock is released, so the caller's list doesn't change when more
    // lines arrive.
    return collected;
}

void StoreTestBase::clearLog()
{
    const juce::ScopedLock sl (logLock);
    collected.clear();
}

juce::StringArray StoreTestBase::requestLines() const
{
    juce::StringArray result;

    // A request without a body gets no trailing space, so it compares equal to plain "GET /path".
    for (auto& r : store.getRequestLog())
        result.add (r.method + " " + r.path + (r.body.isNotEmpty() ? " " + r.body : juce::String()));

    return result;
}

juce::StringArray StoreTestBase::bodiesOf (const juce::String& pathSuffix) const
{
    juce::StringArray bodies;

    for (auto& r : store.getRequestLog())
        if (r.path.endsWith (pathSuffix))
            bodies.add (r.body);

    return bodies;
}

juce::StringArray StoreTestBase::lines (std::initializer_list<juce::String> texts)
{
    juce::StringArray result;

    for (auto& t : texts)
        result.add (t);

    return result;
}

juce::var StoreTestBase::object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    // The returned var shares ownership of the object, which is freed with its last reference. A
    // name given twice keeps the later value.
    auto* o = new juce::DynamicObject();

    for (auto& m : members)
        o->setProperty (m.first, m.second);

    return juce::var (o);
}

juce::var StoreTestBase::user (const juce::String& email, const juce::String& password,
                               std::initializer_list<std::pair<const char*, juce::var>> extra)
{
    // The salt follows from the email alone, so the same user gets the same digest in every run.
    auto salt = "salt-" + email;
    auto result = object ({ { "email", email }, { "passwordSalt", salt },
                            { "passwordDigest", StoreCatalogue::passwordDigest (salt, password) } });

    // Extras are set last and so can replace a standard member, for instance to give a user a
    // wrong digest.
    for (auto& m : extra)
        result.getDynamicObject()->setProperty (m.first, m.second);

    return result;
}

juce::MemoryBlock StoreTestBase::makePng (int width, int height, juce::Colour dot)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    // The rest of the picture is cleared to black. The dot needs a width and height of at least 2,
    // since pixels count from 0.
    image.setPixelAt (1, 1, dot);

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

void StoreTestBase::writeCatalogueFile (const juce::String& relativePath, const juce::MemoryBlock& data)
{
    if (catalogueFolder == juce::File())
        catalogueFolder = TestEnvironment::makeTempFolder ("catalogue");

    auto file = catalogueFolder.getChildFile (relativePath);
    // create() also makes the missing parent folders, so a path may name subfolders that don't
    // exist yet.
    ASSERT_TRUE (file.create().wasOk()) << relativePath;
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize())) << relativePath;
}

juce::String StoreTestBase::runJob (std::function<juce::String()> operation)
{
    SessionJobThread thread (*session, std::move (operation));
    thread.startThread();
    // There is no time limit, so an operation that never returns hangs the test. The result is
    // read after the thread has ended and needs no lock.
    thread.waitForThreadToExit (-1);
    return thread.result;
}
