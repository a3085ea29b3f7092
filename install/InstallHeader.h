#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One option of a product: another product whose installed copy follows it to this release. */
struct OptionItem
{
    juce::String releaseId, targetMasterId;
};

/** A product this one needs (the engine, a framework) at a release. */
struct DependencyItem
{
    juce::String itemId, toReleaseId;
    bool keepGreatest = false;
};

/**
    The fields every work item of an install answer may carry. The three kinds read different
    members: update items all of them, delete items no providerAddress and no targetMagicNum,
    explicit items no targetMagicNum. A missing member reads as empty text, 0 or false.
*/
struct InstallItem
{
    virtual ~InstallItem() = default;

    juce::String componentId, componentTypeId, componentPathId, packedId;
    float packedSize = 0.0f;                /**< megabytes */
    juce::String providerAddress, targetPathId, targetMagicNum;
    bool executable = false;
};

/** A file to place in a target folder. */
struct UpdateItem  : public InstallItem {};

/** A file or folder to remove from a target folder. */
struct DeleteItem  : public InstallItem {};

/** Files to unpack into the work folder; an update item whose path ends with "*" places them. */
struct ExplicitItem  : public InstallItem {};

//==============================================================================
/**
    What the server says one job has to do: the product's history object and its work lists,
    parsed from a retrieve answer by Session::loadInstallHeader.

    The headers of a product's dependencies are added as sub-items, so one job is a tree whose
    root is the product. Only the sub-item list of TreeViewItem is used.
*/
class InstallHeader  : public juce::TreeViewItem
{
public:
    InstallHeader() = default;
    ~InstallHeader() override = default;

    bool mightContainSubItems() override         { return getNumSubItems() > 0; }

    /** The sub-item at the index as a header, or nullptr. */
    InstallHeader* getSubHeader (int index) const;

    /** The header whose sub-item this one is, or nullptr. */
    InstallHeader* getParentHeader() const;

    /** Adds a header as the last sub-item; takes ownership. */
    void addSubHeader (InstallHeader* header)    { addSubItem (header); }

    /** Deletes the sub-items recursively, deepest first, then the header itself. */
    static void deleteInstallHeader (InstallHeader* header);

    /** The name of an item type flag, as used in the stage area's folder names. */
    static juce::String itemTypeName (const juce::String& itemTypeFlag);

    /** True for an external installer's header. */
    bool isInstaller() const                     { return itemTypeFlag == "I"; }

    //==============================================================================
    bool retSuccess = false;
    juce::String retStatusCode, executionTime;
    juce::StringArray detailReleaseIds;
    juce::String targetMasterId;
    juce::String itemId, itemTypeId, releaseMasterId, itemTypeFlag, itemDeveloperId;
    int grantMaskNum = 0, targetMaskNum = 0;
    juce::String itemShortDesc, releaseLongDesc, category, itemDate, targetPathId;

    juce::OwnedArray<OptionItem> options;
    juce::OwnedArray<DependencyItem> dependencies;
    juce::OwnedArray<UpdateItem> updateItems;
    juce::OwnedArray<DeleteItem> deleteItems;
    juce::OwnedArray<ExplicitItem> explicitItems;

    juce::var response;     /**< the whole parsed answer */
    juce::var history;      /**< the history object inside response, exactly as sent */

private:
    static void clearSubHeaders (InstallHeader&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallHeader)
};
