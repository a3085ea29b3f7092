#include "StoreFixture.h"

const juce::String StoreFixture::password ("pa\"ss/w\\rd");

void StoreFixture::SetUp()
{
    pictureData = makePng (4, 3, juce::Colours::red);
    writeCatalogueFile ("media/products/2024/thumb.png", pictureData);
    writeCatalogueFile ("media/broken/page.png", juce::MemoryBlock ("<html><body>not a picture</body></html>", 39));
    writeCatalogueFile ("media/broken/empty.png", {});

    // Several copy steps' worth of bytes that aren't all alike.
    juce::Random random (42);
    for (int i = 0; i < 700 * 1024; ++i)
    {
        auto b = (char) random.nextInt (256);
        archiveData.append (&b, 1);
    }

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
