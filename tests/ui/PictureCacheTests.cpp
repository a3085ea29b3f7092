/*
 * Checks that complete picture files are told from cut ones without decoding, and that the cache
 * decodes on demand, follows changes on disk and stays within a byte budget. The pictures are
 * encoded in memory, cut or altered there and then written to a temporary folder. The cache's
 * decode counter shows whether an answer was kept from before or needed new work.
 */
#include <gtest/gtest.h>

#include "ui/PictureCache.h"
#include "ui/PictureDecoder.h"
#include "support/TestEnvironment.h"

namespace
{
    // The rvalue reference lets callers pass a temporary format object, although writing an image
    // isn't a const operation.
    juce::MemoryBlock encode (juce::ImageFileFormat&& format, int width, int height)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::darkred);
        g.fillEllipse (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f);

        juce::MemoryOutputStream out;
        // EXPECT is used because ASSERT returns without a value and so can't stand in a function
        // that returns one.
        EXPECT_TRUE (format.writeImageToStream (image, out));
        return out.getMemoryBlock();
    }

    juce::MemoryBlock part (const juce::MemoryBlock& data, size_t size)
    {
        // A size beyond the end gives the whole data.
        return juce::MemoryBlock (data.getData(), juce::jmin (size, data.getSize()));
    }

    juce::MemoryBlock flipped (juce::MemoryBlock data, size_t fromEnd)
    {
        // fromEnd counts from 1 for the last byte; 0 would point past the end. The XOR with a
        // non-zero value is certain to change the byte, and the by-value parameter leaves the
        // caller's picture intact.
        data[data.getSize() - fromEnd] = (char) (data[data.getSize() - fromEnd] ^ 0x55);
        return data;
    }

    struct PictureFiles  : public ::testing::Test
    {
        // GoogleTest builds a new fixture for each test, so each one starts with its own folder
        // and freshly encoded pictures.
        juce::File folder = TestEnvironment::makeTempFolder ("picture-cache");
        juce::MemoryBlock png = encode (juce::PNGImageFormat(), 60, 40);
        juce::MemoryBlock jpeg = encode (juce::JPEGImageFormat(), 33, 21);

        juce::File write (const juce::String& name, const juce::MemoryBlock& data)
        {
            auto file = folder.getChildFile (name);
            EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
            return file;
        }
    };
}

//==============================================================================
TEST_F (PictureFiles, TheShapeTellsWholePicturesFromCutOnesWithoutDecoding)
{
    struct Case { const char* name; juce::MemoryBlock data; juce::Rectangle<int> shape; };
    // An empty shape means the file isn't whole. The 33 bytes of header-only.png are the PNG
    // signature of 8 and the header chunk of 25, so the size is readable there but the picture
    // data is missing. cut.jpg lacks just the two bytes of the end marker.
    const Case cases[] = {
        { "whole.png",       png,                                 { 60, 40 } },
        { "cut-end.png",     part (png, png.getSize() - 1),       {} },
        { "cut-half.png",    part (png, png.getSize() / 2),       {} },
        { "header-only.png", part (png, 33),                      {} },
        { "whole.jpg",       jpeg,                                { 33, 21 } },
        { "cut.jpg",         part (jpeg, jpeg.getSize() - 2),     {} },
        { "cut-head.jpg",    part (jpeg, 20),                     {} },
        { "text.png",        juce::MemoryBlock ("<html>404</html>", 16), {} },
        { "empty.png",       {},                                  {} },
        // damaged inside: the shape can't tell, the decoding does (see below)
        { "flipped.png",     flipped (png, 30),                   { 60, 40 } },
    };

    for (auto& c : cases)
        EXPECT_EQ (PictureDecoder::readWholeShape (write (c.name, c.data)), c.shape) << c.name;

    EXPECT_TRUE (PictureDecoder::readWholeShape (folder.getChildFile ("missing.png")).isEmpty());
}

TEST_F (PictureFiles, EachPictureIsDecodedOnceWhenFirstAskedForAndAgainOnlyWhenItChanges)
{
    PictureCache cache;
    auto file = write ("thumb.png", png);

    EXPECT_EQ (cache.getShape (file), juce::Rectangle<int> (60, 40));
    // The count must be read before the first getImage(), which is what raises it to 1.
    EXPECT_EQ (cache.getNumDecodes(), 0) << "laying out decodes nothing";

    auto first = cache.getImage (file);
    auto second = cache.getImage (file);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (60, 40));
    EXPECT_EQ (cache.getNumDecodes(), 1);
    // Equal pixel data pointers mean that the second call returned the same decoded picture, not
    // an equal copy.
    EXPECT_TRUE (first.getPixelData() == second.getPixelData()) << "every strip shares one copy";

    // fetched again under the same name, with another size
    auto bigger = encode (juce::PNGImageFormat(), 80, 50);
    // The different size shows that both the shape and the image below come from the new file and
    // not from what the cache held for that path.
    ASSERT_TRUE (file.replaceWithData (bigger.getData(), bigger.getSize()));
    EXPECT_EQ (cache.getShape (file), juce::Rectangle<int> (80, 50));
    EXPECT_EQ (cache.getImage (file).getBounds(), juce::Rectangle<int> (80, 50));
    EXPECT_EQ (cache.getNumDecodes(), 2);

    // gone: nothing to show, and no decoding tried
    ASSERT_TRUE (file.deleteFile());
    EXPECT_FALSE (cache.getImage (file).isValid());
    EXPECT_EQ (cache.getNumDecodes(), 2);
}

TEST_F (PictureFiles, APictureDamagedInsideIsDeletedOnceSoItIsFetchedAgain)
{
    PictureCache cache;
    juce::StringArray reports;
    cache.onDamaged = [&] (const juce::File& f, const juce::String& why) { reports.add (f.getFileName() + ": " + why); };

    // A PNG ends with a 12-byte end chunk, preceded by the data chunk's 4-byte checksum. Byte 30
    // from the end therefore lies in the compressed data: the shape still reads as whole and the
    // damage shows up in decoding.
    auto file = write ("flipped.png", flipped (png, 30));
    EXPECT_FALSE (cache.getImage (file).isValid());
    // The first call has deleted the file, so the second finds none and must not report again.
    EXPECT_FALSE (cache.getImage (file).isValid());
    EXPECT_FALSE (file.exists());
    ASSERT_EQ (reports.size(), 1) << reports.joinIntoString ("\n");
    EXPECT_TRUE (reports[0].startsWith ("flipped.png: "));

    // a cut file is never decoded at all, nor deleted by the cache
    auto cut = write ("cut.png", part (png, png.getSize() / 2));
    EXPECT_FALSE (cache.getImage (cut).isValid());
    EXPECT_TRUE (cut.existsAsFile());
    // The single decode is the one tried on flipped.png; the cut file added none.
    EXPECT_EQ (cache.getNumDecodes(), 1);
}

TEST_F (PictureFiles, DecodedPicturesStayWithinTheBudgetOldestDroppedFirst)
{
    // Three bytes for each RGB pixel make 7200 bytes a picture, so the budget of 14400 holds
    // exactly two.
    const size_t onePicture = 60 * 40 * 3;
    PictureCache cache (2 * onePicture);
    juce::Array<juce::File> files;

    for (int i = 0; i < 5; ++i)
        files.add (write ("p" + juce::String (i) + ".png", png));

    for (auto& f : files)
        EXPECT_TRUE (cache.getImage (f).isValid());

    // All five together would take 36000 bytes, so three must have been dropped by now.
    EXPECT_LE (cache.getDecodedBytes(), 2 * onePicture);
    EXPECT_EQ (cache.getNumDecodes(), 5);

    // the last two are kept; the first was dropped and is decoded again
    cache.getImage (files[4]);
    // Asking for the two newest in reverse order decodes nothing, which shows that both are still
    // held.
    cache.getImage (files[3]);
    EXPECT_EQ (cache.getNumDecodes(), 5);
    cache.getImage (files[0]);
    EXPECT_EQ (cache.getNumDecodes(), 6);

    // one picture larger than the whole budget is still shown
    PictureCache tiny (10);
    // A budget of 10 bytes can't hold even one picture, yet the caller must still get its image.
    EXPECT_TRUE (tiny.getImage (files[0]).isValid());
}
