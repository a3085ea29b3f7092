#pragma once

#include <juce_core/juce_core.h>

/**
    The store's catalogue, read from a catalogue folder: "catalogue.json" with the users, the
    products (items) and their releases and components, the chart, the program versions and the
    archive table, plus the folders "media" (pictures) and "archives" (zip files).

    Read-only once loaded; every query is safe to make from several threads.
*/
class StoreCatalogue
{
public:
    StoreCatalogue() = default;

    /** Reads the folder; fails with a message when "catalogue.json" is missing or malformed. */
    juce::Result load (const juce::File& folder);

    const juce::File& getFolder() const noexcept            { return folder; }

    //==============================================================================
    /** A user record of the catalogue, or a void var. Matched ignoring case. */
    juce::var findUser (const juce::String& email) const;

    /** True when the password matches the user's stored salted digest. */
    static bool passwordMatches (const juce::var& user, const juce::String& password);

    /** The digest stored for a password: SHA-256 of the salt followed by the password, in hex. */
    static juce::String passwordDigest (const juce::String& salt, const juce::String& password);

    /** A product by itemId (exact, then ignoring case), or a void var. */
    juce::var findItem (const juce::String& itemId) const;

    /** A product whose masterId equals the text ignoring case, or a void var. */
    juce::var findItemByMasterId (const juce::String& masterId) const;

    /** Every product, in catalogue order. */
    const juce::Array<juce::var>& getItems() const noexcept  { return items; }

    /** A release of the item (releaseId compared ignoring case), or a void var. */
    static juce::var findRelease (const juce::var& item, const juce::String& releaseId);

    /** The item's current release: the last one of its list. */
    static juce::var latestRelease (const juce::var& item);

    /** The ownership record of the user for the item ({"itemId","grantMaskNum"}), or a void var. */
    static juce::var findOwnership (const juce::var& user, const juce::String& itemId);

    //==============================================================================
    const juce::var& getChart() const noexcept               { return chart; }
    const juce::var& getRoot() const noexcept                { return root; }
    juce::String getVendorLabel() const;
    juce::StringArray getProviders() const;

    /** The program release of the update channel, or a void var. */
    juce::var findProgramChannel (int channel) const;
    juce::File getProgramArchive() const;

    /** The archive file of a packedId, or a non-existent File. */
    juce::File getArchiveFile (const juce::String& packedId) const;

    /** The archive size in megabytes, as announced in item records. */
    double getArchiveMegabytes (const juce::String& packedId) const;

    /** A picture below "media", or a non-existent File when the id leaves that folder. */
    juce::File getMediaFile (const juce::String& mediaId) const;

    //==============================================================================
    /** True when a component with the given "formats" and "arch" texts serves the target mask. */
    static bool componentMatchesMask (const juce::var& component, int targetMask);

    /** The paths a component leaves in its target folder (a star component lists its files). */
    static juce::StringArray placedPaths (const juce::var& component);

private:
    juce::File folder;
    juce::var root, chart;
    juce::Array<juce::var> items, users;
    juce::HashMap<juce::String, int> itemIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StoreCatalogue)
};
