// The store's install headers: retrieve-new, retrieve-update, retrieve-uninstaller and
// retrieve-histo, computed from the catalogue, the user's grants and the target mask.

#include "store/StoreServerImpl.h"

#include <string>
#include <unordered_set>

using namespace juce;
using StoreJson::set;

namespace
{
    // The formats that retrieveNew checks against a user's grant; a mask bit outside them is never
    // a reason for it to refuse.
    constexpr int formatBits = 0x4000 | 0x8000 | 0x10000 | 0x20000;
    constexpr int legacyEngineBit = 0x1000;
    constexpr int experimentalEngineBit = 0x2000;

    /** Mask values arrive as decimal text, as a bare number or as null. */
    int maskValue (const var& v)
    {
        // A null or missing member falls through to the text branch, where empty text gives 0: no
        // bits, which retrieveUpdate takes as a cue to look elsewhere.
        if (v.isInt() || v.isInt64() || v.isDouble())
            return (int) v;

        return v.toString().trim().getIntValue();
    }

    // Items of these two kinds are handed out by retrieveNew and retrieveUpdate to users who don't
    // own them.
    bool isDependencyKind (const var& item)
    {
        auto kind = item["itemTypeFlag"].toString();
        return kind == "E" || kind == "F";
    }

    // Identifies a placed file by base folder and path. Lower case makes a file renamed only in
    // case count as the same one: on a case-insensitive disk, deleting the old spelling would
    // remove the file just installed.
    String placedKey (const var& component, const String& path)
    {
        return component["targetPathId"].toString().toLowerCase() + "|" + path.toLowerCase();
    }

    Array<var> componentsOf (const var& release, const String& role, int mask)
    {
        Array<var> result;

        if (auto* list = release["components"].getArray())
            for (auto& c : *list)
                if (c["role"].toString() == role && StoreCatalogue::componentMatchesMask (c, mask))
                    result.add (c);

        return result;
    }

    /** The history object's installed release, or a void var. */
    var installedReleaseOf (const var& item, const var& history)
    {
        // The history comes from the client and may lack any of this; a missing member reads as a
        // void var, whose getArray is null. Only the first item counts, the one buildHeader
        // writes.
        auto* items = history["detail"]["items"].getArray();

        if (items == nullptr || items->isEmpty())
            return {};

        return StoreCatalogue::findRelease (item, items->getFirst()["releaseId"].toString());
    }
}

//==============================================================================
var StoreServer::Impl::itemObject (const var& component, ItemKind kind, const String& pathOverride)
{
    // A delete entry has nothing to fetch or run: it carries no provider address and its
    // executable flag is 0. Only an update entry carries targetMagicNum.
    bool withProvider = kind != ItemKind::deleteItem;
    bool asDelete = kind == ItemKind::deleteItem;
    auto packedId = component["packedId"].toString();
    auto o = StoreJson::object();

    set (o, "componentId", component["componentId"]);
    set (o, "componentTypeId", component["componentTypeId"]);
    // Delete entries name one placed path each, which replaces the component's own path.
    set (o, "componentPathId", pathOverride.isNotEmpty() ? pathOverride : component["componentPathId"].toString());
    set (o, "packedId", packedId);
    set (o, "packedSize", catalogue.getArchiveMegabytes (packedId));

    // Just the first provider; when it fails, the client can ask providerAddress for the same file
    // at the others.
    if (withProvider)
        set (o, "providerAddress", providerAddressFor (catalogue.getProviders()[0], packedId + ".zip"));

    set (o, "targetPathId", component["targetPathId"]);

    if (kind == ItemKind::updateItem)
        set (o, "targetMagicNum", component["targetMagicNum"].toString());

    set (o, "executable", asDelete ? 0 : ((bool) component["executable"] ? 1 : 0));
    return o;
}

// Builds the answer shared by all four requests: the history object and four work lists. An
// uninstall fills explicit and delete and leaves update and dependency empty. Otherwise update
// holds the new release's components and delete holds what the installed release placed and the
// new one doesn't; with a null or void installedRelease, delete stays empty.
var StoreServer::Impl::buildHeader (const var& user, const var& item, const var& release, int targetMask,
                                    const var* installedRelease, bool uninstall)
{
    auto itemId = item["itemId"].toString();
    auto owned = StoreCatalogue::findOwnership (user, itemId);

    // The history object: what the client keeps on disk and sends back with later requests.
    auto history = StoreJson::object();
    set (history, "itemId", itemId);
    set (history, "itemTypeId", item["itemTypeId"]);
    set (history, "releaseMasterId", item["masterId"]);
    set (history, "itemTypeFlag", item["itemTypeFlag"]);
    set (history, "itemDeveloperId", item["itemDeveloperId"]);
    // A dependency can be installed without being owned; its own mask then stands for the grant.
    set (history, "grantMaskNum", owned.isObject() ? (int) owned["grantMaskNum"] : (int) item["targetMaskNum"]);
    // Comes back in the history, where retrieveUpdate and retrieveUninstaller read it to pick
    // components by the same mask as this install.
    set (history, "targetMaskNum", targetMask);
    set (history, "itemShortDesc", item["itemShortDesc"]);
    set (history, "releaseLongDesc", release["releaseLongDesc"]);
    set (history, "category", item["catShortDesc"]);
    set (history, "itemDate", item["itemDate"]);
    set (history, "targetPathId", item["targetPathId"]);

    auto detailItem = StoreJson::object();
    set (detailItem, "releaseId", release["releaseId"]);
    set (detailItem, "releaseDate", release["releaseDate"]);
    set (detailItem, "releaseSize", release["releaseSize"]);

    auto detail = StoreJson::object();
    // One entry, the release of this header, which installedReleaseOf later reads back as the
    // installed one.
    set (detail, "items", Array<var> { detailItem });
    set (detail, "targetMasterId", item["masterId"]);
    set (history, "detail", detail);

    Array<var> options;

    if (auto* ids = item["options"].getArray())
    {
        for (auto& id : *ids)
        {
            auto other = catalogue.findItem (id.toString());

            if (! other.isObject())
                continue;

            auto option = StoreJson::object();
            set (option, "releaseId", StoreCatalogue::latestRelease (other)["releaseId"]);
            set (option, "targetMasterId", other["masterId"]);
            options.add (option);
        }
    }

    set (history, "option", options);

    // members of our own that the client keeps without reading them
    set (history, "historyFormat", 2);
    // Made from the user and the item alone, so repeated requests give the same id; lower case
    // keeps the spelling of the email out of it.
    set (history, "licenseId", "LIC-" + String::toHexString ((user["email"].toString().toLowerCase() + "/" + itemId)
                                                                 .hashCode64()).toUpperCase());
    set (history, "storeNote", "Issued by the Brenholt Audio store");

    // The work lists.
    Array<var> explicitItems, deleteItems, updateItems, dependencies;

    if (uninstall)
    {
        for (auto& c : componentsOf (release, "uninstall", targetMask))
            explicitItems.add (itemObject (c, ItemKind::explicitItem));

        // The update components are what an install placed, so an uninstall deletes their files,
        // one entry for each path.
        for (auto& c : componentsOf (release, "update", targetMask))
            for (auto& path : StoreCatalogue::placedPaths (c))
                deleteItems.add (itemObject (c, ItemKind::deleteItem, path));
    }
    else
    {
        for (auto& c : componentsOf (release, "explicit", targetMask))
            explicitItems.add (itemObject (c, ItemKind::explicitItem));

        auto newComponents = componentsOf (release, "update", targetMask);

        for (auto& c : newComponents)
            updateItems.add (itemObject (c, ItemKind::updateItem));

        if (installedRelease != nullptr && installedRelease->isObject())
        {
            // A library may place tens of thousands of files: a look-up, not a search, per file.
            std::unordered_set<std::string> kept;

            // With the same mask on both sides, components outside it are neither counted as kept
            // nor deleted. Example: the installed release placed a and b, the new one places b and
            // c; kept holds b and c, so only a is deleted.
            for (auto& c : newComponents)
                for (auto& path : StoreCatalogue::placedPaths (c))
                    kept.insert (placedKey (c, path).toStdString());

            for (auto& c : componentsOf (*installedRelease, "update", targetMask))
                for (auto& path : StoreCatalogue::placedPaths (c))
                    if (kept.count (placedKey (c, path).toStdString()) == 0)
                        deleteItems.add (itemObject (c, ItemKind::deleteItem, path));
        }

        if (auto* deps = release["dependencies"].getArray())
        {
            for (auto& d : *deps)
            {
                auto dep = StoreJson::object();
                set (dep, "itemId", d["itemId"]);
                set (dep, "toReleaseId", d["toReleaseId"]);
                set (dep, "keepGreatest", (bool) d["keepGreatest"] ? 1 : 0);
                dependencies.add (dep);
            }
        }
    }

    auto retObject = StoreJson::object();
    set (retObject, "history", history);
    set (retObject, "explicit", explicitItems);
    set (retObject, "delete", deleteItems);
    set (retObject, "update", updateItems);
    set (retObject, "dependency", dependencies);
    return retObject;
}

//==============================================================================
StoreAnswer StoreServer::Impl::retrieveNew (const var& user, const var& body)
{
    auto item = catalogue.findItem (body["itemId"].toString());

    if (! item.isObject())
        return StoreAnswer::failure ("STATUS602");

    auto owned = StoreCatalogue::findOwnership (user, item["itemId"].toString());

    if (! owned.isObject() && ! isDependencyKind (item))
        return StoreAnswer::failure ("STATUS602");

    auto mask = maskValue (body["targetMaskNum"]);
    // Example: the product has 0x4000 and 0x8000 and the grant holds 0x4000. A mask of 0xC000
    // leaves 0x8000 and is refused; 0x14000 leaves nothing and passes, as the product has no
    // 0x10000 to withhold.
    auto offered = (int) item["targetMaskNum"] & formatBits;
    auto grant = owned.isObject() ? (int) owned["grantMaskNum"] : (int) item["targetMaskNum"];

    // a plug-in format the product has is installable only when the user's grant holds it
    if ((mask & offered & ~grant) != 0)
        return StoreAnswer::failure ("STATUS602");

    // Null or missing means the latest release; a text must name an existing one.
    auto release = body["releaseId"].isString() ? StoreCatalogue::findRelease (item, body["releaseId"].toString())
                                                : StoreCatalogue::latestRelease (item);

    if (! release.isObject())
        return StoreAnswer::failure ("STATUS602");

    return StoreAnswer::ok (buildHeader (user, item, release, mask, nullptr, false));
}

// Moves an installation to the release named in the body. Item, mask and installed release come
// from the history that an earlier header gave the client.
StoreAnswer StoreServer::Impl::retrieveUpdate (const var& user, const var& body)
{
    auto history = body["history"];

    if (! history.isObject())
        return StoreAnswer::failure ("STATUS500");

    auto item = catalogue.findItem (history["itemId"].toString());

    if (! item.isObject())
        item = catalogue.findItem (body["itemId"].toString());

    if (! item.isObject())
        return StoreAnswer::failure ("STATUS602");

    if (! StoreCatalogue::findOwnership (user, item["itemId"].toString()).isObject() && ! isDependencyKind (item))
        return StoreAnswer::failure ("STATUS602");

    // No fallback to the latest here: the client has to name the release, normally one that
    // updates listed.
    auto release = StoreCatalogue::findRelease (item, body["releaseId"].toString());

    if (! release.isObject())
        return StoreAnswer::failure ("STATUS602");

    auto mask = maskValue (history["targetMaskNum"]);

    // 0 means the history has no usable mask; the request's own is the second choice.
    if (mask == 0)
        mask = maskValue (body["targetMaskNum"]);

    auto installed = installedReleaseOf (item, history);
    return StoreAnswer::ok (buildHeader (user, item, release, mask, &installed, false));
}

StoreAnswer StoreServer::Impl::retrieveUninstaller (const var& user, const var& body)
{
    auto history = body["history"];

    if (! history.isObject())
        return StoreAnswer::failure ("STATUS500");

    auto item = catalogue.findItem (history["itemId"].toString());

    if (! item.isObject())
        return StoreAnswer::failure ("STATUS602");

    auto installed = installedReleaseOf (item, history);

    // Without a usable release in the history, the latest one's files are the best available list
    // of what to remove.
    if (! installed.isObject())
        installed = StoreCatalogue::latestRelease (item);

    return StoreAnswer::ok (buildHeader (user, item, installed, maskValue (history["targetMaskNum"]), nullptr, true));
}

StoreAnswer StoreServer::Impl::retrieveHisto (const var& user, const var& body)
{
    auto item = catalogue.findItem (body["itemId"].toString());

    if (! item.isObject())
        return StoreAnswer::failure ("STATUS602");

    auto mask = maskValue (body["targetMaskNum"]);
    // An item without engineVariants gives void here, which reads as false, so a mask with either
    // engine bit is refused.
    auto variants = item["engineVariants"];

    if ((mask & legacyEngineBit) != 0 && ! (bool) variants["legacy"])
        return StoreAnswer::failure ("STATUS602");

    if ((mask & experimentalEngineBit) != 0 && ! (bool) variants["experimental"])
        return StoreAnswer::failure ("STATUS602");

    auto releaseId = body["releaseId"].toString();
    // Missing, null and empty ids all ask for the latest release; an unknown one is refused below.
    auto release = releaseId.isEmpty() ? StoreCatalogue::latestRelease (item)
                                       : StoreCatalogue::findRelease (item, releaseId);

    if (! release.isObject())
        return StoreAnswer::failure ("STATUS602");

    return StoreAnswer::ok (buildHeader (user, item, release, mask, nullptr, false));
}
