/*
 * Loads catalogue.json into memory and answers lookups on it. After load() has checked the outer
 * shape, the queries walk the parsed tree and treat a missing or wrongly typed member as empty, so
 * they give back a void var, an empty text or an empty File instead of failing. Items are also
 * indexed by upper-case id; the other records are searched in order and the first match wins. File
 * lookups turn ids into paths below the catalogue folder.
 */
#include "store/StoreCatalogue.h"

#include <juce_cryptography/juce_cryptography.h>

using namespace juce;

namespace
{
    // Anything but an array gives an empty one, so callers can loop over an optional member
    // without testing it.
    Array<var> arrayOf (const var& value)
    {
        if (auto* a = value.getArray())
            return *a;

        return {};
    }
}

Result StoreCatalogue::load (const File& catalogueFolder)
{
    folder = catalogueFolder;
    items.clear();
    users.clear();
    itemIndex.clear();

    auto file = folder.getChildFile ("catalogue.json");

    if (! file.existsAsFile())
        return Result::fail ("No catalogue.json in " + folder.getFullPathName());

    var parsed;
    auto parseResult = JSON::parse (file.loadFileAsString(), parsed);

    if (parseResult.failed())
        return Result::fail ("catalogue.json: " + parseResult.getErrorMessage());

    if (! parsed.isObject() || ! parsed["items"].isArray() || ! parsed["users"].isArray())
        return Result::fail ("catalogue.json: \"items\" and \"users\" arrays are required");

    root = parsed;
    chart = root["chart"];
    items = arrayOf (root["items"]);
    users = arrayOf (root["users"]);

    for (int i = 0; i < items.size(); ++i)
    {
        auto id = items.getReference (i)["itemId"].toString();

        if (id.isEmpty() || ! items.getReference (i)["releases"].isArray())
            return Result::fail ("catalogue.json: item " + String (i) + " lacks an itemId or releases");

        // Upper-case keys make the lookup ignore case. Of two items with the same id, the later
        // one takes the index.
        itemIndex.set (id.toUpperCase(), i);
    }

    return Result::ok();
}

//==============================================================================
var StoreCatalogue::findUser (const String& email) const
{
    for (auto& user : users)
        if (user["email"].toString().equalsIgnoreCase (email.trim()))
            return user;

    return {};
}

String StoreCatalogue::passwordDigest (const String& salt, const String& password)
{
    // The salt comes first; turning the order round would make all stored digests useless.
    return SHA256 ((salt + password).toUTF8()).toHexString();
}

bool StoreCatalogue::passwordMatches (const var& user, const String& password)
{
    auto stored = user["passwordDigest"].toString();
    // A record without a digest, or a void user, matches no password. The comparison is
    // case-sensitive, so the catalogue must hold the digest in lower-case hex as toHexString()
    // writes it.
    return stored.isNotEmpty() && passwordDigest (user["passwordSalt"].toString(), password) == stored;
}

var StoreCatalogue::findItem (const String& itemId) const
{
    auto key = itemId.toUpperCase();

    // The test is needed because the map gives 0 for an unknown key, which would be taken for the
    // first item.
    if (itemIndex.contains (key))
        return items[itemIndex[key]];

    return {};
}

var StoreCatalogue::findItemByMasterId (const String& masterId) const
{
    for (auto& item : items)
        if (item["masterId"].toString().equalsIgnoreCase (masterId))
            return item;

    return {};
}

var StoreCatalogue::findRelease (const var& item, const String& releaseId)
{
    for (auto& release : arrayOf (item["releases"]))
        if (release["releaseId"].toString().equalsIgnoreCase (releaseId.trim()))
            return release;

    return {};
}

var StoreCatalogue::latestRelease (const var& item)
{
    auto releases = arrayOf (item["releases"]);
    // The order of the list decides, not a date or version number, so new releases must be
    // appended.
    return releases.isEmpty() ? var() : releases.getLast();
}

var StoreCatalogue::findOwnership (const var& user, const String& itemId)
{
    for (auto& owned : arrayOf (user["owned"]))
        if (owned["itemId"].toString().equalsIgnoreCase (itemId))
            return owned;

    return {};
}

//==============================================================================
String StoreCatalogue::getVendorLabel() const
{
    return root["vendorLabel"].toString();
}

StringArray StoreCatalogue::getProviders() const
{
    StringArray names;

    for (auto& name : arrayOf (root["providers"]))
        names.add (name.toString());

    // With no providers in the catalogue there is still one name for building addresses and for
    // checking them.
    if (names.isEmpty())
        names.add ("primary");

    return names;
}

var StoreCatalogue::findProgramChannel (int channel) const
{
    for (auto& entry : arrayOf (root["program"]["channels"]))
        if ((int) entry["channel"] == channel)
            return entry;

    return {};
}

File StoreCatalogue::getProgramArchive() const
{
    auto relative = root["program"]["archive"].toString();
    return relative.isEmpty() ? File() : folder.getChildFile (relative);
}

File StoreCatalogue::getArchiveFile (const String& packedId) const
{
    // An Identifier must not be made from empty text, so "-" is looked up instead.
    auto entry = root["archives"][Identifier (packedId.isEmpty() ? String ("-") : packedId)];

    if (! entry.isObject())
        return {};

    auto archives = folder.getChildFile ("archives");
    auto file = folder.getChildFile (entry["file"].toString());

    // getChildFile() resolves ".." parts, so the check is made on the final path. An entry without
    // a file name resolves to the catalogue folder itself and is turned down too.
    return file.isAChildOf (archives) ? file : File();
}

double StoreCatalogue::getArchiveMegabytes (const String& packedId) const
{
    auto entry = root["archives"][Identifier (packedId.isEmpty() ? String ("-") : packedId)];
    // A size of 5242880 gives 5.0, and an unknown id gives 0.
    return (double) entry["size"] / (1024.0 * 1024.0);
}

File StoreCatalogue::getMediaFile (const String& mediaId) const
{
    auto media = folder.getChildFile ("media");
    auto relative = mediaId.replaceCharacter ('\\', '/');

    // getChildFile() would take an absolute path as it is, leaving the media folder out of it. The
    // test for ".." also turns down names that merely contain two dots.
    if (relative.isEmpty() || relative.startsWithChar ('/') || relative.contains (".."))
        return {};

    auto file = media.getChildFile (relative);
    return file.isAChildOf (media) ? file : File();
}

//==============================================================================
bool StoreCatalogue::componentMatchesMask (const var& component, int targetMask)
{
    // One matching format is enough, but the architecture must fit as well: "vst3" with "x64"
    // serves 0x8002 and not 0x8001. The texts are split at commas without trimming, so the list
    // must hold no blanks.
    auto formats = StringArray::fromTokens (component["formats"].toString().toLowerCase(), ",", {});
    auto arch = component["arch"].toString().toLowerCase();

    if (! formats.contains ("any"))
    {
        bool served = (formats.contains ("vst2") && (targetMask & 0x4000) != 0)
                   || (formats.contains ("vst3") && (targetMask & 0x8000) != 0)
                   || (formats.contains ("component") && (targetMask & 0x10000) != 0)
                   || (formats.contains ("aax") && (targetMask & 0x20000) != 0);

        if (! served)
            return false;
    }

    if (arch == "x64")
        return (targetMask & 0x2) != 0;

    if (arch == "x86")
        return (targetMask & 0x1) != 0;

    // Any other architecture text, or none, fits each mask.
    return true;
}

StringArray StoreCatalogue::placedPaths (const var& component)
{
    StringArray paths;

    if (auto* files = component["placedFiles"].getArray())
    {
        for (auto& f : *files)
            paths.add (f.toString());

        return paths;
    }

    auto path = component["componentPathId"].toString();

    if (path.endsWithChar ('*'))
        path = path.dropLastCharacters (1);

    if (path.isNotEmpty())
        paths.add (path);

    return paths;
}
