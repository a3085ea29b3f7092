// The store's catalogue requests: login, purchased list, search, chart, details, user state,
// updates, vendor label, server address, alternate providers and program version.

#include "store/StoreServerImpl.h"

using namespace juce;
using StoreJson::set;

namespace
{
    // Chooses which members listElement writes. listRelated is the layout of an entry inside a
    // detail answer, without detail or related of its own.
    enum ListStyle
    {
        listPlain,      // purchased list and search hits
        listChart,
        listDetail,
        listRelated
    };

    // Lists may show a flag of their own for an item; install headers use itemTypeFlag as it
    // stands.
    String listFlag (const var& item)
    {
        auto flag = item["listFlag"].toString();
        return flag.isNotEmpty() ? flag : item["itemTypeFlag"].toString();
    }

    // An item without the member counts as listed; it takes an explicit false to hide one.
    bool isListed (const var& item)
    {
        return ! item.hasProperty ("listed") || (bool) item["listed"];
    }

    bool matches (const var& item, const String& query)
    {
        if (query.isEmpty())
            return true;

        for (auto* member : { "itemShortDesc", "catShortDesc", "developerDesc" })
            if (item[member].toString().containsIgnoreCase (query))
                return true;

        return false;
    }
}

//==============================================================================
var StoreServer::Impl::listElement (const var& user, const var& item, int style)
{
    // Describes one item for one user in the shape that the style calls for. The objects are new
    // on each call, so purchased can change the result without touching the catalogue.
    auto release = StoreCatalogue::latestRelease (item);
    auto owned = StoreCatalogue::findOwnership (user, item["itemId"].toString());
    auto element = StoreJson::object();

    auto itemObj = StoreJson::object();
    set (itemObj, "itemId", item["itemId"]);
    set (itemObj, "itemShortDesc", item["itemShortDesc"]);
    set (itemObj, "itemLongDesc", item["itemLongDesc"]);
    set (itemObj, "itemTypeFlag", listFlag (item));

    if (style == listChart)
        set (itemObj, "itemDeveloperId", item["itemDeveloperId"]);
    else
        set (itemObj, "targetMaskNum", item["targetMaskNum"]);

    auto releaseObj = StoreJson::object();
    set (releaseObj, "releaseId", release["releaseId"]);
    set (releaseObj, "releaseLongDesc", release["releaseLongDesc"]);

    if (style != listPlain)
        set (releaseObj, "releaseSize", release["releaseSize"]);

    set (releaseObj, "releaseMasterId", item["masterId"]);
    set (releaseObj, "releaseDate", release["releaseDate"]);

    auto detailObj = StoreJson::object();
    set (detailObj, "detailAddress", item["detailAddress"]);
    set (detailObj, "detailManual", item["detailManual"]);
    set (detailObj, "detailLongDesc", item["detailLongDesc"]);

    // An item not owned shows a grant of 0 here, whereas buildHeader falls back to the item's own
    // mask.
    auto purchasedFlag = owned.isObject() ? 1 : 0;
    auto grant = owned.isObject() ? (int) owned["grantMaskNum"] : 0;

    if (style == listPlain)
    {
        set (element, "item", itemObj);
        set (element, "release", releaseObj);
        set (element, "catShortDesc", item["catShortDesc"]);
        set (element, "developerDesc", item["developerDesc"]);
        set (element, "thumbId", item["thumbId"]);
        set (element, "purchased", purchasedFlag);
        set (element, "grantMaskNum", grant);
        return element;
    }

    if (style == listChart)
    {
        set (element, "item", itemObj);
        set (element, "release", releaseObj);
        set (element, "catShortDesc", item["catShortDesc"]);
        set (element, "thumbId", item["thumbId"]);
        set (element, "galleryId", item["galleryId"]);
        set (element, "grantMaskNum", grant);
        set (element, "purchased", purchasedFlag);
        set (element, "detail", detailObj);
        return element;
    }

    set (element, "catShortDesc", item["catShortDesc"]);
    set (element, "developerDesc", item["developerDesc"]);
    set (element, "thumbId", item["thumbId"]);
    set (element, "galleryId", item["galleryId"]);
    set (element, "grantMaskNum", grant);
    set (element, "purchased", purchasedFlag);
    set (element, "item", itemObj);
    set (element, "release", releaseObj);

    if (style == listDetail)
    {
        set (element, "detail", detailObj);

        Array<var> related;

        // Related items use listRelated, which never reaches this block; with listDetail, two
        // items that name each other would recurse without end. Ids the catalogue doesn't know are
        // skipped.
        if (auto* ids = item["related"].getArray())
            for (auto& id : *ids)
                if (auto other = catalogue.findItem (id.toString()); other.isObject())
                    related.add (listElement (user, other, listRelated));

        auto relatedObj = StoreJson::object();
        set (relatedObj, "item", related);
        set (element, "related", relatedObj);
    }

    return element;
}

//==============================================================================
StoreAnswer StoreServer::Impl::login (const var& body)
{
    {
        // In a block of its own, because the lock is taken again below and one thread can't lock a
        // std::mutex twice. With failingLogins at 2, the next two logins fail whatever they send,
        // and the third is judged normally.
        std::lock_guard<std::mutex> g (lock);

        if (failingLogins > 0)
        {
            --failingLogins;
            return StoreAnswer::failure ("STATUS500");
        }
    }

    auto email = body["username"].toString();
    auto user = catalogue.findUser (email);

    if (email.isEmpty() || ! user.isObject())
        return StoreAnswer::failure ("STATUS603");

    auto fixedStatus = user["loginStatus"].toString();

    // These two are answered before the credentials are looked at; another fixed status is given
    // further down, to a user who has proved the password or hash.
    if (fixedStatus == "STATUS600" || fixedStatus == "STATUS603")
        return StoreAnswer::failure (fixedStatus);

    // The catalogue's spelling in lower case, not the one typed, so that a user has one entry in
    // hashes however the name was written.
    auto key = user["email"].toString().toLowerCase();

    // The mere presence of the member, even empty, chooses the hash login; the password is then
    // not tried.
    if (body.hasProperty ("hash"))
    {
        std::lock_guard<std::mutex> g (lock);
        auto it = hashes.find (key);

        if (body["hash"].toString().isEmpty() || it == hashes.end() || it->second != body["hash"].toString())
            return StoreAnswer::failure ("STATUS604");
    }
    else if (! StoreCatalogue::passwordMatches (user, body["password"].toString()))
    {
        return StoreAnswer::failure ("STATUS600");
    }

    if (fixedStatus.isNotEmpty())
        return StoreAnswer::failure (fixedStatus);

    auto payload = StoreJson::object();

    {
        // Token and hash are stored together under the lock. A further login adds its token beside
        // the user's earlier ones but overwrites the user's hash, so an older hash then fails with
        // STATUS604.
        std::lock_guard<std::mutex> g (lock);
        auto token = newSecret (32);
        auto hash = newSecret (40);

        tokens[token] = { user["email"].toString(), Time::getMillisecondCounter(), 0 };
        hashes[key] = hash;

        set (payload, "token", token);
        set (payload, "hash", hash);
    }

    set (payload, "email", user["email"]);
    set (payload, "displayName", user["displayName"]);
    return StoreAnswer::ok (payload);
}

var StoreServer::Impl::extraItem (const String& id)
{
    // Five letters, one separator and five digits make 11 characters. The length is checked before
    // id[5] and substring are used. Example: "BENCH-00012" gives number "00012" and n 12.
    if (catalogue.getItems().isEmpty() || id.length() != 11 || ! id.startsWithIgnoreCase ("BENCH")
         || (id[5] != '-' && id[5] != '_') || ! id.substring (6).containsOnly ("0123456789"))
        return {};

    auto number = id.substring (6);
    auto n = number.getIntValue();

    {
        // Locks for itself, so a caller must not hold the lock.
        std::lock_guard<std::mutex> g (lock);

        // With 3 switched on, 00001 to 00003 exist; 00000 and 00004 are unknown.
        if (n < 1 || n > extraPurchased)
            return {};
    }

    auto model = catalogue.getItems().getFirst();
    // A var shares its object when copied, so without clone the lines below would rename the
    // catalogue's own first item.
    auto item = model.clone();

    if (auto* o = item.getDynamicObject())
    {
        o->setProperty ("itemId", "BENCH-" + number);
        o->setProperty ("itemShortDesc", "Bench Plug-in " + number);
        o->setProperty ("masterId", "BENCH_" + number);

        auto modelThumb = model["thumbId"].toString();

        // Example: for number 00012, "img/a.png" becomes "extra/00012-a.png", a picture name that
        // no other product shares.
        if (modelThumb.isNotEmpty())
            o->setProperty ("thumbId", "extra/" + number + "-" + modelThumb.fromLastOccurrenceOf ("/", false, false));
    }

    return item;
}

var StoreServer::Impl::findItemByMasterId (const String& masterId)
{
    auto item = catalogue.findItemByMasterId (masterId);
    return item.isObject() ? item : extraItem (masterId);
}

StoreAnswer StoreServer::Impl::purchased (const var& user, const var& body)
{
    bool optimize = (bool) body["optimizePurchasedView"];
    Array<var> list;

    // An owned item that isn't listed is left out only when the client asks for the optimized
    // view.
    for (auto& item : catalogue.getItems())
        if (StoreCatalogue::findOwnership (user, item["itemId"].toString()).isObject()
             && (! optimize || isListed (item)))
            list.add (listElement (user, item, listPlain));

    int extra;
    {
        // Copied out, so that the lock isn't held while the list is built; the entries then agree
        // with one count even if it changes meanwhile.
        std::lock_guard<std::mutex> g (lock);
        extra = extraPurchased;
    }

    if (extra > 0 && ! catalogue.getItems().isEmpty())
    {
        auto model = catalogue.getItems().getFirst();

        for (int i = 1; i <= extra; ++i)
        {
            // Five digits, as extraItem expects: 7 becomes "00007".
            auto number = String (i).paddedLeft ('0', 5);
            // Built anew on each pass: entries that shared one object would all end up with the
            // last number.
            auto element = listElement (user, model, listPlain);
            auto* itemObj = element["item"].getDynamicObject();
            itemObj->setProperty ("itemId", "BENCH-" + number);
            itemObj->setProperty ("itemShortDesc", "Bench Plug-in " + number);

            // A picture of its own for each, as a real catalogue has (the model's, under a name
            // of the product's: see handleMedia).
            auto modelThumb = model["thumbId"].toString();

            if (modelThumb.isNotEmpty())
                itemObj->setProperty ("thumbId", "extra/" + number + "-" + modelThumb.fromLastOccurrenceOf ("/", false, false));
            element["release"].getDynamicObject()->setProperty ("releaseMasterId", "BENCH_" + number);
            // The user may not own the model, whose flag would then be 0.
            element.getDynamicObject()->setProperty ("purchased", 1);
            list.add (element);
        }
    }

    auto payload = StoreJson::object();
    set (payload, "item", list);
    return StoreAnswer::ok (payload);
}

StoreAnswer StoreServer::Impl::search (const var& user, const var& body)
{
    // Trimmed, so a query of blanks counts as none and matches everything listed.
    auto query = body["query"].toString().trim();
    Array<var> hits;

    for (auto& item : catalogue.getItems())
        if (isListed (item) && matches (item, query))
            hits.add (listElement (user, item, listPlain));

    auto payload = StoreJson::object();
    set (payload, "item", hits);
    return StoreAnswer::ok (payload);
}

StoreAnswer StoreServer::Impl::chartAnswer (const var& user, const var& body)
{
    Array<var> sections;

    // Appends one section to the answer. Both branches below go through it, so their sections have
    // the same shape, and an empty member list still gives a section.
    auto addSection = [&] (const String& title, const String& text, const Array<var>& members)
    {
        Array<var> entries;

        for (auto& item : members)
            entries.add (listElement (user, item, listChart));

        auto itemsObj = StoreJson::object();
        set (itemsObj, "item", entries);

        auto section = StoreJson::object();
        set (section, "chartShortDesc", title);
        set (section, "chartLongDesc", text);
        set (section, "items", itemsObj);
        sections.add (section);
    };

    // Here query is a switch, not a search text: it chooses between the whole listed catalogue and
    // the sections the catalogue lays out itself.
    if ((bool) body["query"])
    {
        // the whole listed catalogue, one section per category
        StringArray categories;

        for (auto& item : catalogue.getItems())
            if (isListed (item))
                categories.addIfNotAlreadyThere (item["catShortDesc"].toString());

        categories.sortNatural();

        for (auto& category : categories)
        {
            Array<var> members;

            // Both passes compare the category exactly, so each listed item lands in one section
            // and none is lost.
            for (auto& item : catalogue.getItems())
                if (isListed (item) && item["catShortDesc"].toString() == category)
                    members.add (item);

            addSection (category, "Every product in " + category, members);
        }
    }
    else if (auto* chartSections = catalogue.getChart().getArray())
    {
        for (auto& section : *chartSections)
        {
            Array<var> members;

            // Ids are taken as the chart names them, listed or not; unknown ones are skipped.
            if (auto* ids = section["items"].getArray())
                for (auto& id : *ids)
                    if (auto item = catalogue.findItem (id.toString()); item.isObject())
                        members.add (item);

            addSection (section["chartShortDesc"].toString(), section["chartLongDesc"].toString(), members);
        }
    }

    auto payload = StoreJson::object();
    set (payload, "chart", sections);
    return StoreAnswer::ok (payload);
}

StoreAnswer StoreServer::Impl::detail (const var& user, const var& body)
{
    auto item = catalogue.findItem (body["itemId"].toString());

    if (! item.isObject())
        return StoreAnswer::failure ("STATUS602");

    auto payload = StoreJson::object();
    set (payload, "item", Array<var> { listElement (user, item, listDetail) });
    return StoreAnswer::ok (payload);
}

// Recognises the client's files by name and groups them by product: several files of one product
// become entries under it. keys, products and entries run in step, so one index names the same
// product in all three.
StoreAnswer StoreServer::Impl::map (const var& user, const var& body)
{
    auto* requested = body["items"].getArray();

    if (requested == nullptr)
        return StoreAnswer::failure ("STATUS500");

    Array<var> products;
    std::vector<Array<var>> entries;
    StringArray keys;

    for (auto& entry : *requested)
    {
        auto path = entry["masterId"].toString();
        // Either separator may come from the client. Example: "C:\Plug\Foo.v2.dll" gives
        // "Foo.v2.dll" and then "Foo.v2", as only the last dot ends the name.
        auto fileName = path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
        auto masterId = fileName.upToLastOccurrenceOf (".", false, false);
        auto item = findItemByMasterId (masterId);

        // A file the store doesn't know is left out, so the answer may hold fewer entries than
        // were asked for.
        if (path.isEmpty() || ! item.isObject())
            continue;

        auto key = item["itemId"].toString();
        auto index = keys.indexOf (key);

        if (index < 0)
        {
            // An extra purchased product is owned as the item it copies.
            auto owned = StoreCatalogue::findOwnership (user, extraItem (key).isObject() ? catalogue.getItems().getFirst()["itemId"].toString() : key);
            auto product = StoreJson::object();
            set (product, "itemId", key);
            set (product, "purchased", owned.isObject() ? 1 : 0);
            set (product, "grantMaskNum", owned.isObject() ? (int) owned["grantMaskNum"] : 0);
            set (product, "releaseCount", item["releases"].size());

            keys.add (key);
            products.add (product);
            entries.emplace_back();
            index = keys.size() - 1;
        }

        auto latest = StoreCatalogue::latestRelease (item);
        auto e = StoreJson::object();
        // The path goes back unchanged, so that the client can match the entry to its file; the
        // catalogue's master id goes in releaseMasterId.
        set (e, "masterId", path);
        set (e, "itemShortDesc", item["itemShortDesc"]);
        set (e, "releaseId", latest["releaseId"]);
        set (e, "releaseMasterId", item["masterId"]);

        if (item["thumbId"].toString().isNotEmpty())
            set (e, "thumbId", item["thumbId"]);

        entries[(size_t) index].add (e);
    }

    // Attached at the end because turning an array into a var copies it: entries added later would
    // be missing from the answer.
    for (int i = 0; i < products.size(); ++i)
        set (products.getReference (i), "entries", entries[(size_t) i]);

    auto payload = StoreJson::object();
    set (payload, "product", products);
    return StoreAnswer::ok (payload);
}

StoreAnswer StoreServer::Impl::updates (const var&, const var& body)
{
    auto history = body["history"];

    if (! history.isObject())
        return StoreAnswer::failure ("STATUS500");

    // Three ways to find the item, in this order: its id in the catalogue, its id as an extra
    // product, and the master id that buildHeader stored in the history's detail.
    auto item = catalogue.findItem (history["itemId"].toString());

    if (! item.isObject())
        item = extraItem (history["itemId"].toString());

    if (! item.isObject())
        item = findItemByMasterId (history["detail"]["targetMasterId"].toString());

    if (! item.isObject())
        return StoreAnswer::failure ("STATUS602");

    Array<var> releases;

    // Every release is listed, the installed one too; choosing is left to the client, which passes
    // the chosen id to retrieveUpdate.
    if (auto* list = item["releases"].getArray())
    {
        for (auto& r : *list)
        {
            auto e = StoreJson::object();
            set (e, "releaseId", r["releaseId"]);
            set (e, "releaseLongDesc", r["releaseLongDesc"]);
            set (e, "releaseSize", r["releaseSize"]);
            set (e, "releaseDate", r["releaseDate"]);
            releases.add (e);
        }
    }

    auto payload = StoreJson::object();
    set (payload, "histoRelease", releases);
    return StoreAnswer::ok (payload);
}

StoreAnswer StoreServer::Impl::vendor (const var& user)
{
    auto label = user["vendorLabel"].toString();
    auto payload = StoreJson::object();
    set (payload, "vendorLabel", label.isNotEmpty() ? label : catalogue.getVendorLabel());
    return StoreAnswer::ok (payload);
}

StoreAnswer StoreServer::Impl::serverAddress()
{
    String url;
    {
        // The redirect can change while requests run, so it is copied under the lock; when it is
        // empty, the client gets this server's own address.
        std::lock_guard<std::mutex> g (lock);
        url = redirectAddress;
    }

    auto payload = StoreJson::object();
    set (payload, "url", url.isNotEmpty() ? url : baseAddress());
    return StoreAnswer::ok (payload);
}

StoreAnswer StoreServer::Impl::providerAddress (const var& body)
{
    // The address that failed yields the file name. Example: "/providers/one/sub/a.zip" loses
    // everything up to "one/", leaving "sub/a.zip" with its folder; an address without
    // "/providers/" keeps just what follows the last slash.
    auto failed = body["providerAddress"].toString();

    if (failed.isEmpty())
        return StoreAnswer::failure ("STATUS500");

    // the same file from every provider; the client drops the one that failed
    auto fileName = failed.containsIgnoreCase ("/providers/")
                        ? failed.fromFirstOccurrenceOf ("/providers/", false, true).fromFirstOccurrenceOf ("/", false, false)
                        : failed.fromLastOccurrenceOf ("/", false, false);

    Array<var> list;

    for (auto& provider : catalogue.getProviders())
    {
        auto e = StoreJson::object();
        set (e, "providerAddress", providerAddressFor (provider, fileName));
        list.add (e);
    }

    auto payload = StoreJson::object();
    set (payload, "update", list);
    return StoreAnswer::ok (payload);
}

StoreAnswer StoreServer::Impl::version (const var& body)
{
    auto channel = (int) body["orvelant_channel"];
    auto entry = catalogue.findProgramChannel (channel);

    if (! entry.isObject())
        return StoreAnswer::failure ("STATUS500");

    auto versionText = entry["version"].toString();
    {
        std::lock_guard<std::mutex> g (lock);

        // An override replaces the version text alone; id and description stay those of the
        // catalogue's channel, and an empty override counts as none.
        if (auto it = programVersions.find (channel); it != programVersions.end() && it->second.isNotEmpty())
            versionText = it->second;
    }

    auto archive = providerAddressFor ("primary", "orvelant.zip");
    auto payload = StoreJson::object();
    set (payload, "orvelant_id", entry["id"]);
    set (payload, "orvelant_version", versionText);
    set (payload, "orvelant_desc", entry["desc"]);
    set (payload, "orvelant_provider_address_win", archive);
    set (payload, "orvelant_provider_address_mac", archive);
    return StoreAnswer::ok (payload);
}
