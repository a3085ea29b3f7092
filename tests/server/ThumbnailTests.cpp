#include "StoreFixture.h"
#include "ui/PictureCache.h"

using Thumbnails = StoreFixture;

TEST_F (Thumbnails, AreStoredUnderTheFileNameAndFetchedWithTheWholeIdentifier)
{
    session->downloadThumbnail ("products/2024/thumb.png");

    auto stored = thumbnailsFolder.getChildFile ("thumb.png");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (stored.loadFileAsData (bytes));
    EXPECT_TRUE (bytes == pictureData);
    EXPECT_EQ (requestLines(), juce::StringArray ("GET /orvelant/media/products/2024/thumb.png"));
    EXPECT_TRUE (logText().contains ("Downloading thumbnail: " + store.getBaseAddress() + "/orvelant/media/products/2024/thumb.png"));

    // another identifier with the same file name shares the picture: nothing is fetched
    session->downloadThumbnail ("elsewhere/thumb.png");
    EXPECT_EQ (store.getRequestLog().size(), 1);
}

TEST_F (Thumbnails, InvalidAnswersAreNotSaved)
{
    // A picture cut short by the store, and one with a flipped byte in its data.
    auto picture = makePng (40, 30, juce::Colours::green);
    writeCatalogueFile ("media/broken/cut.png", juce::MemoryBlock (picture.getData(), picture.getSize() / 2));
    auto flipped = picture;
    flipped[flipped.getSize() - 20] = (char) (flipped[flipped.getSize() - 20] ^ 0x55);
    writeCatalogueFile ("media/broken/flipped.png", flipped);

    const char* identifiers[] = { "broken/page.png", "broken/empty.png", "missing/none.png", "broken/cut.png" };

    for (auto* identifier : identifiers)
    {
        session->downloadThumbnail (identifier);
        auto name = juce::String (identifier).fromLastOccurrenceOf ("/", false, false);
        EXPECT_FALSE (thumbnailsFolder.getChildFile (name).exists()) << identifier;
        EXPECT_TRUE (logText().contains ("Invalid thumbnail not saved: ")) << identifier;
    }

    EXPECT_EQ (store.getRequestLog().size(), 4);

    // Damage inside a whole-looking picture is found when it is first drawn: the picture is
    // decoded then, found damaged and deleted, so the next mention fetches it again.
    session->downloadThumbnail ("broken/flipped.png");
    auto saved = thumbnailsFolder.getChildFile ("flipped.png");
    ASSERT_TRUE (saved.existsAsFile());

    PictureCache pictures;
    EXPECT_FALSE (pictures.getImage (saved).isValid());
    EXPECT_FALSE (saved.exists());
}

TEST_F (Thumbnails, AnInvalidLocalFileIsDeletedNotReplaced)
{
    auto local = thumbnailsFolder.getChildFile ("thumb.png");

    // Text, and the stored picture itself cut short (as a broken-off write leaves it).
    for (auto damaged : { juce::MemoryBlock ("garbage", 7), juce::MemoryBlock (pictureData.getData(), pictureData.getSize() - 13) })
    {
        store.clearRequestLog();
        clearLog();
        ASSERT_TRUE (local.replaceWithData (damaged.getData(), damaged.getSize()));

        session->downloadThumbnail ("products/2024/thumb.png");
        EXPECT_FALSE (local.exists());
        EXPECT_TRUE (store.getRequestLog().isEmpty());
        EXPECT_TRUE (logText().contains ("Existing invalid thumbnail deleted: "));

        // the next mention fetches it again
        session->downloadThumbnail ("products/2024/thumb.png");
        EXPECT_TRUE (local.existsAsFile());
        EXPECT_EQ (store.getRequestLog().size(), 1);
    }
}

TEST_F (Thumbnails, IdentifiersThatNameNoFileAreIgnored)
{
    auto outside = thumbnailsFolder.getParentDirectory().getChildFile ("escaped.png");

    for (auto* identifier : { "products/..", "products/", "..", "a\\." })
    {
        session->downloadThumbnail (identifier);
        EXPECT_FALSE (outside.exists());
    }

    EXPECT_TRUE (store.getRequestLog().isEmpty());
    EXPECT_TRUE (thumbnailsFolder.isDirectory());
}
