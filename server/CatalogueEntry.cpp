#include "CatalogueEntry.h"

namespace
{
    void readText (const juce::var& object, const char* member, juce::String& field)
    {
        if (object.hasProperty (member))
            field = object[member].toString();
    }

    void readInt (const juce::var& object, const char* member, int& field)
    {
        if (object.hasProperty (member))
            field = (int) object[member];
    }
}

void CatalogueEntry::fillItem (const juce::var& item, bool withTargetMask)
{
    readText (item, "itemId", itemId);
    readText (item, "itemShortDesc", itemShortDesc);
    readText (item, "itemLongDesc", itemLongDesc);
    readText (item, "itemTypeFlag", itemTypeFlag);

    if (withTargetMask)
        readInt (item, "targetMaskNum", targetMaskNum);
}

void CatalogueEntry::fillRelease (const juce::var& release, bool withSize)
{
    readText (release, "releaseId", releaseId);
    readText (release, "releaseLongDesc", releaseLongDesc);
    readText (release, "releaseMasterId", releaseMasterId);
    readText (release, "releaseDate", releaseDate);

    if (withSize && release.hasProperty ("releaseSize"))
        releaseSize = (float) (double) release["releaseSize"];
}

void CatalogueEntry::fillDetail (const juce::var& detail)
{
    readText (detail, "detailAddress", detailAddress);
    readText (detail, "detailManual", detailManual);
    readText (detail, "detailLongDesc", detailLongDesc);
}

void CatalogueEntry::fillElementLevel (const juce::var& element, bool withGallery)
{
    readText (element, "catShortDesc", catShortDesc);
    thumbId = toSlashes (element["thumbId"].toString());

    if (withGallery)
        galleryId = toSlashes (element["galleryId"].toString());

    if (element.hasProperty ("purchased"))
        purchased = (int) element["purchased"] != 0;

    readInt (element, "grantMaskNum", grantMaskNum);
}

juce::String CatalogueEntry::toSlashes (const juce::String& identifier)
{
    return identifier.replaceCharacter ('\\', '/');
}

int CatalogueEntry::insertSortedByName (juce::OwnedArray<CatalogueEntry>& list, CatalogueEntry* entry)
{
    int low = 0, high = list.size();

    while (low < high)
    {
        auto middle = (low + high) / 2;

        if (entry->itemShortDesc.compareIgnoreCase (list.getUnchecked (middle)->itemShortDesc) < 0)
            high = middle;
        else
            low = middle + 1;
    }

    list.insert (low, entry);
    return low;
}
