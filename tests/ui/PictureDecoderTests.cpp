/*
 * Checks a decoder that turns PNG and JPEG bytes into a juce::Image or refuses them with an error
 * text. Input comes from two sources: JUCE's own writers, through encode(), and handMadePng(),
 * which builds a PNG chunk by chunk so that the declared size and the amount of image data can
 * disagree while the checksums stay right. The tests go from whole pictures to damaged ones, and
 * then to files that must be turned down for their declared size or format.
 */
#include <gtest/gtest.h>

#include "ui/PictureDecoder.h"
#include "support/TestEnvironment.h"

#include <zlib.h>

using juce::MemoryBlock;

namespace
{
    MemoryBlock encode (juce::ImageFileFormat& format, const juce::Image& image)
    {
        juce::MemoryOutputStream out;
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which doesn't
        // compile in a function that returns one.
        EXPECT_TRUE (format.writeImageToStream (image, out));
        return out.getMemoryBlock();
    }

    /** A picture with some structure, so that its compressed data isn't trivial. */
    juce::Image makeTestImage (int width, int height, bool alpha)
    {
        juce::Image image (alpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white.withAlpha (alpha ? 0.5f : 1.0f));
        g.setColour (juce::Colours::red);
        g.fillEllipse (2.0f, 2.0f, (float) width - 4.0f, (float) height - 4.0f);
        g.setColour (juce::Colours::blue);
        g.drawLine (0.0f, 0.0f, (float) width, (float) height, 3.0f);
        return image;
    }

    MemoryBlock cut (const MemoryBlock& data, double fraction)
    {
        return MemoryBlock (data.getData(), (size_t) ((double) data.getSize() * fraction));
    }

    // Writes one PNG chunk: length, type, data, checksum. The length counts the data alone, but
    // the CRC covers the type and the data, so those two are joined in body first.
    void appendChunk (juce::MemoryOutputStream& out, const char* type, const void* data, size_t size)
    {
        out.writeIntBigEndian ((int) size);
        juce::MemoryBlock body (type, 4);
        body.append (data, size);
        out.write (body.getData(), body.getSize());
        out.writeIntBigEndian ((int) crc32 (0, static_cast<const Bytef*> (body.getData()), (uInt) body.getSize()));
    }

    /** A PNG built by hand: 8-bit RGB, the given size, with rows rows of image data in its
        (correctly checksummed) IDAT chunk. */
    MemoryBlock handMadePng (juce::uint32 width, juce::uint32 height, juce::uint32 rows)
    {
        juce::MemoryOutputStream out;
        const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        out.write (signature, sizeof (signature));

        // Zeroed because the last three bytes (compression, filter and interlace method) are never
        // set below and must be 0.
        juce::uint8 header[13] = {};
        header[0] = (juce::uint8) (width >> 24);  header[1] = (juce::uint8) (width >> 16);
        header[2] = (juce::uint8) (width >> 8);   header[3] = (juce::uint8) width;
        header[4] = (juce::uint8) (height >> 24); header[5] = (juce::uint8) (height >> 16);
        header[6] = (juce::uint8) (height >> 8);  header[7] = (juce::uint8) height;
        header[8] = 8;      // bit depth
        header[9] = 2;      // RGB
        appendChunk (out, "IHDR", header, sizeof (header));

        std::vector<Bytef> raw;

        // Each row is a filter byte and three bytes per pixel, so a 4-pixel row takes 1 + 4 * 3 =
        // 13 bytes. With rows = 0 nothing is added, and IDAT holds an empty but valid zlib stream.
        for (juce::uint32 y = 0; y < rows; ++y)
        {
            raw.push_back (0);  // filter: none

            for (juce::uint32 x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    raw.push_back ((Bytef) (x * 40 + y * 20 + (juce::uint32) c));
        }

        // Goes into compress() as the buffer's capacity and comes out as the bytes really written;
        // the chunk below must use it and not packed.size().
        uLongf packedSize = compressBound ((uLong) raw.size());
        std::vector<Bytef> packed (packedSize);
        EXPECT_EQ (compress (packed.data(), &packedSize, raw.data(), (uLong) raw.size()), Z_OK);
        appendChunk (out, "IDAT", packed.data(), packedSize);
        appendChunk (out, "IEND", nullptr, 0);
        return out.getMemoryBlock();
    }
}

TEST (PictureDecoder, WholePicturesDecodeAsJuceWroteThem)
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (1.0f);

    for (bool alpha : { false, true })
    {
        auto original = makeTestImage (40, 30, alpha);
        // Both temporaries live until the end of this statement, so the pointer stays valid during
        // the call. The size comes from a second encoding, which has to be as long as the first.
        auto decoded = PictureDecoder::decode (encode (png, original).getData(), encode (png, original).getSize());
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getBounds(), original.getBounds());
        EXPECT_EQ (decoded.hasAlphaChannel(), alpha);

        // (JUCE's reader rounds premultiplied channels a little differently)
        for (auto point : { juce::Point<int> (0, 0), juce::Point<int> (20, 15), juce::Point<int> (39, 29), juce::Point<int> (30, 5) })
        {
            auto a = decoded.getPixelAt (point.x, point.y), b = original.getPixelAt (point.x, point.y);

            for (auto [x, y] : { std::pair<int, int> (a.getAlpha(), b.getAlpha()), std::pair<int, int> (a.getRed(), b.getRed()),
                                 std::pair<int, int> (a.getGreen(), b.getGreen()), std::pair<int, int> (a.getBlue(), b.getBlue()) })
                EXPECT_NEAR (x, y, 2) << alpha << " at " << point.toString();
        }
    }

    auto original = makeTestImage (40, 30, false);
    auto bytes = encode (jpeg, original);
    auto decoded = PictureDecoder::decode (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getBounds(), original.getBounds());
    // JPEG is lossy even at full quality, hence the wide tolerance. The point is inside the red
    // ellipse and well clear of the blue line, where colours would bleed.
    EXPECT_NEAR (decoded.getPixelAt (28, 10).getRed(), original.getPixelAt (28, 10).getRed(), 24);

    // the 4 x 4 picture built without JUCE decodes whole
    auto small = handMadePng (4, 4, 4);
    auto image = PictureDecoder::decode (small.getData(), small.getSize());
    ASSERT_TRUE (image.isValid());
    // Follows the formula in handMadePng() for x = 3, y = 2 and the green channel c = 1: 120 + 40
    // + 1 = 161, below 256, so nothing wraps.
    EXPECT_EQ (image.getPixelAt (3, 2).getGreen(), 3 * 40 + 2 * 20 + 1);
}

TEST (PictureDecoder, DamagedPicturesAreRefusedWithoutACrash)
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    auto picture = makeTestImage (64, 48, true);
    const MemoryBlock files[] = { encode (png, picture), encode (jpeg, picture) };

    for (auto& file : files)
    {
        // Cuts from inside the first bytes to just before the end: at 0.99 a 1000-byte file loses
        // only its last 10 bytes, and must still be refused rather than returned partly filled.
        for (double fraction : { 0.05, 0.2, 0.5, 0.8, 0.99 })
        {
            auto part = cut (file, fraction);
            juce::String error;
            EXPECT_FALSE (PictureDecoder::decode (part.getData(), part.getSize(), &error).isValid()) << fraction;
            EXPECT_TRUE (error.contains ("refused")) << error;
        }
    }

    // Every single byte of a small PNG flipped: refused or decoded, never a crash.
    auto small = handMadePng (4, 4, 4);

    for (size_t i = 0; i < small.getSize(); ++i)
    {
        // A fresh copy each time, so exactly one byte differs from the good file. XOR with 0xff
        // inverts all its bits, so the byte is sure to change.
        auto damaged = small;
        damaged[i] = (char) (damaged[i] ^ 0xff);
        juce::String error;
        auto image = PictureDecoder::decode (damaged.getData(), damaged.getSize(), &error);
        // Exactly one of the two must hold: a picture without an error text, or an error text
        // without a picture.
        EXPECT_TRUE (image.isValid() != error.isNotEmpty()) << i;
    }

    // A well-formed file with one row of its data missing.
    auto shortOfARow = handMadePng (4, 4, 3);
    // The checksums are right and the zlib stream is complete, but it unpacks to 3 * 13 = 39 bytes
    // where the header calls for 52.
    EXPECT_FALSE (PictureDecoder::decode (shortOfARow.getData(), shortOfARow.getSize()).isValid());
}

TEST (PictureDecoder, SizeAndFormatAreCheckedBeforeAnythingIsAllocated)
{
    struct Case { const char* name; MemoryBlock data; const char* error; };

    // The PNGs carry no rows, so the files stay tiny whatever size they declare. 100000 x 1 has
    // few pixels and can fail only on its width; 60000 * 60000 = 3.6 billion doesn't fit a signed
    // 32-bit int. The GIF's length is given because its data contains zero bytes.
    const Case cases[] = {
        { "wider than the bound",  handMadePng (100000, 1, 0),    "too large" },
        { "huge both ways",        handMadePng (60000, 60000, 0), "too large" },
        { "too many pixels",       handMadePng (8192, 8192, 0),   "too large" },
        { "GIF",                   MemoryBlock ("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14), "not a PNG or JPEG" },
        { "text",                  MemoryBlock ("<html>", 6),    "not a PNG or JPEG" },
        { "nothing",               MemoryBlock(),                "no picture data" } };

    for (auto& c : cases)
    {
        juce::String error;
        EXPECT_FALSE (PictureDecoder::decode (c.data.getData(), c.data.getSize(), &error).isValid()) << c.name;
        EXPECT_TRUE (error.contains (c.error)) << c.name << ": " << error;
    }

    // The declared size of a damaged file is still known, within the bounds.
    auto folder = TestEnvironment::makeTempFolder ("pictures");
    auto file = folder.getChildFile ("cut.png");
    auto whole = handMadePng (32, 20, 20);
    // 40 bytes keep the signature (8) and the whole IHDR chunk (4 + 4 + 13 + 4 = 25), then end 7
    // bytes into IDAT. The size can be read, the picture can't.
    ASSERT_TRUE (file.replaceWithData (whole.getData(), 40));
    EXPECT_FALSE (PictureDecoder::decodeFile (file).isValid());
    EXPECT_EQ (PictureDecoder::readDeclaredSize (file), juce::Rectangle<int> (32, 20));

    auto huge = handMadePng (100000, 1, 0);
    ASSERT_TRUE (file.replaceWithData (huge.getData(), huge.getSize()));
    // A size outside the bounds is reported as empty, so a caller can't lay out space for a
    // picture that decode() would refuse.
    EXPECT_TRUE (PictureDecoder::readDeclaredSize (file).isEmpty());
    EXPECT_FALSE (PictureDecoder::decodeFile (folder.getChildFile ("missing.png")).isValid());
}
