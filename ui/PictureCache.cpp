/*
 * Keeps decoded pictures by file path and drops those used longest ago when their bytes exceed a
 * budget. Both public queries pass through lookUp, which resets an entry when the file's length or
 * time has changed, so shape and pixels belong to the same state of the file. decodedBytes must
 * match the sum of the entries' bytes, so pixels are released through forgetImage or clear.
 */
#include "PictureCache.h"
#include "PictureDecoder.h"

#include <sys/stat.h>

PictureCache::PictureCache (size_t byteBudget) : budget (byteBudget) {}
PictureCache::~PictureCache() = default;

PictureCache::Entry& PictureCache::lookUp (const juce::File& file)
{
    // One stat tells whether the file is the one seen before (a picture fetched again replaces it).
    struct stat info {};
    // A length of -1 stands for a missing file or one that isn't a regular file, and equals a new
    // entry's default.
    juce::int64 length = -1, modified = 0;

    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
    {
        length = (juce::int64) info.st_size;
        modified = (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    }

    auto& entry = entries[file.getFullPathName().toStdString()];

    if (entry.length != length || entry.modified != modified)
    {
        // Must run before the reset, which would lose the byte count and leave decodedBytes too
        // high.
        forgetImage (entry);
        entry = {};
        entry.length = length;
        entry.modified = modified;
    }

    entry.lastUse = ++useCounter;
    return entry;
}

juce::Rectangle<int> PictureCache::shapeOf (Entry& entry, const juce::File& file)
{
    if (! entry.shapeKnown)
    {
        entry.shape = entry.length > 0 ? PictureDecoder::readWholeShape (file) : juce::Rectangle<int>();
        entry.shapeKnown = true;
    }

    return entry.shape;
}

juce::Rectangle<int> PictureCache::getShape (const juce::File& file)
{
    return shapeOf (lookUp (file), file);
}

juce::Image PictureCache::getImage (const juce::File& file)
{
    auto& entry = lookUp (file);
    auto shape = shapeOf (entry, file);

    // A remembered failure returns the entry's invalid image, so the file isn't decoded again at
    // each paint.
    if (entry.image.isValid() || entry.decodeFailed || shape.isEmpty())
        return entry.image;

    juce::String why;
    auto image = PictureDecoder::decodeFile (file, &why);
    ++numDecodes;

    // Views were laid out by the declared shape, so an image of another size counts as damaged.
    if (! image.isValid() || image.getBounds() != shape)
    {
        entry.decodeFailed = true;

        if (why.isEmpty())
            why = "its pixels don't match its declared size";

        file.deleteFile();

        if (onDamaged)
            onDamaged (file, why);

        return {};
    }

    entry.image = image;
    // An estimate from the pixel format: 216 x 100 without alpha counts as 64,800 bytes.
    entry.bytes = (size_t) image.getWidth() * (size_t) image.getHeight() * (image.hasAlphaChannel() ? 4u : 3u);
    decodedBytes += entry.bytes;
    keepWithinBudget (entry);
    return image;
}

void PictureCache::forgetImage (Entry& entry)
{
    decodedBytes -= juce::jmin (decodedBytes, entry.bytes);
    entry.bytes = 0;
    entry.image = {};
}

void PictureCache::keepWithinBudget (const Entry& justUsed)
{
    // The oldest first; a linear pass per picture dropped keeps this simple, and it only runs
    // while scrolling through more pictures than the budget holds.
    while (decodedBytes > budget)
    {
        Entry* oldest = nullptr;

        // Entries without pixels have nothing to free. Dropped ones stay in the map and keep their
        // shape.
        for (auto& item : entries)
            if (item.second.bytes > 0 && &item.second != &justUsed && (oldest == nullptr || item.second.lastUse < oldest->lastUse))
                oldest = &item.second;

        // What is left is the picture just used, which is kept even when it alone exceeds the
        // budget.
        if (oldest == nullptr)
            break;

        forgetImage (*oldest);
    }
}

void PictureCache::clear()
{
    entries.clear();
    decodedBytes = 0;
}
