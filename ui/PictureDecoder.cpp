/*
 * Decodes PNG and JPEG data into images, and reads a picture's size from its header and end
 * without decoding. decodeFile loads a file for decode, which chooses the format by the first
 * bytes; decodePng or decodeJpeg then has its library fill a job's Pixels, and toImage converts
 * them. Library errors jump back into runPng or runJpeg, so whatever must survive an error lives
 * in a job owned by their caller. Decoding and size reading share dimensionsFit and so accept the
 * same dimensions.
 */
#include "PictureDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

using juce::String;
using juce::uint8;

namespace
{
    /** Progressive JPEGs need a handful of scans; thousands of them only cost decoding time. */
    constexpr int maxJpegScans = 100;

    // The sides are checked before they are multiplied, so the 64-bit product is formed from
    // values no larger than maxSide.
    bool dimensionsFit (juce::int64 width, juce::int64 height)
    {
        return width > 0 && height > 0 && width <= PictureDecoder::maxSide && height <= PictureDecoder::maxSide
                && width * height <= PictureDecoder::maxPixels;
    }

    /** The decoded rows: 8-bit RGBA or RGB, top to bottom. */
    struct Pixels
    {
        std::vector<uint8> bytes;
        juce::uint32 width = 0, height = 0;
        int channels = 0;
        // A fixed array, so that error handlers can fill it without allocating just before a jump.
        // It holds at least JMSG_LENGTH_MAX characters, the size libjpeg's format_message expects.
        char message[JMSG_LENGTH_MAX > 256 ? JMSG_LENGTH_MAX : 256] {};

        void setMessage (const char* text)
        {
            // Copies at most one character less than the array holds; the last byte keeps its
            // initial zero and ends a shortened text.
            std::strncpy (message, text != nullptr ? text : "", sizeof (message) - 1);
        }

        /** (No object with a destructor here: the callers' frames may be left by a jump.) */
        bool refuseSize (juce::int64 w, juce::int64 h)
        {
            std::snprintf (message, sizeof (message), "picture too large or empty (%lld x %lld pixels)", (long long) w, (long long) h);
            return false;
        }

        juce::Image toImage() const
        {
            const bool alpha = channels == 4;
            // The image is not cleared first, because the loops below write each of its pixels.
            juce::Image image (alpha ? juce::Image::ARGB : juce::Image::RGB, (int) width, (int) height, false);
            juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);

            for (juce::uint32 y = 0; y < height; ++y)
            {
                // Rows are packed without padding: at a width of 216 with 3 channels, row 2 starts
                // at byte 1296. The target advances by the image's own pixel stride, which need
                // not equal the channel count.
                auto* source = bytes.data() + (size_t) y * width * (size_t) channels;
                auto* target = out.getLinePointer ((int) y);

                for (juce::uint32 x = 0; x < width; ++x, source += channels, target += out.pixelStride)
                {
                    if (alpha)
                    {
                        juce::PixelARGB pixel (source[3], source[0], source[1], source[2]);
                        // JUCE's ARGB pixels hold colours already multiplied by alpha, while PNG
                        // stores them unmultiplied. Without this step, half-transparent pixels
                        // would be drawn too bright.
                        pixel.premultiply();
                        *reinterpret_cast<juce::PixelARGB*> (target) = pixel;
                    }
                    else
                    {
                        reinterpret_cast<juce::PixelRGB*> (target)->setARGB (255, source[0], source[1], source[2]);
                    }
                }
            }

            return image;
        }
    };

    //==============================================================================
    struct PngJob
    {
        const uint8* data = nullptr;
        // position never exceeds size; pngRead relies on that when it subtracts the two.
        size_t size = 0, position = 0;
        png_structp png = nullptr;
        png_infop info = nullptr;
        // Pointers into pixels.bytes, valid only as long as that vector is not resized again.
        std::vector<png_bytep> rows;
        Pixels pixels;
    };

    // libpng's error handler may not return: it jumps back into runPng's frame.
    [[noreturn]] void pngError (png_structp png, png_const_charp message)
    {
        // The text is copied before the jump, as libpng may have built it in a stack frame that
        // the jump discards.
        static_cast<PngJob*> (png_get_error_ptr (png))->pixels.setMessage (message);
        png_longjmp (png, 1);
    }

    // Warnings don't refuse a PNG; an empty handler also keeps libpng from printing them.
    void pngWarning (png_structp, png_const_charp) {}

    void pngRead (png_structp png, png_bytep target, size_t length)
    {
        auto* job = static_cast<PngJob*> (png_get_io_ptr (png));

        // Compares with what is left rather than adding to position, which could overflow. With
        // 100 bytes and position 90, a request for 12 fails; png_error doesn't return, so nothing
        // is copied.
        if (length > job->size - job->position)
            png_error (png, "picture cut short");

        std::memcpy (target, job->data + job->position, length);
        job->position += length;
    }

    /** Decodes into job->pixels. Everything that must outlive an error lives in the job, which
        this frame only points to, and no local here has a destructor, so libpng's jump back to
        this frame leaves nothing behind. */
    bool runPng (PngJob* job)
    {
        // Returns zero when first called and non-zero when pngError jumps here, so a failure at
        // any later step ends in this return.
        if (setjmp (png_jmpbuf (job->png)))
            return false;

        png_set_read_fn (job->png, job, pngRead);
        png_read_info (job->png, job->info);

        png_uint_32 width = 0, height = 0;
        int depth = 0, colourType = 0;
        png_get_IHDR (job->png, job->info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);

        // Checked before the buffers are sized, so that a header alone can't demand a huge
        // allocation.
        if (! dimensionsFit (width, height))
            return job->pixels.refuseSize (width, height);

        // A tRNS chunk adds transparency to a palette, grey or RGB picture whose colour type has
        // no alpha bit.
        const bool transparency = png_get_valid (job->png, job->info, PNG_INFO_tRNS) != 0;
        const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;

        // This and the following requests bring each colour type to 8-bit RGB or RGBA. A 4-bit
        // grey picture without tRNS is widened to 8 bits and then spread over three channels; a
        // palette picture with tRNS ends up with four.
        if (colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb (job->png);

        if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8)
            png_set_expand_gray_1_2_4_to_8 (job->png);

        if (transparency)
            png_set_tRNS_to_alpha (job->png);

        if (depth == 16)
            png_set_strip_16 (job->png);

        // Palette types carry the colour bit too, so this applies to grey pictures with or without
        // alpha.
        if ((colourType & PNG_COLOR_MASK_COLOR) == 0)
            png_set_gray_to_rgb (job->png);

        png_set_interlace_handling (job->png);
        // Makes libpng work out the row size after the requested conversions; before this call it
        // would still describe the file's own layout.
        png_read_update_info (job->png, job->info);

        const int channels = alpha ? 4 : 3;

        // libpng writes whole rows of its own size, so a difference from the buffer's rows would
        // write past them. An RGBA row of 216 pixels must be 864 bytes.
        if (png_get_rowbytes (job->png, job->info) != (size_t) width * (size_t) channels)
        {
            job->pixels.setMessage ("unexpected row layout");
            return false;
        }

        job->pixels.width = width;
        job->pixels.height = height;
        job->pixels.channels = channels;
        // Sized before the row pointers are taken, since a resize may move the storage.
        job->pixels.bytes.resize ((size_t) width * height * (size_t) channels);
        job->rows.resize (height);

        for (png_uint_32 y = 0; y < height; ++y)
            job->rows[y] = job->pixels.bytes.data() + (size_t) y * width * (size_t) channels;

        png_read_image (job->png, job->rows.data());
        // Reads on to the end chunk, so a file that breaks off after its pixels is refused as
        // well.
        png_read_end (job->png, nullptr);
        return true;
    }

    juce::Image decodePng (const uint8* data, size_t size, String& error)
    {
        PngJob job;
        job.data = data;
        job.size = size;
        // The job goes in as the error pointer, which is how pngError finds the place for its
        // message.
        job.png = png_create_read_struct (PNG_LIBPNG_VER_STRING, &job, pngError, pngWarning);

        if (job.png != nullptr)
            job.info = png_create_info_struct (job.png);

        if (job.png == nullptr || job.info == nullptr)
        {
            // Covers both failures: libpng returns at once for a null read struct, and otherwise
            // frees the one that was made.
            png_destroy_read_struct (&job.png, &job.info, nullptr);
            error = "PNG decoder could not be created";
            return {};
        }

        const bool decoded = runPng (&job);
        // Runs after success and failure alike. The pixels belong to the job, so they outlast
        // libpng's structures.
        png_destroy_read_struct (&job.png, &job.info, nullptr);

        if (! decoded)
        {
            error = "PNG picture refused: " + String::fromUTF8 (job.pixels.message);
            return {};
        }

        return job.pixels.toImage();
    }

    //==============================================================================
    struct JpegJob
    {
        jpeg_decompress_struct info {};
        jpeg_error_mgr errors {};
        jpeg_progress_mgr progress {};
        // libjpeg keeps no jump buffer of its own, so the job carries one for the handlers to
        // reach through client_data.
        std::jmp_buf jump {};
        const uint8* data = nullptr;
        size_t size = 0;
        Pixels pixels;
    };

    // libjpeg's error handler may not return: it jumps back into runJpeg's frame.
    [[noreturn]] void jpegError (j_common_ptr common)
    {
        auto* job = static_cast<JpegJob*> (common->client_data);
        (*common->err->format_message) (common, job->pixels.message);
        std::longjmp (job->jump, 1);
    }

    // Warnings mean damaged data (a file cut short, a bad code): the picture is refused.
    void jpegMessage (j_common_ptr common, int level)
    {
        // libjpeg passes -1 for warnings and zero or more for trace messages, which are dropped
        // here without output.
        if (level < 0)
            jpegError (common);
    }

    void jpegProgress (j_common_ptr common)
    {
        // The handler receives the part common to compressing and decompressing, so the kind is
        // checked before the cast. Scan 101 ends the decoding.
        if (common->is_decompressor && reinterpret_cast<j_decompress_ptr> (common)->input_scan_number > maxJpegScans)
        {
            auto* job = static_cast<JpegJob*> (common->client_data);
            job->pixels.setMessage ("too many scans");
            std::longjmp (job->jump, 1);
        }
    }

    /** As runPng: the job holds all state, and libjpeg's errors jump back to this frame. */
    bool runJpeg (JpegJob* job)
    {
        // Set before jpeg_create_decompress, which can already report an error.
        if (setjmp (job->jump))
            return false;

        job->info.err = jpeg_std_error (&job->errors);
        job->errors.error_exit = jpegError;
        job->errors.emit_message = jpegMessage;
        // Creating the decompressor clears the structure except for the error manager and
        // client_data. Those two are therefore set before it and the progress monitor after it.
        job->info.client_data = job;
        jpeg_create_decompress (&job->info);

        job->progress.progress_monitor = jpegProgress;
        job->info.progress = &job->progress;

        // When the data runs out, libjpeg's memory source gives a warning and supplies an end
        // marker; jpegMessage turns that warning into a refusal.
        jpeg_mem_src (&job->info, job->data, (unsigned long) job->size);
        jpeg_read_header (&job->info, TRUE);

        if (! dimensionsFit (job->info.image_width, job->info.image_height))
            return job->pixels.refuseSize (job->info.image_width, job->info.image_height);

        // Must stand between reading the header, which sets a default, and starting. Grey pictures
        // come out as RGB too; a colour space libjpeg can't convert to RGB ends in jpegError.
        job->info.out_color_space = JCS_RGB;
        jpeg_start_decompress (&job->info);

        // The buffer is sized for three bytes per pixel at the declared dimensions, so any other
        // output would not fit it.
        if (job->info.output_components != 3 || job->info.output_width != job->info.image_width
             || job->info.output_height != job->info.image_height)
        {
            job->pixels.setMessage ("unexpected output layout");
            return false;
        }

        const auto width = job->info.output_width, height = job->info.output_height;
        job->pixels.width = width;
        job->pixels.height = height;
        job->pixels.channels = 3;
        job->pixels.bytes.resize ((size_t) width * height * 3);

        while (job->info.output_scanline < height)
        {
            JSAMPROW row = job->pixels.bytes.data() + (size_t) job->info.output_scanline * width * 3;

            if (jpeg_read_scanlines (&job->info, &row, 1) != 1)
            {
                job->pixels.setMessage ("picture cut short");
                return false;
            }
        }

        jpeg_finish_decompress (&job->info);
        return true;
    }

    juce::Image decodeJpeg (const uint8* data, size_t size, String& error)
    {
        // The job belongs to this frame, below which the jumps end, so it is destroyed normally
        // after an error.
        auto job = std::make_unique<JpegJob>();
        job->data = data;
        job->size = size;

        const bool decoded = runJpeg (job.get());
        jpeg_destroy_decompress (&job->info);   // (harmless when it was never created)

        if (! decoded)
        {
            error = "JPEG picture refused: " + String::fromUTF8 (job->pixels.message);
            return {};
        }

        return job->pixels.toImage();
    }
}

juce::Image PictureDecoder::decode (const void* data, size_t size, String* error)
{
    String why;
    juce::Image image;
    auto* bytes = static_cast<const uint8*> (data);
    static const uint8 pngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    // Null and empty data are ruled out before any byte is read, and each signature test checks
    // the size first. Five bytes that begin like a PNG therefore end as "not a PNG or JPEG
    // picture".
    if (data == nullptr || size == 0)
        why = "no picture data";
    else if ((juce::int64) size > maxBytes)
        why = "picture file too large (" + String ((juce::int64) size) + " bytes)";
    else if (size >= sizeof (pngSignature) && std::memcmp (bytes, pngSignature, sizeof (pngSignature)) == 0)
        image = decodePng (bytes, size, why);
    else if (size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
        image = decodeJpeg (bytes, size, why);
    else
        why = "not a PNG or JPEG picture";

    // Written after success too, so that the caller's text doesn't keep an older error.
    if (error != nullptr)
        *error = why;

    return image;
}

namespace
{
    /** The size in the first 24 bytes of a PNG file (signature and IHDR chunk). */
    juce::Rectangle<int> pngHeaderSize (const uint8* header)
    {
        static const uint8 start[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R' };

        // Reads 24 bytes without a length of its own; callers must supply that many.
        if (std::memcmp (header, start, sizeof (start)) != 0)
            return {};

        // Widened from unsigned 32 bits, so a value above the int range stays positive and is
        // refused by dimensionsFit instead of turning negative. The bytes 0, 0, 0, 216 give a
        // width of 216.
        auto width = (juce::int64) juce::ByteOrder::bigEndianInt (header + 16);
        auto height = (juce::int64) juce::ByteOrder::bigEndianInt (header + 20);
        return dimensionsFit (width, height) ? juce::Rectangle<int> ((int) width, (int) height) : juce::Rectangle<int>();
    }

    /** The frame size in a JPEG's start-of-frame segment, found by walking the segments of its
        head (at most headBytes are looked at). */
    juce::Rectangle<int> jpegFrameSize (const uint8* head, size_t headBytes)
    {
        // Starts behind the two-byte start marker, which shapeOf has checked.
        size_t position = 2;

        while (position + 4 <= headBytes)
        {
            if (head[position] != 0xff)
                return {};

            auto marker = head[position + 1];

            if (marker == 0xff)                         // fill byte
            {
                ++position;
                continue;
            }

            // The length counts its own two bytes but not the marker, so less than 2 is invalid
            // and the next segment is at 2 + length. A length of 16 at position 2 leads to
            // position 20.
            auto length = (size_t) ((head[position + 2] << 8) | head[position + 3]);

            if (length < 2)
                return {};

            // The three excluded markers lie within the range but don't start a frame.
            const bool startOfFrame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;

            if (startOfFrame)
            {
                // The size fields end at position + 8, and a length of 7 covers the length itself,
                // one precision byte and both sizes.
                if (position + 9 > headBytes || length < 7)
                    return {};

                // JPEG stores the height before the width.
                auto height = (juce::int64) ((head[position + 5] << 8) | head[position + 6]);
                auto width = (juce::int64) ((head[position + 7] << 8) | head[position + 8]);
                return dimensionsFit (width, height) ? juce::Rectangle<int> ((int) width, (int) height) : juce::Rectangle<int>();
            }

            if (marker == 0xd9 || marker == 0xda)       // end, or scan data before any frame
                return {};

            // May pass the end of the head; the loop then stops and the shape is empty.
            position += 2 + length;
        }

        return {};
    }
}

namespace
{
    /** The shape from a picture's first bytes (head) and its last twelve (tail). */
    juce::Rectangle<int> shapeOf (const uint8* head, size_t headSize, const uint8* tail)
    {
        static const uint8 pngEnd[] = { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82 };

        if (headSize < 24)
            return {};

        // A PNG ends with an empty IEND chunk whose bytes don't vary, so comparing the tail shows
        // a file that was cut short.
        if (head[0] == 0x89)
            return std::memcmp (tail, pngEnd, sizeof (pngEnd)) == 0 ? pngHeaderSize (head) : juce::Rectangle<int>();

        // The end marker must be the very last two bytes; a JPEG with anything after it gets an
        // empty shape.
        if (head[0] == 0xff && head[1] == 0xd8 && tail[10] == 0xff && tail[11] == 0xd9)
            return jpegFrameSize (head, headSize);

        return {};
    }

    // JPEG keeps its frame size after the application segments (EXIF, ICC profiles), which
    // stay well inside the first 64 KiB of the thumbnails and galleries seen.
    constexpr size_t headLimit = 64 * 1024;
}

juce::Rectangle<int> PictureDecoder::readWholeShape (const juce::File& file)
{
    juce::FileInputStream in (file);
    auto length = in.openedOk() ? in.getTotalLength() : 0;

    // A file that didn't open has length 0 and leaves here. The minimum of 24 covers both the PNG
    // header and the tail.
    if (length < 24 || length > maxBytes)
        return {};

    uint8 tail[12] {};

    if (! in.setPosition (length - (juce::int64) sizeof (tail)) || in.read (tail, (int) sizeof (tail)) != (int) sizeof (tail)
         || ! in.setPosition (0))
        return {};

    // A file of up to 64 KiB is read whole, so its head and tail overlap.
    std::vector<uint8> head ((size_t) juce::jmin ((juce::int64) headLimit, length));

    if (in.read (head.data(), (int) head.size()) != (int) head.size())
        return {};

    return shapeOf (head.data(), head.size(), tail);
}

juce::Rectangle<int> PictureDecoder::readWholeShape (const void* data, size_t size)
{
    if (data == nullptr || size < 24 || (juce::int64) size > maxBytes)
        return {};

    auto* bytes = static_cast<const uint8*> (data);
    return shapeOf (bytes, juce::jmin (size, headLimit), bytes + size - 12);
}

// Looks at the PNG header alone, so a file cut short later still gives its size and a JPEG gives
// an empty one.
juce::Rectangle<int> PictureDecoder::readDeclaredSize (const juce::File& file)
{
    uint8 header[24] {};
    juce::FileInputStream in (file);

    if (! in.openedOk() || in.read (header, (int) sizeof (header)) != (int) sizeof (header))
        return {};

    return pngHeaderSize (header);
}

juce::Image PictureDecoder::decodeFile (const juce::File& file, String* error)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
    {
        if (error != nullptr)
            *error = "picture file can't be read: " + file.getFullPathName();

        return {};
    }

    // The size is checked while reading, in case the file grows meanwhile.
    juce::MemoryBlock data;

    // Asking for one byte more than allowed tells a file of exactly maxBytes, which passes, from a
    // longer one.
    if (in.getTotalLength() > maxBytes || in.readIntoMemoryBlock (data, (juce::pointer_sized_int) maxBytes + 1) > (size_t) maxBytes)
    {
        if (error != nullptr)
            *error = "picture file too large: " + file.getFullPathName();

        return {};
    }

    // A file of no bytes goes through as well and comes back with "no picture data".
    return decode (data.getData(), data.getSize(), error);
}
