#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <string>
#include <unordered_map>

/**
    The decoded thumbnails and gallery pictures of the whole program, shared by every strip that
    shows them.

    A view asks for a picture's shape when it lays a strip out: that reads the file's header and
    end only (PictureDecoder::readWholeShape). The pixels are decoded when a strip is first
    painted, once for all strips showing the same file, and kept within a byte budget: the
    pictures used longest ago are dropped first and decoded again when they come back into view.

    A file that changes on disk (a thumbnail fetched again) is looked at afresh. A file that looked
    whole but doesn't decode is deleted, so that the next mention of it fetches it again, and
    reported through onDamaged.

    Used on the message thread only.
*/
class PictureCache
{
public:
    /** Decoded pixels kept at most (the pictures in view are kept whatever they take). */
    static constexpr size_t defaultBudget = 24 * 1024 * 1024;

    explicit PictureCache (size_t byteBudget = defaultBudget);
    ~PictureCache();

    /** The size the picture file declares when it looks whole; empty when it is missing, cut
        short or no picture. Nothing is decoded. */
    juce::Rectangle<int> getShape (const juce::File& file);

    /** The picture, decoded on first use; an invalid image when the file is missing or damaged. */
    juce::Image getImage (const juce::File& file);

    /** Forgets every picture. */
    void clear();

    /** The bytes of the decoded pictures held now. */
    size_t getDecodedBytes() const noexcept         { return decodedBytes; }

    /** How many pictures have been decoded since the cache was made (a measure for tests). */
    int getNumDecodes() const noexcept              { return numDecodes; }

    /** Told of a picture that looked whole, didn't decode and was deleted. */
    std::function<void (const juce::File&, const juce::String& why)> onDamaged;

private:
    struct Entry
    {
        juce::int64 length = -1, modified = 0;
        juce::Rectangle<int> shape;
        bool shapeKnown = false, decodeFailed = false;
        juce::Image image;
        size_t bytes = 0;
        juce::uint64 lastUse = 0;
    };

    Entry& lookUp (const juce::File& file);
    juce::Rectangle<int> shapeOf (Entry& entry, const juce::File& file);
    void forgetImage (Entry& entry);
    void keepWithinBudget (const Entry& justUsed);

    std::unordered_map<std::string, Entry> entries;
    size_t budget, decodedBytes = 0;
    juce::uint64 useCounter = 0;
    int numDecodes = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PictureCache)
};
