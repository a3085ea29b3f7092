/*
 * Walks and frees the tree of headers a job works through, and maps item type flags to names; the
 * casts turn an absent item, or one of another class, into nullptr.
 */
#include "InstallHeader.h"

InstallHeader* InstallHeader::getSubHeader (int index) const
{
    return dynamic_cast<InstallHeader*> (getSubItem (index));
}

InstallHeader* InstallHeader::getParentHeader() const
{
    return dynamic_cast<InstallHeader*> (getParentItem());
}

void InstallHeader::deleteInstallHeader (InstallHeader* header)
{
    if (header == nullptr)
        return;

    clearSubHeaders (*header);
    // The header must not still be a sub-item of a parent, because nothing here detaches it before
    // the delete.
    delete header;
}

void InstallHeader::clearSubHeaders (InstallHeader& header)
{
    // The deepest sub-items go first, then each level up.
    while (header.getNumSubItems() > 0)
    {
        auto last = header.getNumSubItems() - 1;

        if (auto* sub = header.getSubHeader (last))
            clearSubHeaders (*sub);

        // The true makes the tree item delete the sub-item as well as unlink it.
        header.removeSubItem (last, true);
    }
}

juce::String InstallHeader::itemTypeName (const juce::String& flag)
{
    if (flag == "A")   return "VELTA";
    if (flag == "4")   return "S4LIB";
    if (flag == "3")   return "S3LIB";
    if (flag == "N")   return "SORVEX";
    if (flag == "F")   return "FRAMEWORK";
    if (flag == "E")   return "ENGINE";
    if (flag == "PE")  return "UPDATE";
    if (flag == "I")   return "INSTALLER";

    return "UNKNOWN";
}
