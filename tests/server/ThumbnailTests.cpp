#include "StoreFixture.h"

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
    const char* identifiers[] = { "broken/page.png", "broken/empty.png", "missing/none.png" };

    for (auto* identifier : identifiers)
    {
        session->downloadThumbnail (identifier);
        auto name = juce::String (identifier).fromLastOccurrenceOf ("/", false, false);
        EXPECT_FALSE (thumbnailsFolder.getChildFile (name).exists()) << identifier;
        EXPECT_TRUE (logText().contains ("Invalid thumbnail not saved: ")) << identifier;
    }

    EXPECT_EQ (store.getRequestLog().size(), 3);
}

TEST_F (Thumbnails, AnInvalidLocalFileIsDeletedNotReplaced)
{
    auto local = thumbnailsFolder.getChildFile ("thumb.png");
    ASSERT_TRUE (local.replaceWithText ("garbage"));

    session->downloadThumbnail ("products/2024/thumb.png");
    EXPECT_FALSE (local.exists());
    EXPECT_TRUE (store.getRequestLog().isEmpty());
    EXPECT_TRUE (logText().contains ("Existing invalid thumbnail deleted: "));

    // the next mention fetches it again
    session->downloadThumbnail ("products/2024/thumb.png");
    EXPECT_TRUE (local.existsAsFile());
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
