#include "StoreFixture.h"

const juce::String StoreFixture::password ("pa\"ss/w\\rd");

void StoreFixture::SetUp()
{
    pictureData = makePng (4, 3, juce::Colours::red);
    writeCatalogueFile ("media/products/2024/thumb.png", pictureData);
    writeCatalogueFile ("media/broken/page.png", juce::MemoryBlock ("<html><body>not a picture</body></html>", 39));
    writeCatalogueFile ("media/broken/empty.png", {});

    // Several copy steps' worth of bytes that aren't all alike.
    // (filled in place: appending byte by byte reallocates the block every time, which a
    // sanitizer build turns into hours of copying)
    juce::Random random (42);
    archiveData.setSize (700 * 1024);
    random.fillBitsRandomly (archiveData.getData(), archiveData.getSize());

    writeCatalogueFile ("archives/pack1.zip", archiveData);

    auto catalogue = object ({
        { "vendorLabel", vendorLabel },
        { "providers", juce::Array<juce::var> { "primary", "mirror1", "mirror2" } },
        { "users", juce::Array<juce::var> {
              user (userName, password, { { "owned", juce::Array<juce::var>() } }),
              user ("unverified@example.com", "pw", { { "loginStatus", "STATUS609" } }) } },
        { "items", juce::Array<juce::var>() },
        { "archives", object ({ { "pack1", object ({ { "file", "archives/pack1.zip" }, { "size", (int) archiveData.getSize() } }) } }) }
    });

    startStore (catalogue, userName, password);
}
