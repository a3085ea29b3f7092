#pragma once

#include <juce_core/juce_core.h>

#include "AvailableUpdates.h"

struct InstalledProduct;

/**
    One installed descriptor file as the user-state answer names it, with the releases that the
    updates check found for it.

    The server's entry object is read by position: path, name, two further texts and,
    optionally, the thumbnail id.
*/
struct InstalledEntry
{
    juce::String path;               /**< the descriptor file's full path, as the client sent it */
    juce::String name;               /**< the product's entries are sorted by it */
    juce::String releaseId;          /**< third member: the release the server currently offers */
    juce::String releaseMasterId;    /**< fourth member; together with the path it identifies the entry */
    juce::String thumbId;            /**< fifth member, "/" as separator; empty when absent */
    AvailableUpdates availableUpdates;
    InstalledProduct* owner = nullptr;

    /** The history file the install left next to the descriptor: the path with its extension
        replaced by ".orv" (or ".orv" appended when it has none). */
    juce::String getHistoryPath() const;

    JUCE_LEAK_DETECTOR (InstalledEntry)
};

/**
    A product that the user-state answer says is installed, with its installed entries sorted
    by name (ignoring case).

    The server's product object is read by position: key, three integers, the entry array.
*/
struct InstalledProduct
{
    juce::String key;                /**< first member; products are sorted and found by it, ignoring case */
    int values[3] = { 0, 0, 0 };     /**< second to fourth members, kept for the views */
    juce::OwnedArray<InstalledEntry> entries;

    /** The entry whose path and releaseMasterId equal these, ignoring case, or nullptr. */
    InstalledEntry* findEntry (const juce::String& path, const juce::String& releaseMasterId) const;

    /** Inserts the entry at its place by name (an equal name goes after) and makes this
        product its owner. Returns the index it got. */
    int insertSorted (InstalledEntry* entry);

    //==============================================================================
    /** The product with this key, ignoring case, or nullptr. */
    static InstalledProduct* find (const juce::OwnedArray<InstalledProduct>& products, const juce::String& key);

    /** Inserts the product at its place by key (an equal key goes after). */
    static int insertSorted (juce::OwnedArray<InstalledProduct>& products, InstalledProduct* product);

    JUCE_LEAK_DETECTOR (InstalledProduct)
};
