/*
 * Builds a complete demo store in the output folder: product archives, pictures, a program archive
 * and, last, catalogue.json describing them. generate() drives it; each make function writes its
 * product's archives at once and returns the JSON item, while writeArchive() records file and size
 * under the packed id. Those records later give the release sizes, so sizing has to follow the
 * make calls. Items are shared objects, which lets generate() link and adjust them after they are
 * in the list. Write errors collect in one member, the first one kept, and are checked just before
 * the JSON is written.
 */
#include "tools/catalogue/CatalogueGenerator.h"
#include "store/StoreCatalogue.h"
#include "platform/CheckedFile.h"

#include <zip.h>

using namespace juce;

namespace
{
    // Target mask bits of the products
    constexpr int bits32 = 0x1, bits64 = 0x2, pluginBit = 0x4, standardBit = 0x400;
    // The bits are combined with |, both for what an item supports and for what a user is granted.
    // A 64-bit VST2 library has 0x2 | 0x4 | 0x400 | 0x4000 = 0x4406.
    constexpr int vst2Bit = 0x4000, vst3Bit = 0x8000, aaxBit = 0x20000;

    // The var holds a counted reference to the object, so copies of it share one set of
    // properties. A change made through a copy is seen by whoever holds another.
    var object()                                    { return var (new DynamicObject()); }
    // The var has to hold a DynamicObject, as the pointer is used unchecked. Setting a name again
    // replaces its value; generate() relies on this to change items that are already built. The
    // const applies to the var, not to the object behind it.
    void set (const var& o, const char* n, const var& v)  { o.getDynamicObject()->setProperty (n, v); }

    // Gives the UTF-8 bytes without a closing zero, so a text file in an archive ends with its
    // last character.
    MemoryBlock text (const String& s)
    {
        MemoryBlock m;
        m.append (s.toRawUTF8(), s.getNumBytesAsUTF8());
        return m;
    }

    // The length is passed in because some patterns contain a zero byte, at which a plain C string
    // would end.
    MemoryBlock bytes (const char* data, size_t size)  { return MemoryBlock (data, size); }

    /** A 32-byte vendor placeholder: the text, blanks to the end. */
    MemoryBlock padded (const MemoryBlock& start)
    {
        MemoryBlock m (start);
        // Fills up to exactly 32 bytes: a 26-byte text gets six blanks. A longer text would stay
        // as it is, so the input must not exceed 32 bytes.
        while (m.getSize() < 32)
            m.append (" ", 1);
        return m;
    }

    /** A plug-in binary: a header (a PE header for a plug-in), the patterns spread through
        filler bytes above 0x7f (so no pattern can appear by chance) and a closing version text. */
    MemoryBlock binary (const String& title, const std::vector<MemoryBlock>& patterns, int fillerSize = 6000)
    {
        // The seed comes from the title, so the same title and patterns give the same bytes on
        // every run, and different titles give different filler.
        Random random (title.hashCode64());
        MemoryOutputStream out;
        out.write ("MZ", 2);

        // A plug-in is a Windows image of its word size, as the hosts (and the check after a
        // job) read it: the "MZ" header points at a PE header with the machine type.
        if (title.contains ("VST") || title.contains ("AAX"))
        {
            // "x86_64" contains "x86", hence the second test. "Qel VST3 x86_64 2.3.1" becomes a
            // 64-bit image and "Qel VST2 x86 2.3.1" a 32-bit one; a plug-in title that names
            // neither counts as 64-bit.
            const bool x86 = title.contains ("x86") && ! title.contains ("x86_64");

            // The PE offset field sits at 0x3c, so 58 zero bytes follow the two of "MZ".
            while (out.getPosition() < 0x3c)
                out.writeByte (0);

            // Written little-endian, these four bytes fill 0x3c to 0x3f. The PE signature
            // therefore starts at 0x40, the very offset stored here; anything inserted between the
            // two writes would break the link.
            out.writeInt (0x40);
            out.write ("PE\0\0", 4);
            // The machine type is two bytes, little-endian. The cast makes 0x8664 a negative short
            // but leaves its bits unchanged.
            out.writeShort ((short) (x86 ? 0x014c : 0x8664));
        }

        // writeString() ends the text with a zero byte, which separates the title from the filler
        // after it.
        out.writeString ("Brenholt Audio binary - " + title);

        auto fill = [&] (int n)
        {
            for (int i = 0; i < n; ++i)
                out.writeByte ((char) (0x80 | random.nextInt (0x80)));
        };

        for (auto& p : patterns)
        {
            // The filler is split into one part more than there are patterns, so that each pattern
            // has filler on both sides. With 6000 bytes and five patterns each gap is 1000 bytes.
            // The count is cast to int to keep the division signed; a remainder is dropped.
            fill (fillerSize / (int) (patterns.size() + 1));
            out.write (p.getData(), p.getSize());
        }

        // The last gap. Without patterns this is the whole filler in one run.
        fill (fillerSize / (int) (patterns.size() + 1));
        out.writeString ("version info: " + title);
        return out.getMemoryBlock();
    }

    // Months count from 0 in juce::Time, so this is 1 March 2024, 12:00 local time. A constant
    // date keeps the archives from changing with the day they are made.
    Time fixedTime()                                { return Time (2024, 2, 1, 12, 0, 0, 0, true); }

    // The values go in unescaped, one per line, so none of them may contain a line break.
    String descriptorText (const String& masterId, const String& product, const String& releaseId)
    {
        return "ORVELANT-DESCRIPTOR 1\r\nmasterId=" + masterId + "\r\nproduct=" + product
             + "\r\nrelease=" + releaseId + "\r\n";
    }

    // Values are inserted without XML escaping and must not contain & or <. An empty vendor still
    // gives its element, as for Kestrel and the first release of each S4 library.
    String magicXml (const String& magic, const String& vendor, const String& product)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<MASTER>\n  <MAGIC>" + magic + "</MAGIC>\n  <VENDOR>"
             + vendor + "</VENDOR>\n  <PRODUCT>" + product + "</PRODUCT>\n</MASTER>\n";
    }

    // Removes every blank and hyphen, not just those at the ends: "Grand Piano" becomes
    // "GrandPiano".
    String compact (const String& name)             { return name.removeCharacters (" -"); }

    // packedId must name an archive passed to writeArchive(), since generate() looks up its size
    // by this id. The path is the one inside that archive, or a pattern ending in *. The defaults
    // describe a file for any format and word size that is placed on an update.
    var component (const String& id, const String& type, const String& path, const String& packedId,
                   const String& targetPathId, const String& formats = "any", const String& arch = "any",
                   const String& role = "update", bool executable = false)
    {
        auto c = object();
        set (c, "componentId", id);
        set (c, "componentTypeId", type);
        set (c, "componentPathId", path);
        set (c, "packedId", packedId);
        set (c, "targetPathId", targetPathId);
        set (c, "formats", formats);
        set (c, "arch", arch);
        set (c, "role", role);
        set (c, "executable", executable);
        return c;
    }

    // Both ids are plain text and nothing here checks them. They have to match an item and one of
    // its releases, such as "ENGINE" with "2.2.7" or "2.3.1" from makeEngine().
    var dependency (const String& itemId, const String& toReleaseId, bool keepGreatest)
    {
        auto d = object();
        set (d, "itemId", itemId);
        set (d, "toReleaseId", toReleaseId);
        set (d, "keepGreatest", keepGreatest);
        return d;
    }

    // The grant uses the same bits as an item's targetMaskNum but may hold fewer, so a user can
    // own a product in some of its formats.
    var owned (const String& itemId, int grant)
    {
        auto o = object();
        set (o, "itemId", itemId);
        set (o, "grantMaskNum", grant);
        return o;
    }

    // The engine's and the setup maker's byte patterns
    const MemoryBlock engineSignature      = bytes ("qEl9", 4);
    // The signature read backwards. The two patterns differ, so a search for one does not find the
    // other.
    const MemoryBlock engineSignatureRev   = bytes ("9lEq", 4);
    const MemoryBlock engineName           = bytes ("QELSORVEXVST3", 13);
    // 26 characters and six blanks. The 32 bytes are a fixed-size field, so its length has to stay
    // the same whatever text it holds.
    const MemoryBlock neutralVendor        = padded (bytes ("VENDOR info reserved space", 26));
    const MemoryBlock setupSignature       = bytes ("S406", 4);
    const MemoryBlock setupSignatureRev    = bytes ("604S", 4);
    // The third byte is zero and belongs to the pattern. The length 11 counts it.
    const MemoryBlock setupName            = bytes ("S4\0VEX4VST3", 11);
    // Also 32 bytes long, with a zero byte after the name and the rest of the reserved text behind
    // it.
    const MemoryBlock makerVendor          = padded (bytes ("Brenholt\0fo reserved space", 26));
}

//==============================================================================
CatalogueGenerator::CatalogueGenerator (const File& outputFolder, const SetupPrograms& setupPrograms)
    : output (outputFolder), programs (setupPrograms)
{
}

// Work goes on after a failure; the message is kept until generate() checks it at the end. Later
// messages are dropped, as they are often consequences of the first.
void CatalogueGenerator::fail (const String& message)
{
    if (error.isEmpty())
        error = message;
}

// Builds the archive in memory, so the result can be written to disk or, as makeSorvex() does with
// its templates, placed inside another archive.
MemoryBlock CatalogueGenerator::zipBytes (const Entries& entries)
{
    // The builder owns the streams it is given, and each stream keeps its own copy of the data
    // (the true), so nothing refers to the entries afterwards. Level 0 stores an entry and 9
    // deflates it as far as possible; the extension decides, in any letter case.
    ZipFile::Builder builder;

    // Plug-in binaries are stored, as archivers do with what barely compresses; the rest is deflated.
    for (auto& e : entries)
        builder.addEntry (new MemoryInputStream (e.data, true),
                          e.path.endsWithIgnoreCase (".dll") || e.path.endsWithIgnoreCase (".vst3")
                              || e.path.endsWithIgnoreCase (".aaxplugin") ? 0 : 9,
                          e.path, fixedTime());

    MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

// Returns an empty text on success and a message otherwise. The caller passes the message to
// fail().
String CatalogueGenerator::writeZip64 (const File& file, const Entries& entries)
{
    file.deleteFile();
    int code = 0;
    // The flags create the file or discard what it held. When no archive comes back, the reason is
    // in code, as there is no archive object to ask.
    auto* archive = zip_open (file.getFullPathName().toRawUTF8(), ZIP_CREATE | ZIP_TRUNCATE, &code);

    if (archive == nullptr)
        return "can't create " + file.getFullPathName() + " (libzip error " + String (code) + ")";

    // Time counts milliseconds and libzip takes seconds.
    const auto mtime = (time_t) (fixedTime().toMilliseconds() / 1000);

    for (auto& e : entries)
    {
        // libzip reads the bytes when the archive is closed; the entries outlive that.
        auto* source = zip_source_buffer (archive, e.data.getData(), e.data.getSize(), 0);
        // Without a source the index is set to -1, so a failed source and a failed add share the
        // error path below.
        auto index = source != nullptr ? zip_file_add (archive, e.path.toRawUTF8(), source, ZIP_FL_ENC_UTF_8) : -1;

        if (index < 0)
        {
            // A successful add hands the source to the archive. After a failed one it still
            // belongs to this function and has to be freed here.
            if (source != nullptr)
                zip_source_free (source);

            // The text belongs to the archive, so it is copied into a String before zip_discard()
            // releases it. Discarding also drops the entries added so far without writing them.
            String message = zip_strerror (archive);
            zip_discard (archive);
            return "can't add " + e.path + ": " + message;
        }

        // libzip would deflate by default. The many entries here are short texts, so they are
        // stored.
        zip_set_file_compression (archive, (zip_uint64_t) index, ZIP_CM_STORE, 0);
        zip_file_set_mtime (archive, (zip_uint64_t) index, mtime, 0);
    }

    // The file is really written here, which is why the entries must live until this call and why
    // disk errors appear this late. A failed close leaves the archive open, so it still has to be
    // discarded.
    if (zip_close (archive) != 0)
    {
        String message = zip_strerror (archive);
        zip_discard (archive);
        return "can't write " + file.getFullPathName() + ": " + message;
    }

    return {};
}

// packedId names the file and keys the record, so it must be unique: a second archive with the
// same id would replace both the file and its entry.
void CatalogueGenerator::writeArchive (const String& packedId, const Entries& entries)
{
    auto relative = "archives/" + packedId + ".zip";
    auto file = output.getChildFile (relative);

    // JUCE's writer knows only the classic records; a bigger archive is written as zip64.
    if (entries.size() > 0xffff)
    {
        // Reached from 65536 entries on. An archive with exactly 65535 still goes through JUCE's
        // writer.
        if (auto failed = writeZip64 (file, entries); failed.isNotEmpty())
            fail (failed);
    }
    else if (auto data = zipBytes (entries); CheckedFile::write (file, data.getData(), data.getSize()).isNotEmpty())
    {
        fail ("can't write " + file.getFullPathName());
    }

    // The record is made after a failed write too. It does no harm to the catalogue, because
    // generate() then returns the error instead of writing the JSON. The path is kept relative to
    // the output folder.
    auto record = object();
    set (record, "file", relative);
    // Read from the disk, so it has to come after the write. This is the packed size, from which
    // the release sizes are added up.
    set (record, "size", file.getSize());
    archives->setProperty (packedId, record);
}

void CatalogueGenerator::writePicture (const String& mediaId, int width, int height, const String& title,
                                       const String& subtitle)
{
    // The hash picks a hue from 0 to 1. Going through uint32 first keeps negative hashes from
    // giving a negative hue. As only the title counts, a product's thumbnail and gallery picture
    // get the same colour.
    auto hue = (float) (uint32) title.hashCode() / (float) 0xffffffffu;
    auto base = Colour::fromHSV (hue, 0.55f, 0.75f, 1.0f);

    Image image (Image::RGB, width, height, true);
    {
        // The inner scope ends the drawing context before the image is encoded below, so that
        // pending drawing has reached the pixels.
        Graphics g (image);
        g.setGradientFill (ColourGradient (base.brighter (0.4f), 0.0f, 0.0f,
                                           base.darker (0.6f), (float) width, (float) height, false));
        g.fillAll();

        g.setColour (Colours::white.withAlpha (0.18f));
        // Six circles as high as the picture, their centres spread evenly from the left edge to
        // the right. At 180 by 100 the centres lie at x = 0, 36, 72, 108, 144 and 180, and each
        // circle sits 3 pixels lower than the one before.
        for (int i = 0; i < 6; ++i)
            g.drawEllipse ((float) (width * i / 5 - height / 2), (float) (height / 4 + i * 3),
                           (float) height, (float) height, 2.0f);

        // The texts keep a margin of 12 pixels and are made smaller until they fit whole: a
        // long name is never cut ("Tavlin Sphere Sy...") nor drawn against the edge.
        const auto margin = 12;
        // The width between the two margins: 156 pixels for a thumbnail of 180, 456 for a gallery
        // picture of 480.
        const auto room = (float) (width - 2 * margin);

        // Text width grows in proportion to font height, so one scaling step is enough. A title at
        // height 24 that measures 200 pixels in a room of 156 is drawn at 24 * 156 / 200 = 18.72.
        auto fitted = [room] (Font font, const String& text)
        {
            auto textWidth = font.getStringWidthFloat (text);
            return textWidth > room ? font.withHeight (font.getHeight() * room / textWidth) : font;
        };

        g.setColour (Colours::white);
        g.setFont (fitted (Font ((float) height * 0.24f, Font::bold), title));
        g.drawText (title, margin, height / 6, width - 2 * margin, height / 3, Justification::centredLeft, false);
        g.setFont (fitted (Font ((float) height * 0.14f), subtitle));
        g.drawText (subtitle, margin, height / 2, width - 2 * margin, height / 4, Justification::centredLeft, false);
    }

    MemoryOutputStream png;
    PNGImageFormat().writeImageToStream (image, png);

    // A media id may use either slash, and the file is placed under the forward form:
    // "thumbs\kestrel.png" is written to media/thumbs/kestrel.png. The id in the catalogue keeps
    // its own form.
    auto file = output.getChildFile ("media").getChildFile (mediaId.replaceCharacter ('\\', '/'));
    // Ids can hold further folders, such as thumbs/s4, that generate() has not created.
    file.getParentDirectory().createDirectory();

    if (CheckedFile::write (file, png.getData(), png.getDataSize()).isNotEmpty())
        fail ("can't write " + file.getFullPathName());
}

//==============================================================================
var CatalogueGenerator::baseItem (const String& itemId, const String& name, const String& kind,
                                  const String& category, const String& masterId, int targetMask,
                                  const String& targetPathId)
{
    // The slug goes into picture ids and addresses. It comes from the full display name, suffix
    // included: "Grand Piano S4" gives "grandpianos4". Two items with the same slug would share
    // their picture files.
    auto slug = compact (name).toLowerCase();
    auto item = object();
    set (item, "itemId", itemId);
    set (item, "itemShortDesc", name);
    set (item, "itemLongDesc", name + " by Brenholt Audio");
    set (item, "itemTypeFlag", kind);
    set (item, "targetMaskNum", targetMask);
    // Empty for all kinds but the engine, whose make function sets it afterwards.
    set (item, "itemTypeId", "");
    set (item, "itemDeveloperId", "BRENHOLT");
    set (item, "developerDesc", "Brenholt Audio");
    set (item, "catShortDesc", category);
    set (item, "masterId", masterId);
    set (item, "targetPathId", targetPathId);
    set (item, "itemDate", "20190305");
    set (item, "thumbId", "thumbs/" + slug + ".png");
    set (item, "galleryId", "gallery/" + slug + "_1.png");
    set (item, "detailAddress", "https://www.brenholt-audio.example/products/" + slug);
    set (item, "detailManual", "https://www.brenholt-audio.example/manuals/" + slug + ".pdf");
    set (item, "detailLongDesc", name + " is a " + category.toLowerCase()
                                     + " of the Brenholt Audio catalogue. It installs in every format its"
                                       " licence grants and keeps its settings across updates.");
    // Both lists start empty, so the members exist in the JSON even for items that generate() does
    // not link.
    set (item, "related", Array<var>());
    set (item, "options", Array<var>());
    // The engine ("E") and the framework ("F") come with other products as dependencies and are
    // marked as not listed.
    set (item, "listed", kind != "E" && kind != "F");
    return item;
}

// index is the release's position in its item, oldest first, and serves just to choose the date.
var CatalogueGenerator::release (const String& releaseId, const String& description, int index)
{
    auto r = object();
    set (r, "releaseId", releaseId);
    set (r, "releaseLongDesc", description);
    static const char* const dates[] = { "20230105", "20230512", "20230918", "20240130", "20240611" };
    // The index is limited to the five dates: 2 gives 20230918, and a sixth or later release would
    // repeat the last date.
    set (r, "releaseDate", dates[jlimit (0, 4, index)]);
    // generate() sets the real size once the archives are written.
    set (r, "releaseSize", 1);
    // Starts as an empty array so that the size calculation in generate(), which reads this member
    // without a check, finds one.
    set (r, "components", Array<var>());
    set (r, "dependencies", Array<var>());
    return r;
}

//==============================================================================
var CatalogueGenerator::makeVelta (const String& itemId, const String& name, const String& category, int formats,
                                   const String& vendor, const StringArray& releaseIds,
                                   const StringArray& engineReleases, const StringArray& frameworkReleases)
{
    // "Raven" gives VELTA_RAVEN. The id is used for the item, for the descriptor's text and for
    // its file name, which must agree.
    auto masterId = "VELTA_" + compact (name).toUpperCase();
    auto item = baseItem (itemId, name, "A", category, masterId, bits32 | bits64 | pluginBit | standardBit | formats,
                          "$PLUGIN\\");
    Array<var> releases;

    // Releases run from oldest to newest; the position selects the date, the matching dependencies
    // and, for the last one, the words "current release".
    for (int i = 0; i < releaseIds.size(); ++i)
    {
        auto rid = releaseIds[i];
        // Item id and release together, such as VELTA-RAVEN-1.10, keep the archive names apart.
        auto packed = itemId + "-" + rid;
        auto notes = "Docs/" + name + " " + rid + " Release Notes.txt";
        auto preset = name + "/" + name + " Factory.tfx";
        // The first three letters and the release digits, padded to four: Raven 1.10 gives
        // RAV-0110 and 1.8 gives RAV-0018.
        auto magic = compact (name).substring (0, 3).toUpperCase() + "-" + rid.removeCharacters (".").paddedLeft ('0', 4);

        // The archive holds descriptor, configuration, notes and presets but no plug-in binary.
        // Binaries come from the engine release named in the dependencies.
        writeArchive (packed, {
            { masterId + ".S2S", text (descriptorText (masterId, name, rid)) },
            { name + ".XML",     text (magicXml (magic, vendor, name)) },
            { notes,             text (name + " " + rid + "\r\n\r\n- " + category + " engine refinements\r\n") },
            { preset,            text ("TFX1 " + name + " factory presets for release " + rid + "\r\n") } });

        auto r = release (rid, name + " " + rid + (i == releaseIds.size() - 1 ? " - current release with"
                                                                              : " - earlier release with")
                                 + " improved " + category.toLowerCase() + " algorithms and experimental"
                                   " surround modes for every supported plug-in format", i);
        Array<var> components {
            component (itemId + "-S2S", "S2S", masterId + ".S2S", packed, "$PLUGIN\\"),
            component (itemId + "-XML", "XML", name + ".XML", packed, "$PLUGIN\\"),
            component (itemId + "-DOC", "DOC", notes, packed, "$PLUGIN\\"),
        };

        // served by the engine: placed under the product's names by the client
        if (formats & vst2Bit)  components.add (component (itemId + "-VST2", "ENG", name + ".dll*", packed, "$PLUGIN\\", "vst2", "any", "update", true));
        // A component is added for each format bit set in formats, so Kestrel, with VST2 and VST3,
        // gets no AAX component and no preset.
        if (formats & vst3Bit)  components.add (component (itemId + "-VST3", "ENG", name + ".vst3*", packed, "$PLUGIN\\", "vst3", "any", "update", true));
        if (formats & aaxBit)
        {
            components.add (component (itemId + "-AAX", "ENG", name + ".aaxplugin*", packed, "$PLUGIN\\", "aax", "any", "update", true));
            // The presets are in the archive for each format but get a component just with AAX,
            // aimed at the separate preset folder.
            components.add (component (itemId + "-PRESET", "TFX", preset, packed, "$AAXPRESET\\", "aax"));
        }

        set (r, "components", components);
        // A dependency list may be shorter than the release list; its last entry then serves the
        // rest. Heron has two releases and one engine entry, so both use 2.3.1. The engine is not
        // marked keepGreatest, the framework is.
        set (r, "dependencies", Array<var> { dependency ("ENGINE", engineReleases[jmin (i, engineReleases.size() - 1)], false),
                                             dependency ("FRAMEWORK-VCRT", frameworkReleases[jmin (i, frameworkReleases.size() - 1)], true) });
        releases.add (r);
    }

    set (item, "releases", releases);
    return item;
}

// Builds the item that the Velta products and S4 libraries depend on. Release ids used in their
// dependencies have to be in the list below.
var CatalogueGenerator::makeEngine()
{
    auto item = baseItem ("ENGINE", "Qel Engine", "E", "Engine", "QEL",
                          bits32 | bits64 | pluginBit | standardBit | vst2Bit | vst3Bit | aaxBit, "$PLUGIN\\");
    set (item, "itemTypeId", "ENG");

    auto variants = object();
    set (variants, "legacy", true);
    set (variants, "experimental", false);
    set (item, "engineVariants", variants);

    // Oldest first: the last id is treated as the current one when the binary size is chosen.
    StringArray ids { "2.2.7", "2.3.1" };
    Array<var> releases;

    for (int i = 0; i < ids.size(); ++i)
    {
        auto rid = ids[i];
        auto version = text ("V. " + rid + "\r\nQel engine\r\n");
        // The current 64-bit binary has a real plug-in's size, so that installing it shows a
        // download of several megabytes.
        auto vst3Binary = [&] (const String& arch)
        {
            // Just one binary is large: the 64-bit VST3 of the last release. Its 6 MiB fall into
            // six gaps of 1 MiB. As .vst3 files are stored and sizes round up, that release is
            // shown with 7 MiB.
            const bool large = arch == "x86_64" && i == ids.size() - 1;
            // The signature stands at both ends, with its reverse, the name and the 32-byte vendor
            // field between, so a search has to deal with more than one match.
            return binary ("Qel VST3 " + arch + " " + rid,
                           { engineSignature, engineName, engineSignatureRev, neutralVendor, engineSignature },
                           large ? 6 * 1024 * 1024 : 6000);
        };

        auto p = "ENGINE-" + rid;
        // Both VST2 archives contain a file called Qel.dll. They need separate packed ids, and the
        // component's arch tells which one applies.
        writeArchive (p + "-VST2-X64", { { "Qel.dll", binary ("Qel VST2 x64 " + rid, { engineSignature, engineSignatureRev }) } });
        writeArchive (p + "-VST2-X86", { { "Qel.dll", binary ("Qel VST2 x86 " + rid, { engineSignature, engineSignatureRev }) } });
        // One archive carries both word sizes, in separate folders of the bundle. Its component
        // therefore names no arch, unlike those for VST2 and AAX.
        writeArchive (p + "-VST3", {
            { "Qel.vst3/Contents/x86_64-win/Qel.vst3", vst3Binary ("x86_64") },
            { "Qel.vst3/Contents/x86-win/Qel x86.vst3", vst3Binary ("x86") },
            { "Qel.vst3/Contents/Resources/Version.txt", version } });
        writeArchive (p + "-AAX-X64", {
            { "velta.aaxplugin/Contents/x64/velta.aaxplugin", binary ("Qel AAX x64 " + rid, { engineSignature }) },
            { "velta.aaxplugin/Contents/Resources/Version.txt", version } });
        writeArchive (p + "-AAX-X86", {
            { "velta.aaxplugin/Contents/Win32/velta x86.aaxplugin", binary ("Qel AAX x86 " + rid, { engineSignature }) },
            { "velta.aaxplugin/Contents/Resources/Version.txt", version } });

        auto r = release (rid, "Qel engine " + rid, i);
        set (r, "components", Array<var> {
            component ("ENGINE-VST2-X64", "BIN", "Qel.dll*", p + "-VST2-X64", "$PLUGIN\\", "vst2", "x64"),
            component ("ENGINE-VST2-X86", "BIN", "Qel.dll*", p + "-VST2-X86", "$PLUGIN\\", "vst2", "x86"),
            component ("ENGINE-VST3", "BIN", "Qel.vst3*", p + "-VST3", "$PLUGIN\\", "vst3"),
            component ("ENGINE-AAX-X64", "BIN", "velta.aaxplugin*", p + "-AAX-X64", "$PLUGIN\\", "aax", "x64"),
            component ("ENGINE-AAX-X86", "BIN", "velta.aaxplugin*", p + "-AAX-X86", "$PLUGIN\\", "aax", "x86") });
        releases.add (r);
    }

    set (item, "releases", releases);
    return item;
}

// Builds the runtime item. Release 0104 has a third file that 0105 lacks, so the two releases
// differ in their file lists and not just in content.
var CatalogueGenerator::makeFramework()
{
    auto item = baseItem ("FRAMEWORK-VCRT", "Brenholt Runtime", "F", "Framework", "BRENHOLT_RUNTIME",
                          bits32 | bits64 | pluginBit | standardBit, "$SYSWOW64\\");
    StringArray ids { "0104", "0105" };
    Array<var> releases;

    for (int i = 0; i < ids.size(); ++i)
    {
        auto rid = ids[i];
        auto packed = "FRAMEWORK-VCRT-" + rid;
        Entries entries { { "brenholt_rt.dll",   binary ("Brenholt runtime x86 " + rid, {}) },
                          { "brenholt_rt64.dll", binary ("Brenholt runtime x64 " + rid, {}) } };

        // This test and the one for the component below belong together: the component's path must
        // exist in the release's archive.
        if (rid == "0104")
            entries.push_back ({ "brenholt_rt_compat.dll", binary ("Brenholt runtime compatibility " + rid, {}) });

        writeArchive (packed, entries);

        // The 32-bit library goes to SysWOW64 and the 64-bit one to System32, as Windows names
        // these folders.
        Array<var> components { component ("VCRT-X86", "DLL", "brenholt_rt.dll", packed, "$SYSWOW64\\"),
                                component ("VCRT-X64", "DLL", "brenholt_rt64.dll", packed, "$SYSTEM32\\") };

        if (rid == "0104")
            components.add (component ("VCRT-COMPAT", "DLL", "brenholt_rt_compat.dll", packed, "$SYSWOW64\\"));

        auto r = release (rid, "Brenholt runtime " + rid, i);
        set (r, "components", components);
        releases.add (r);
    }

    set (item, "releases", releases);
    return item;
}

// Builds a sample library that the engine serves as a 64-bit VST2 plug-in. The suffix " S4" is
// added to the display name but not to file names, which use the compact name.
var CatalogueGenerator::makeS4Library (const String& itemId, const String& name, const String& category,
                                       const StringArray& releaseIds)
{
    auto base = compact (name);
    auto masterId = "S4_" + base.toUpperCase();
    auto item = baseItem (itemId, name + " S4", "4", category, masterId, bits64 | pluginBit | standardBit | vst2Bit,
                          "$PLUGIN\\");
    Array<var> releases;

    for (int i = 0; i < releaseIds.size(); ++i)
    {
        auto rid = releaseIds[i];
        auto packed = itemId + "-" + rid;
        auto samples = "Samples/" + base + "/" + base + ".s4k";
        // The digits are padded to three here: Chamber Strings 1.2 gives S4CHA012.
        auto magic = "S4" + base.substring (0, 3).toUpperCase() + rid.removeCharacters (".").paddedLeft ('0', 3);

        // The first release has an empty vendor and later ones "Brenholt", so both forms of the
        // configuration occur. A library with one release, such as Cathedral Choir, has just the
        // empty form.
        writeArchive (packed, {
            { masterId + ".S2S", text (descriptorText (masterId, name, rid)) },
            { base + ".XML",     text (magicXml (magic, i == 0 ? String() : String ("Brenholt"), name)) },
            { samples,           binary ("S4 sample bank " + name + " " + rid, {}, 20000) } });

        auto r = release (rid, name + " S4 library " + rid, i);
        // The ENG component names a .dll that is not in this archive. As with the Velta products,
        // it stands for the engine's binary placed under the product's name.
        set (r, "components", Array<var> {
            component (itemId + "-S2S", "S2S", masterId + ".S2S", packed, "$PLUGIN\\"),
            component (itemId + "-XML", "XML", base + ".XML", packed, "$PLUGIN\\"),
            component (itemId + "-ENG", "ENG", base + ".dll*", packed, "$PLUGIN\\", "any", "any", "update", true),
            component (itemId + "-SMP", "SMP", samples, packed, "$PLUGIN\\") });
        // Fixed for all releases of a library, so makeEngine() has to keep offering 2.3.1.
        set (r, "dependencies", Array<var> { dependency ("ENGINE", "2.3.1", false) });
        releases.add (r);
    }

    set (item, "releases", releases);
    return item;
}

// Builds a library of plain files for the repository. It has no plug-in and no dependencies, and
// sampleFiles sets how many small files are added to each release.
var CatalogueGenerator::makeS3Library (const String& itemId, const String& name, const String& category,
                                       const StringArray& releaseIds, int sampleFiles)
{
    auto masterId = "S3_" + compact (name).toUpperCase();
    auto item = baseItem (itemId, name + " S3", "3", category, masterId, bits32 | pluginBit | standardBit, "$REPOSITORY\\");
    Array<var> releases;

    for (int i = 0; i < releaseIds.size(); ++i)
    {
        auto rid = releaseIds[i];
        auto packed = itemId + "-" + rid;
        auto folder = "S3 Libraries/" + name + "/";
        // The Staccato name includes the release, so an update brings a file under a new name
        // while the other two keep theirs.
        StringArray libraryFiles { folder + name + ".s3l", folder + "Instruments/" + name + " Sustain.s3i",
                                   folder + "Instruments/" + name + " Staccato " + rid + ".s3i" };

        Entries entries { { masterId + ".S2S", text (descriptorText (masterId, name, rid)) } };

        for (auto& f : libraryFiles)
            entries.push_back ({ f, binary ("S3 " + f, {}, 3000) });

        // A big library's samples: many small files in folders of a thousand.
        for (int n = 0; n < sampleFiles; ++n)
        {
            // The folder is the number divided by 1000: sample 1234 is Samples/01/01234.s3w. Five
            // digits keep the names sorted up to 99999.
            auto path = folder + "Samples/" + String (n / 1000).paddedLeft ('0', 2) + "/"
                        + String (n).paddedLeft ('0', 5) + ".s3w";
            entries.push_back ({ path, text ("S3 sample " + String (n) + " of " + name + " " + rid + "\n") });
            // Added to both lists, as libraryFiles has to name exactly the library files in the
            // archive.
            libraryFiles.add (path);
        }

        writeArchive (packed, entries);

        // the library folder is unpacked by the explicit item and placed by the wildcard item
        auto unpack = component (itemId + "-LIB", "LIB", folder + "*", packed, "$REPOSITORY\\", "any", "any", "explicit");
        auto place = component (itemId + "-ALL", "LIB", "*", packed, "$REPOSITORY\\");
        Array<var> placed;

        for (auto& f : libraryFiles)
            placed.add (f);

        // The wildcard does not say which files it covers, so they are listed. The descriptor is
        // left out because it has its own component.
        set (place, "placedFiles", placed);

        auto r = release (rid, name + " S3 library " + rid, i);
        // The explicit unpacking comes before the wildcard placing in the list.
        set (r, "components", Array<var> { unpack, component (itemId + "-S2S", "S2S", masterId + ".S2S", packed, "$REPOSITORY\\"),
                                           place });
        releases.add (r);
    }

    set (item, "releases", releases);
    return item;
}

// Builds the sampler, whose archive holds its own plug-ins and also, as one file, an inner zip
// with templates for making further setups.
var CatalogueGenerator::makeSorvex()
{
    auto item = baseItem ("SORVEX-S4", "Sorvex S4", "N", "Sampler", "S4",
                          bits64 | pluginBit | standardBit | vst2Bit | vst3Bit | aaxBit, "$REPOSITORY\\");

    // the setup maker's templates: configurations in both notations and the generic plug-ins
    auto config = [] (bool scanBoot, const String& dataPath)
    {
        // The SCANBOOT line is left out completely when scanBoot is false, rather than written as
        // 0. MAGIC is the same four characters as setupSignature in the template binaries.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<MASTER>\n  <MAGIC>S406</MAGIC>\n"
               "  <SETUPROMNAME>S4.xml</SETUPROMNAME>\n  <SKINBODYNAME>S4_GENERIC.S2S</SKINBODYNAME>\n"
             + String (scanBoot ? "  <SCANBOOT>1</SCANBOOT>\n" : "")
             + "  <SETUPS>1</SETUPS>\n  <VENDOR>Brenholt</VENDOR>\n  <DATAPATH>" + dataPath + "</DATAPATH>\n"
               "  <REGISTRYKEY>SOFTWARE\\Brenholt Audio\\S4</REGISTRYKEY>\n</MASTER>\n";
    };

    // The same settings as JSON. The four backslashes in the source become two in the file, which
    // JSON reads as one.
    auto aaxConfig = String ("{\"MASTER\": {\"MAGIC\": \"S406\", \"SETUPROMNAME\": \"S4.xml\", "
                             "\"SKINBODYNAME\": \"S4_GENERIC.S2S\", \"SCANBOOT\": \"1\", \"SETUPS\": \"1\", "
                             "\"VENDOR\": \"Brenholt\", \"DATAPATH\": \"\", \"REGISTRYKEY\": \"SOFTWARE\\\\Brenholt Audio\\\\S4\"}}");

    // Built once and put unchanged into both releases, so the template version 2.4.9 does not
    // follow the sampler's release.
    auto patches = zipBytes ({
        { "S4_VST2.xml", text (config (true, {})) },
        { "S4_VST3.xml", text (config (false, "C:\\Brenholt\\S4")) },
        { "S4_AAX.xml",  text (aaxConfig) },
        { "S4.xml",      text (config (true, {})) },
        { "S4.dll",      binary ("S4 VST2 template", { setupSignature, setupSignatureRev, makerVendor, setupSignature }) },
        { "S4.vst3/Contents/x64/S4.vst3", binary ("S4 VST3 template", { setupSignature, setupName, setupSignatureRev,
                                                                          makerVendor, setupSignature }) },
        { "S4.vst3/Contents/Resources/moduleinfo.json", text ("{\"Name\": \"S4\", \"Version\": \"2.4.9\"}") },
        { "S4.aaxplugin/Contents/x64/S4.aaxplugin", binary ("S4 AAX template", { setupSignature }) },
        { "Version.txt", text ("V. 2.4.9\r\nS4 setup templates\r\n") } });

    StringArray ids { "4.0.2", "4.1.0" };
    Array<var> releases;

    for (int i = 0; i < ids.size(); ++i)
    {
        auto rid = ids[i];
        auto packed = "SORVEX-S4-" + rid;
        auto notes = "Docs/Sorvex " + rid + " Notes.txt";

        writeArchive (packed, {
            { "S4.S2S",                  text (descriptorText ("S4", "Sorvex S4", rid)) },
            { "Programs/init.s2p",       text ("S2P1 INIT program\r\n") },
            { "Vectors/init.s2v",        text ("S2V1 INIT vector\r\n") },
            { "Patches/orvelant.patches", patches },
            { "S4.xml",                  text (magicXml ("S4SRVX" + rid.removeCharacters ("."), "Brenholt", "Sorvex S4")) },
            { "S4.dll",                  binary ("Sorvex VST2 " + rid, {}) },
            { "S4.vst3/Contents/x86_64-win/S4.vst3", binary ("Sorvex VST3 " + rid, {}) },
            { "S4.aaxplugin/Contents/x64/S4.aaxplugin", binary ("Sorvex AAX " + rid, {}) },
            { notes,                     text ("Sorvex S4 " + rid + "\r\n") } });

        auto r = release (rid, "Sorvex S4 " + rid, i);
        // The plug-ins here are real files of the archive, so their paths are exact and have no *
        // at the end, unlike the ones served by the engine.
        set (r, "components", Array<var> {
            component ("S4-S2S", "S2S", "S4.S2S", packed, "$REPOSITORY\\"),
            component ("S4-PRG", "PRG", "Programs/init.s2p", packed, "$REPOSITORY\\"),
            component ("S4-VEC", "VEC", "Vectors/init.s2v", packed, "$REPOSITORY\\"),
            component ("S4-PATCHES", "PAT", "Patches/orvelant.patches", packed, "$REPOSITORY\\"),
            component ("S4-DOC", "DOC", notes, packed, "$REPOSITORY\\"),
            component ("S4-CFG", "CFG", "S4.xml", packed, "$PLUGIN\\"),
            component ("S4-VST2", "DLL", "S4.dll", packed, "$PLUGIN\\", "vst2"),
            component ("S4-VST3", "VST", "S4.vst3/Contents/x86_64-win/S4.vst3", packed, "$PLUGIN\\", "vst3"),
            component ("S4-AAX", "AAX", "S4.aaxplugin/Contents/x64/S4.aaxplugin", packed, "$PLUGIN\\", "aax") });
        releases.add (r);
    }

    set (item, "releases", releases);
    return item;
}

// Wraps a real setup program as a product. is32Bit does not change the program; it selects the
// install folder written into it, so it has to agree with the program passed in.
var CatalogueGenerator::makeInstaller (const String& itemId, const String& name, const String& targetPathId,
                                       const File& program, bool is32Bit, const StringArray& releaseIds)
{
    auto item = baseItem (itemId, name, "I", "Installer", itemId, bits32 | pluginBit | standardBit, targetPathId);
    set (item, "listFlag", "A");    // listed with the native plug-ins

    MemoryBlock programBytes, uninstallBytes;

    // An empty file counts as unreadable. The function still returns an item, and the kept message
    // makes generate() fail at the end.
    if (! program.loadFileAsData (programBytes) || programBytes.isEmpty())
        fail ("can't read the setup program " + program.getFullPathName());

    if (! programs.uninstall.loadFileAsData (uninstallBytes) || uninstallBytes.isEmpty())
        fail ("can't read the uninstall program " + programs.uninstall.getFullPathName());

    // The setup and the uninstaller carry their product: a block appended to the program's file.
    auto folder = String (is32Bit ? "C:\\Program Files (x86)" : "C:\\Program Files") + "\\Brenholt\\" + name + "\\";
    // Works on a copy, so each release starts from the unchanged program and gets its own Release
    // line. Data after the end of an executable's image does not stop Windows from loading it.
    auto withProduct = [&] (const MemoryBlock& programFile, const String& rid)
    {
        MemoryBlock result (programFile);
        // The first line break sets the block's heading on a line of its own, whatever byte the
        // program ends with.
        auto block = text ("\r\n[Brenholt demo setup]\r\nName=" + name + "\r\nRelease=" + rid + "\r\nFolder=" + folder + "\r\n");
        result.append (block.getData(), block.getSize());
        return result;
    };

    Array<var> releases;

    for (int i = 0; i < releaseIds.size(); ++i)
    {
        auto rid = releaseIds[i];
        auto packed = itemId + "-" + rid;

        writeArchive (packed, {
            { "INSTALLER/setup.exe",       withProduct (programBytes, rid) },
            { "INSTALLER/readme.txt",      text (name + " " + rid + "\r\nRun setup.exe /VERYSILENT for an unattended install.\r\n") },
            { "UNINSTALLER/uninstall.exe", withProduct (uninstallBytes, rid) } });

        auto r = release (rid, name + " " + rid, i);
        // The roles separate the two programs: the setup is for "update", the other for
        // "uninstall". Both come from the same archive, which is counted once in the release size.
        set (r, "components", Array<var> {
            component (itemId + "-SETUP", "exe", "INSTALLER/setup.exe", packed, targetPathId, "any", "any", "update", true),
            component (itemId + "-UNSETUP", "exe", "UNINSTALLER/uninstall.exe", packed, targetPathId, "any", "any", "uninstall", true) });
        releases.add (r);
    }

    set (item, "releases", releases);
    return item;
}

//==============================================================================
void CatalogueGenerator::writeProgramArchive()
{
    // Draws two small skin pictures in memory and packs them with made-up program files. The
    // result does not go through writeArchive(), so it has no record in "archives"; the catalogue
    // names it under "program" instead.
    MemoryOutputStream skinA, skinB;
    {
        Image header (Image::RGB, 240, 40, true);
        Graphics g (header);
        g.fillAll (Colour (0xff1d2733));
        PNGImageFormat().writeImageToStream (header, skinA);

        Image button (Image::ARGB, 32, 32, true);
        Graphics g2 (button);
        g2.setColour (Colour (0xff3fa7d6));
        g2.fillEllipse (2.0f, 2.0f, 28.0f, 28.0f);
        PNGImageFormat().writeImageToStream (button, skinB);
    }

    auto zip = zipBytes ({
        { "ORVELANT/orvelant.exe",              binary ("Orvelant Desktop 2.6.037", {}, 30000) },
        { "ORVELANT/freetype.dll",              binary ("freetype for Orvelant Desktop", {}, 10000) },
        { "ORVELANT/resources/skin/header.png", MemoryBlock (skinA.getData(), skinA.getDataSize()) },
        { "ORVELANT/resources/skin/update.png", MemoryBlock (skinB.getData(), skinB.getDataSize()) },
        { "ORVELANT/readme.txt",                text ("Orvelant Desktop 2.6.037\r\n") } });

    // The path has to match the "archive" member that generate() writes.
    if (CheckedFile::write (output.getChildFile ("program/orvelant.zip"), zip.getData(), zip.getSize()).isNotEmpty())
        fail ("can't write the program archive");
}

// Needs a fresh object, because items and archives are added to and not cleared. The order
// matters: make the items, link and adjust them, then compute sizes and draw pictures, and write
// the JSON at the end.
Result CatalogueGenerator::generate()
{
    // The 32-bit setup is not required here; a replacement is chosen further down when it is
    // missing.
    if (! programs.setup.existsAsFile() || ! programs.failingSetup.existsAsFile() || ! programs.uninstall.existsAsFile())
        return Result::fail ("the setup programs are missing");

    // The folders are emptied first, so that files from an earlier run with other products do not
    // stay behind.
    for (auto* sub : { "archives", "media", "program" })
    {
        auto folder = output.getChildFile (sub);
        folder.deleteRecursively();

        if (! folder.createDirectory())
            return Result::fail ("can't create " + folder.getFullPathName());
    }

    constexpr int all = vst2Bit | vst3Bit | aaxBit;

    // Each call writes its archives before returning the item. The lists pair up by position:
    // Raven 1.10 needs engine 2.3.1 and runtime 0105, its two older releases 2.2.7 and 0104.
    items.add (makeVelta ("VELTA-RAVEN", "Raven", "Reverb", all, "Brenholt Audio", { "1.8", "1.9", "1.10" },
                          { "2.2.7", "2.2.7", "2.3.1" }, { "0104", "0104", "0105" }));
    items.add (makeVelta ("VELTA-KESTREL", "Kestrel", "Delay", vst2Bit | vst3Bit, "", { "2.0", "2.1" },
                          { "2.2.7", "2.3.1" }, { "0104", "0105" }));
    items.add (makeVelta ("VELTA-HERON", "Heron", "Compressor", vst3Bit | aaxBit, "Aldermoor Labs", { "1.0", "1.1" },
                          { "2.3.1" }, { "0105" }));
    items.add (makeVelta ("VELTA-NOVA", "Nova", "Synthesizer", all, "Brenholt Audio", { "3.0", "3.1" },
                          { "2.3.1" }, { "0105" }));
    items.add (makeS4Library ("S4-GRANDPIANO", "Grand Piano", "Keys", { "1.0", "1.1" }));
    items.add (makeS4Library ("S4-STRINGS", "Chamber Strings", "Orchestral", { "1.0", "1.1", "1.2" }));
    items.add (makeS4Library ("S4-CHOIR", "Cathedral Choir", "Vocal", { "1.0" }));
    items.add (makeS3Library ("S3-HARP", "Concert Harp", "Orchestral", { "3.0", "3.1" }));
    items.add (makeS3Library ("S3-BRASS", "Brass Section", "Orchestral", { "3.0" }, 300));
    // more entries than a zip archive without zip64 records can count
    items.add (makeS3Library ("S3-TUTTI", "Tutti Ensemble", "Orchestral", { "1.0" }, tuttiSampleFiles));
    items.add (makeSorvex());
    items.add (makeEngine());
    items.add (makeFramework());
    // Without a 32-bit setup the normal one is used, and the flag passed on is then false, so the
    // folder text still fits the program.
    const bool has32BitSetup = programs.setup32.existsAsFile();
    items.add (makeInstaller ("INSTALLER-TAVLINSYSTEMWIDE", "Tavlin System Wide", "$TAVLINSYSTEMWIDE\\", programs.setup,
                              false, { "1.2.0", "1.3.0" }));
    items.add (makeInstaller ("INSTALLER-TAVLINSPHERESYSTEMWIDE", "Tavlin Sphere System Wide", "$TAVLINSPHERESYSTEMWIDE\\",
                              has32BitSetup ? programs.setup32 : programs.setup, has32BitSetup, { "1.0.0" }));
    items.add (makeInstaller ("INSTALLER-BRENHOLTCONNECT", "Brenholt Connect", "$REPOSITORY\\", programs.failingSetup,
                              false, { "0.9.0" }));

    // options (with a cycle), related products and a few picture ids in Windows form
    auto find = [this] (const String& id) -> var
    {
        // The returned var shares its object with the one in the list, so setting a member on the
        // result changes the catalogue.
        for (auto& item : items)
            if (item["itemId"] == id)
                return item;
        // An unknown id gives an empty var, which set() can't take. Ids used with link() and
        // find() below have to exist in items.
        return {};
    };

    auto link = [&] (const String& id, const char* member, const StringArray& others)
    {
        Array<var> list;
        for (auto& o : others)
            list.add (o);
        // Replaces the whole list, so a second call for the same id and member would not add to
        // the first.
        set (find (id), member, list);
    };

    link ("VELTA-RAVEN",   "options", { "VELTA-KESTREL" });
    link ("VELTA-KESTREL", "options", { "VELTA-RAVEN" });
    link ("VELTA-HERON",   "options", { "VELTA-RAVEN", "VELTA-KESTREL" });
    link ("VELTA-RAVEN",   "related", { "VELTA-KESTREL", "VELTA-HERON", "VELTA-NOVA" });
    link ("VELTA-KESTREL", "related", { "VELTA-RAVEN" });
    link ("VELTA-HERON",   "related", { "VELTA-RAVEN", "VELTA-KESTREL" });
    link ("VELTA-NOVA",    "related", { "VELTA-RAVEN", "S4-GRANDPIANO" });
    link ("S4-GRANDPIANO", "related", { "S4-STRINGS", "S4-CHOIR", "SORVEX-S4" });
    link ("S4-STRINGS",    "related", { "S4-GRANDPIANO", "S3-HARP" });
    link ("SORVEX-S4",     "related", { "S4-GRANDPIANO", "S4-STRINGS" });

    // These overrides have to come before the pictures are written, since the files are placed by
    // the final ids.
    set (find ("VELTA-KESTREL"), "thumbId", "thumbs\\kestrel.png");
    set (find ("S4-GRANDPIANO"), "thumbId", "thumbs/s4/grandpiano.png");
    // Only the flagship products have a gallery picture (the home view shows them big).
    for (auto& item : items)
        if (! StringArray { "VELTA-RAVEN", "VELTA-NOVA", "S4-GRANDPIANO" }.contains (item["itemId"].toString()))
            set (item, "galleryId", "");

    // A flagship with a description longer than its gallery row shows: the row cuts it with "More".
    set (find ("VELTA-NOVA"), "detailLongDesc",
         "Nova is a synthesizer of the Brenholt Audio catalogue with four layered oscillators, a morphing "
         "wavetable engine, two multimode filters per voice and a modulation matrix of thirty-two slots. Its "
         "effects section holds a chorus, a stereo delay, a shimmer reverb and a saturation stage, each with "
         "its own macro. More than six hundred presets cover pads, leads, basses and evolving textures, and "
         "every preset loads unchanged across releases, formats and word sizes. The arpeggiator and the "
         "step sequencer follow the host's tempo, the voice allocator handles up to sixty-four voices with "
         "per-voice detune and drift, and the oversampled output stage keeps aliasing below audibility even "
         "at high resonance. A performance page gathers eight macros for live use, an MPE mode maps pressure "
         "and slide to any destination, and the browser tags, rates and searches presets by character, "
         "instrument and author. Sound sets from earlier Nova releases are found and converted on first start.");

    // baseItem() gives every product the same developer; this one is changed afterwards.
    set (find ("VELTA-HERON"), "developerDesc", "Aldermoor Labs");
    set (find ("VELTA-HERON"), "itemDeveloperId", "ALDERMOOR");

    // release sizes and pictures
    for (auto& item : items)
    {
        if (auto* releases = item["releases"].getArray())
        {
            for (auto& r : *releases)
            {
                // Several components often come from one archive, which is counted once. All
                // components of a Velta release share an archive, while an engine release adds up
                // five.
                StringArray packed;
                int64 bytes = 0;

                for (auto& c : *r["components"].getArray())
                    if (packed.addIfNotAlreadyThere (c["packedId"].toString()))
                        bytes += (int64) archives->getProperty (c["packedId"].toString())["size"];

                // Whole MiB, rounded up and at least 1: 1048576 bytes give 1, 1048577 give 2, and
                // an empty release still gives 1.
                set (r, "releaseSize", jmax (1, (int) ((bytes + 1048575) / 1048576)));
            }
        }

        auto name = item["itemShortDesc"].toString();
        auto category = item["catShortDesc"].toString();
        writePicture (item["thumbId"].toString(), 180, 100, name, category);
        // An empty gallery id means no picture, so the file is written just for the flagship
        // products.
        if (item["galleryId"].toString().isNotEmpty())
            writePicture (item["galleryId"].toString(), 480, 240, name, item["itemLongDesc"].toString());
    }

    writeProgramArchive();

    // users
    auto user = [] (const String& email, const String& password, const String& displayName,
                    const String& loginStatus, const Array<var>& ownedItems)
    {
        auto u = object();
        set (u, "email", email);
        // only a salted digest is stored; the demo passwords are documented in docs/store.md
        auto salt = String::toHexString (email.hashCode64()).paddedLeft ('0', 16);
        set (u, "passwordSalt", salt);
        set (u, "passwordDigest", StoreCatalogue::passwordDigest (salt, password));
        set (u, "displayName", displayName);
        set (u, "loginStatus", loginStatus);
        // Accounts with a login status get an empty label.
        set (u, "vendorLabel", loginStatus.isEmpty() ? "Brenholt Audio - " + displayName : String());
        set (u, "owned", ownedItems);
        return u;
    };

    // The formats are included, so the mask comes to 0x2c407. plain below has the same value.
    const int veltaAll = bits32 | bits64 | pluginBit | standardBit | all;
    const int s4 = bits64 | pluginBit | standardBit | vst2Bit;
    const int plain = bits32 | bits64 | pluginBit | standardBit | all;

    // Some grants are narrower than the product: the demo user has Heron without AAX, and the
    // studio user has Raven as 64-bit VST3 alone. The three accounts with a status own nothing.
    Array<var> users {
        user ("demo@orvelant.test", "Velvet-Heron-42", "Demo User", {}, {
            owned ("VELTA-RAVEN", veltaAll), owned ("VELTA-KESTREL", veltaAll),
            owned ("VELTA-HERON", bits32 | bits64 | pluginBit | standardBit | vst3Bit),
            owned ("S4-GRANDPIANO", s4), owned ("S4-STRINGS", s4),
            owned ("S3-HARP", plain), owned ("S3-BRASS", plain),
            owned ("SORVEX-S4", plain), owned ("ENGINE", plain), owned ("FRAMEWORK-VCRT", plain),
            owned ("INSTALLER-TAVLINSYSTEMWIDE", plain), owned ("INSTALLER-TAVLINSPHERESYSTEMWIDE", plain),
            owned ("INSTALLER-BRENHOLTCONNECT", plain) }),
        user ("studio@orvelant.test", "Studio-Kestrel-7", "Studio Account", {}, {
            owned ("VELTA-NOVA", veltaAll), owned ("S3-TUTTI", plain), owned ("VELTA-RAVEN", bits64 | pluginBit | standardBit | vst3Bit),
            owned ("ENGINE", plain), owned ("FRAMEWORK-VCRT", plain) }),
        user ("unverified@orvelant.test", "Unverified-1", "Unverified Account", "STATUS609", {}),
        user ("locked@orvelant.test", "Locked-1", "Locked Account", "STATUS600", {}),
        user ("closed@orvelant.test", "Closed-1", "Closed Account", "STATUS603", {})
    };

    // the home chart
    auto section = [] (const String& title, const String& description, const StringArray& ids)
    {
        // A section lists item ids, not items, so a product can appear in several, as Raven does.
        // An empty list still becomes an array.
        auto s = object();
        set (s, "chartShortDesc", title);
        set (s, "chartLongDesc", description);
        Array<var> list;
        for (auto& id : ids)
            list.add (id);
        set (s, "items", list);
        return s;
    };

    Array<var> chart {
        section ("Featured", "Hand-picked by the Brenholt team", { "VELTA-RAVEN", "VELTA-NOVA", "S4-GRANDPIANO", "SORVEX-S4" }),
        section ("New Releases", "Fresh from the studio", { "VELTA-KESTREL", "S4-CHOIR", "S3-HARP", "VELTA-RAVEN" }),
        section ("Staff Picks", "What we use every day", { "VELTA-HERON", "S3-BRASS", "INSTALLER-TAVLINSYSTEMWIDE" }),
        section ("Coming Soon", "Announced products", {})
    };

    // program versions on the two update channels
    auto channel = [] (int number, const String& version, const String& description)
    {
        auto c = object();
        set (c, "channel", number);
        set (c, "id", "ORV-WIN-" + version);
        set (c, "version", version);
        set (c, "desc", description);
        return c;
    };

    auto program = object();
    set (program, "archive", "program/orvelant.zip");
    // The first channel's version is the one written into the program archive. Both channels share
    // that single archive.
    set (program, "channels", Array<var> { channel (1, "2.6.037", "Orvelant Desktop 2.6.037"),
                                           channel (2, "2.6.036", "Orvelant Desktop 2.6.036 (preview channel)") });

    auto root = object();
    set (root, "formatVersion", 1);
    set (root, "vendorLabel", "Brenholt Audio Store");
    set (root, "providers", Array<var> { "primary", "mirror1", "mirror2" });
    set (root, "program", program);
    set (root, "users", users);
    set (root, "chart", chart);
    set (root, "items", items);
    // Passes the shared object itself, with the records that writeArchive() has added.
    set (root, "archives", var (archives.get()));

    // Tested before the JSON is written, so a run with a failed archive or picture does not
    // produce a catalogue that refers to it.
    if (error.isNotEmpty())
        return Result::fail (error);

    // Written last, when the files it names are in place.
    if (CheckedFile::writeText (output.getChildFile ("catalogue.json"), JSON::toString (root) + "\n").isNotEmpty())
        return Result::fail ("can't write catalogue.json");

    return Result::ok();
}
