/*
 * Copies the members of parsed server answers into catalogue records and keeps lists of those
 * records sorted by name. Each fill method handles one nested object of an answer element, so a
 * caller combines those its answer contains, in any order, as they write different fields. They
 * share small readers that look a member up once and tolerate a missing one. The picture
 * identifiers are the exception to keeping old values: they are overwritten even when the member
 * is missing.
 */
#include "CatalogueEntry.h"

namespace
{
    // The members' names, made once: a name made from text is looked up in the string pool each
    // time, and a list of a thousand records reads a dozen members of each.
    const juce::Identifier itemIdName ("itemId"), itemShortDescName ("itemShortDesc"), itemLongDescName ("itemLongDesc"),
                           itemTypeFlagName ("itemTypeFlag"), targetMaskNumName ("targetMaskNum"),
                           releaseIdName ("releaseId"), releaseLongDescName ("releaseLongDesc"),
                           releaseMasterIdName ("releaseMasterId"), releaseDateName ("releaseDate"),
                           releaseSizeName ("releaseSize"), detailAddressName ("detailAddress"),
                           detailManualName ("detailManual"), detailLongDescName ("detailLongDesc"),
                           catShortDescName ("catShortDesc"), thumbIdName ("thumbId"), galleryIdName ("galleryId"),
                           purchasedName ("purchased"), grantMaskNumName ("grantMaskNum");

    /** The member's value; nullptr when the object has no such member (or is no object). */
    const juce::var* find (const juce::var& object, const juce::Identifier& member)
    {
        auto* o = object.getDynamicObject();
        // The pointer refers to the value inside the object, so it is good only while the object
        // keeps that member. A member that is present but null still gives a pointer, and the
        // readers then overwrite the field.
        return o != nullptr ? o->getProperties().getVarPointer (member) : nullptr;
    }

    void readText (const juce::var& object, const juce::Identifier& member, juce::String& field)
    {
        if (auto* value = find (object, member))
            field = value->toString();
    }

    void readInt (const juce::var& object, const juce::Identifier& member, int& field)
    {
        // The conversion also accepts numbers sent as text: "12" gives 12.
        if (auto* value = find (object, member))
            field = (int) *value;
    }

    // Unlike readText, this can't tell a missing member from an empty one; both give an empty
    // string.
    juce::String textOf (const juce::var& object, const juce::Identifier& member)
    {
        auto* value = find (object, member);
        return value != nullptr ? value->toString() : juce::String();
    }
}

void CatalogueEntry::fillItem (const juce::var& item, bool withTargetMask)
{
    readText (item, itemIdName, itemId);
    readText (item, itemShortDescName, itemShortDesc);
    readText (item, itemLongDescName, itemLongDesc);
    readText (item, itemTypeFlagName, itemTypeFlag);

    // Without the flag, targetMaskNum keeps its value, 0 in a new record, even if the answer holds
    // the member.
    if (withTargetMask)
        readInt (item, targetMaskNumName, targetMaskNum);
}

void CatalogueEntry::fillRelease (const juce::var& release, bool withSize)
{
    readText (release, releaseIdName, releaseId);
    readText (release, releaseLongDescName, releaseLongDesc);
    readText (release, releaseMasterIdName, releaseMasterId);
    readText (release, releaseDateName, releaseDate);

    // The size is read as a double and narrowed to float, so very large values lose their last
    // digits.
    if (withSize)
        if (auto* size = find (release, releaseSizeName))
            releaseSize = (float) (double) *size;
}

void CatalogueEntry::fillDetail (const juce::var& detail)
{
    readText (detail, detailAddressName, detailAddress);
    readText (detail, detailManualName, detailManual);
    readText (detail, detailLongDescName, detailLongDesc);
}

void CatalogueEntry::fillElementLevel (const juce::var& element, bool withGallery)
{
    readText (element, catShortDescName, catShortDesc);
    // A record that is filled again loses its old thumbnail identifier when the new element has
    // none. galleryId behaves the same way when it is asked for.
    thumbId = toSlashes (textOf (element, thumbIdName));

    if (withGallery)
        galleryId = toSlashes (textOf (element, galleryIdName));

    // Any number other than 0 means owned, and a JSON true converts to 1. A missing member leaves
    // the flag alone.
    if (auto* value = find (element, purchasedName))
        purchased = (int) *value != 0;

    readInt (element, grantMaskNumName, grantMaskNum);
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

        // The list has to be sorted this way already. Inserting "Bass" into "Amp", "bass", "Delay"
        // compares equal at index 1, so low becomes 2; "Delay" then sets high to 2, and the record
        // lands at index 2, behind its equal.
        if (entry->itemShortDesc.compareIgnoreCase (list.getUnchecked (middle)->itemShortDesc) < 0)
            high = middle;
        else
            low = middle + 1;
    }

    list.insert (low, entry);
    return low;
}
