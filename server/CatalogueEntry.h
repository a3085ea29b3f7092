#pragma once

#include <juce_core/juce_core.h>

/**
    One product (item) with one of its releases, as every catalogue answer of the store
    describes it: purchased list, search hits, chart entries, product details and related
    products. Plain record; the list that holds it owns it.

    The fill operations read the members of one answer element by name; a member that is
    missing leaves its field as it was (texts empty, numbers 0, flags false for a new record).
*/
struct CatalogueEntry
{
    juce::String itemId;             /**< server identifier of the product */
    juce::String itemShortDesc;      /**< product name; the purchased lists are sorted by it */
    juce::String itemLongDesc;       /**< product description */
    juce::String itemTypeFlag;       /**< "A", "4", "3", "N", "F", "E" or "I" */
    int targetMaskNum = 0;           /**< target mask, passed on to the install requests */
    juce::String itemTypeCopy;       /**< second copy of itemTypeFlag; only chart entries have it */
    juce::String releaseId;          /**< server identifier of the release */
    juce::String releaseLongDesc;    /**< release description (version text) */
    float releaseSize = 0.0f;        /**< download size as the server gives it */
    juce::String releaseMasterId;    /**< master identifier of the release */
    juce::String releaseDate;        /**< release date as text */
    juce::String detailAddress;      /**< web page of the product (details and chart only) */
    juce::String detailManual;       /**< address of the manual (details and chart only) */
    juce::String detailLongDesc;     /**< long description (details and chart only) */
    juce::String catShortDesc;       /**< category name */
    juce::String developer;          /**< developerDesc, or itemDeveloperId in chart entries */
    juce::String thumbId;            /**< thumbnail identifier, "/" as separator */
    juce::String galleryId;          /**< gallery picture identifier, "/" as separator */
    int grantMaskNum = 0;            /**< grant mask for this user, passed on to the install requests */
    bool purchased = false;          /**< the user owns the product */

    //==============================================================================
    /** Reads "itemId", "itemShortDesc", "itemLongDesc", "itemTypeFlag" and, when asked,
        "targetMaskNum" of an "item" object. */
    void fillItem (const juce::var& item, bool withTargetMask);

    /** Reads "releaseId", "releaseLongDesc", "releaseMasterId", "releaseDate" and, when asked,
        "releaseSize" of a "release" object. */
    void fillRelease (const juce::var& release, bool withSize);

    /** Reads "detailAddress", "detailManual" and "detailLongDesc" of a "detail" object. */
    void fillDetail (const juce::var& detail);

    /** Reads "catShortDesc", "thumbId", "purchased" and, when present, "grantMaskNum" of an
        answer element, and "galleryId" when asked. */
    void fillElementLevel (const juce::var& element, bool withGallery);

    /** A picture identifier as the client keeps it: every backslash replaced by "/". */
    static juce::String toSlashes (const juce::String& identifier);

    /** Inserts the record into a list kept ascending by itemShortDesc, ignoring case; a record
        whose name equals one already there goes after it. Returns the index it got. */
    static int insertSortedByName (juce::OwnedArray<CatalogueEntry>& list, CatalogueEntry* entry);

    JUCE_LEAK_DETECTOR (CatalogueEntry)
};
