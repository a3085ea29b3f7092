/*
 * Derives a setup's configuration files and plug-in files from templates, then writes the setup's
 * identity into the VST2 and VST3 binaries. make() refuses unsuitable texts first, writes the
 * configurations of the selected formats, and only then copies the plug-ins. A VST3 or AAX bundle
 * is copied whole before its binaries are renamed, and a VST3 binary is renamed before it is
 * patched, because the patch takes the name from the file name. Patching loads a binary into one
 * memory block, replaces fixed-size placeholders in it and saves it as the last step, so an early
 * return leaves the file on disk as it was.
 */
#include "SetupMaker.h"
#include "platform/CheckedFile.h"
#include "platform/WinePaths.h"

#include <algorithm>
#include <cstring>

using juce::File;
using juce::MemoryBlock;
using juce::String;

namespace
{
    // The bytes carry no terminator, so a pattern built from them also matches inside a longer run
    // of text.
    MemoryBlock bytesOf (const String& text)
    {
        return MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // For replacements shorter than their placeholder: the zero byte ends the new text, while the
    // placeholder's remaining bytes stay behind it.
    MemoryBlock withZeroByte (const String& text)
    {
        auto block = bytesOf (text);
        block.append ("", 1);
        return block;
    }

    /** The first four characters of a text in reverse order. */
    String reversedStart (const String& text)
    {
        String reversed;

        // "WXYZ" gives "ZYXW" and "AB" gives "BA". An empty text starts the loop at -1 and gives
        // an empty result. Of a longer magic such as "ABCDEF" only "ABCD" counts, giving "DCBA".
        for (int i = juce::jmin (4, text.length()) - 1; i >= 0; --i)
            reversed << String::charToString (text[i]);

        return reversed;
    }

    /** A text followed by blanks up to 32 bytes. */
    MemoryBlock paddedTo32 (const MemoryBlock& start)
    {
        MemoryBlock block (start);

        // A start of 32 bytes or more is returned as it is, neither padded nor cut.
        while (block.getSize() < 32)
            block.append (" ", 1);

        return block;
    }

    /** Position of the first occurrence at or after from, or -1. */
    juce::int64 findPattern (const MemoryBlock& buffer, const MemoryBlock& pattern, size_t from)
    {
        auto* data = static_cast<const char*> (buffer.getData());
        auto* end = data + buffer.getSize();
        auto* first = static_cast<const char*> (pattern.getData());

        // An empty pattern would match at once at the starting position, and a start beyond the
        // buffer would hand std::search an invalid range. Both count as not found.
        if (pattern.getSize() == 0 || from > buffer.getSize())
            return -1;

        auto* found = std::search (data + from, end, first, first + pattern.getSize());
        return found == end ? -1 : (juce::int64) (found - data);
    }

    /** Writes the replacement at the position, cut off at the end of the buffer. */
    void writeAt (MemoryBlock& buffer, size_t position, const MemoryBlock& replacement)
    {
        // The position must not lie beyond the end, since the subtraction is unsigned. With a
        // buffer of 100 bytes, position 98 and a replacement of 5, only 2 bytes are written and
        // the size stays 100.
        auto count = juce::jmin (replacement.getSize(), buffer.getSize() - position);

        if (count > 0)
            std::memcpy (static_cast<char*> (buffer.getData()) + position, replacement.getData(), count);
    }

    String kindText (int kind)
    {
        return kind == SetupMaker::vst2 ? "VST2" : (kind == SetupMaker::vst3 ? "VST3" : "AAX");
    }

    String pluginExtension (int kind)
    {
        return kind == SetupMaker::vst2 ? "dll" : (kind == SetupMaker::vst3 ? "vst3" : "aaxplugin");
    }

    // Both passes of make() follow this order, so it decides which format's failure is met first.
    const int allKinds[] = { SetupMaker::vst2, SetupMaker::vst3, SetupMaker::aax };
}

//==============================================================================
SetupMaker::SetupMaker (const SetupDescription& descriptionToUse)
    : description (descriptionToUse)
{
}

SetupMaker::~SetupMaker() = default;

// A single kind is expected, not a mask: whatever is neither vst2 nor vst3 is treated as AAX.
juce::String SetupMaker::templateFolderFor (int kind)
{
    return kind == vst2 ? getVST2TemplateFolder() : (kind == vst3 ? getVST3TemplateFolder() : getAAXTemplateFolder());
}

juce::String SetupMaker::folderFor (int kind)
{
    return kind == vst2 ? getVST2Folder() : (kind == vst3 ? getVST3Folder() : getAAXFolder());
}

//==============================================================================
bool SetupMaker::make (int formatMask, bool useFormatSuffix)
{
    if (formatMask == 0)
        formatMask = description.formatMask;

    // Texts that can't go into the binaries are refused before anything is written.
    if (description.patchBinaries && (formatMask & (vst2 | vst3)) != 0)
    {
        // The name is checked only when VST3 is selected, because it is written into no other
        // binary; VST2 and AAX files just carry it as their file name. A run for AAX alone skips
        // the check altogether, as AAX binaries are not patched.
        auto problem = checkPatchTexts (description.magic, description.vendor,
                                        (formatMask & vst3) != 0 ? description.name : String());

        if (problem.isNotEmpty())
        {
            log ("SetupMaker - make() - " + problem);
            showMessage (problem);
            return false;
        }
    }

    // The configurations of all selected formats come before the first plug-in, so an unusable
    // configuration template stops the run before a plug-in is copied. Configurations already
    // written by then stay on disk.
    for (auto kind : allKinds)
    {
        if ((formatMask & kind) == 0)
            continue;

        // With the suffix, a prefix "T" and the kind vst3 lead to the template "T_VST3.xml". The
        // destination has no suffix, so formats are kept apart by their folders alone.
        auto folder = folderFor (kind);
        auto templatePath = templateFolderFor (kind) + getTemplatePrefix()
                          + (useFormatSuffix ? "_" + kindText (kind) : String()) + "." + "xml";
        auto destination = folder + description.name + "." + "xml";

        auto hostFolder = WinePaths::toHost (folder);

        // An empty File means that the path has no host counterpart, so there is nothing to
        // create.
        if (hostFolder != File() && ! hostFolder.isDirectory())
            hostFolder.createDirectory();

        if (! createDestConfig (templatePath, destination, kind))
            return false;
    }

    for (auto kind : allKinds)
    {
        if ((formatMask & kind) == 0)
            continue;

        auto extension = pluginExtension (kind);
        // Plug-in templates never take the format suffix, whatever useFormatSuffix says; their
        // extension already tells them apart.
        auto templatePath = templateFolderFor (kind) + getTemplatePrefix() + "." + extension;
        auto destination = folderFor (kind) + description.name + "." + extension;

        if (! createDestPlugin (templatePath, destination, kind))
            return false;
    }

    // Also reached when the mask holds none of the known bits: nothing is made then, and that
    // counts as success.
    return true;
}

//==============================================================================
bool SetupMaker::createDestConfig (const juce::String& templatePath, const juce::String& destinationPath, int kind)
{
    JXWrapper document (WinePaths::toHost (templatePath));

    // This failure and the wrong root below are reported only through getConfigurationError(), so
    // a caller that wants to tell the user has to ask for the text.
    if (document.getNotation() == JXWrapper::none)
    {
        configurationError = document.getError();
        return false;
    }

    if (! document.hasRoot ("MASTER"))
    {
        configurationError = "JXWrapper - invalid document element";
        return false;
    }

    // The template is usable from here on, so the error of an earlier one must not linger. A
    // failure to save is reported by message and does not set this text again.
    configurationError.clear();

    // A document that isn't XML has to be moved into its root first, so that the node taken below
    // is the one whose keys are replaced.
    if (! document.isXml())
        document.enter ("MASTER");

    const auto node = document.getCurrent();

    // Keys that the template lacks are not added, so the template decides which of the settings
    // below a format's configuration has.
    auto replaceWhenPresent = [&] (const String& key, const String& value)
    {
        if (document.has (key))
            document.replace (node, key, value);
    };

    replaceWhenPresent ("MAGIC", description.magic);
    replaceWhenPresent ("SETUPROMNAME", description.name + "." + "xml");
    replaceWhenPresent ("SKINBODYNAME", description.genericDescriptorName);
    replaceWhenPresent ("SCANBOOT", "0");
    replaceWhenPresent ("SETUPS", "0");

    // Runs after the standard replacements, so a subclass sees their values and can still change
    // them before the text is produced.
    adjustConfiguration (document, node);

    auto destination = WinePaths::toHost (destinationPath);
    auto text = document.toText();
    // The order matters: aboutToWrite() is asked only once there is a destination and a text to
    // write. Its reason for refusing is not passed on here; the user gets the general message
    // below.
    bool saved = destination != File() && text.isNotEmpty() && aboutToWrite (destinationPath).isEmpty();

    if (saved)
    {
        auto written = CheckedFile::writeText (destination, text);
        saved = written.isEmpty();

        if (! saved)
            log ("SetupMaker - SetupEditor::createDestConfig() - " + written);
    }

    if (! saved)
        showMessage ("Error creating " + kindText (kind) + " setup configuration file");

    // Both paths are logged after a failed save too, so the log shows which files were involved.
    log ("SetupMaker - SetupEditor::createDestConfig() - source configuration:" + templatePath);
    log ("SetupMaker - SetupEditor::createDestConfig() - destination configuration:" + destinationPath);
    return saved;
}

//==============================================================================
bool SetupMaker::copyBundle (const juce::String& templatePath, const juce::String& destinationPath)
{
    auto source = WinePaths::toHost (templatePath);
    auto destination = WinePaths::toHost (destinationPath);

    // These tests must come before the deletion below: a missing template or a refused write
    // leaves an existing bundle in place.
    if (destination == File() || ! source.isDirectory() || aboutToWrite (destinationPath).isNotEmpty())
        return false;

    // The old bundle goes first, because copying over it would keep files that the template
    // doesn't have.
    if (destination.exists())
        destination.deleteRecursively();

    // File by file, each one checked: a bundle with a short binary is no bundle.
    bool copied = destination.createDirectory().wasOk();

    // The first failure ends the loop with copied still false, which leads to the removal of the
    // partial bundle below.
    for (const auto& entry : juce::RangedDirectoryIterator (source, true, "*", File::findFilesAndDirectories))
    {
        if (! copied)
            break;

        auto file = entry.getFile();
        // The path below the template is kept: "Contents/x64/a.vst3" in the source lands at
        // "Contents/x64/a.vst3" in the destination.
        auto target = destination.getChildFile (file.getRelativePathFrom (source));

        if (file.isSymbolicLink())
            continue;   // a template bundle's link is not followed

        if (entry.isDirectory())
            copied = target.createDirectory().wasOk();
        else
            copied = CheckedFile::copy (file, target).isEmpty();
    }

    if (copied)
        return true;

    // No half-copied bundle is left for a host to load.
    destination.deleteRecursively();
    return false;
}

// Gives the binaries in the folder itself, not those in subfolders, the setup's name. A failed
// rename is logged and the binary skipped; the caller isn't told.
void SetupMaker::renameBundleBinaries (const juce::String& binaryFolder, const juce::String& extension, bool isVST3)
{
    juce::Array<File> binaries;

    // The extension is compared without regard to case, so "A.VST3" is found on a case-sensitive
    // host as well.
    for (auto& file : WinePaths::toHost (binaryFolder).findChildFiles (File::findFiles, false, "*"))
        if (file.getFileName().matchesWildcard ("*." + extension, true))
            binaries.add (file);

    // The order in which a file system lists its files isn't fixed; sorting makes the processing
    // order repeatable.
    std::sort (binaries.begin(), binaries.end());

    const auto targetPath = binaryFolder + "/" + description.name + "." + extension;

    for (auto& binary : binaries)
    {
        auto target = WinePaths::toHost (targetPath);

        // A binary that already has the right name is not moved, but still goes on to the patch
        // step.
        if (binary != target && ! binary.moveFileTo (target))
        {
            log ("SetupMaker - SetupEditor::createDestPlugin() - can't rename " + binary.getFullPathName()
                 + " to " + targetPath);
            continue;
        }

        if (! isVST3)
            continue;

        // Must follow the rename: patchVST3() reads the name to write from the last part of
        // targetPath.
        if (description.patchBinaries)
            patchVST3 (targetPath, getSignature(), getNamePrefix(), description.magic, description.vendor);
        else
            log ("Patching of VST3 setup skipped (S4 version >= 2.5.x)");
    }
}

// VST2 is a single file, while VST3 and AAX are bundle folders whose binaries sit further down.
// The result reflects the copy alone, so make() goes on after a patch that failed.
bool SetupMaker::createDestPlugin (const juce::String& templatePath, const juce::String& destinationPath, int kind)
{
    bool copied = false;

    if (kind == vst2)
    {
        auto source = WinePaths::toHost (templatePath);
        auto destination = WinePaths::toHost (destinationPath);
        // As with the configurations, permission is asked last, when the template exists and the
        // destination can be reached.
        copied = source.existsAsFile() && destination != File() && aboutToWrite (destinationPath).isEmpty();

        if (copied)
        {
            auto written = CheckedFile::copy (source, destination);
            copied = written.isEmpty();

            if (! copied)
                log ("SetupMaker - SetupEditor::createDestPlugin() - " + written);
        }

        if (! copied)
            showMessage ("Error creating VST setup plugin file");
        else if (description.patchBinaries)
            patchVST2 (destinationPath, getSignature(), description.magic, description.vendor);
        else
            log ("Patching of VST2 setup skipped (S4 version >= 2.5.x)");
    }
    else if (kind == vst3)
    {
        copied = copyBundle (templatePath, destinationPath);

        if (! copied)
        {
            showMessage ("Error creating VST3 setup plugin file");
        }
        else
        {
            auto binaryFolder = destinationPath + "/Contents/x64";

            // Templates may use either folder name for the 64-bit Windows binary. "x64" is
            // preferred, and the other is taken only when "x64" doesn't exist in the copied
            // bundle.
            if (! WinePaths::toHost (binaryFolder).exists())
                binaryFolder = destinationPath + "/Contents/x86_64-win";

            renameBundleBinaries (binaryFolder, "vst3", true);
        }
    }
    else if (kind == aax)
    {
        copied = copyBundle (templatePath, destinationPath);

        if (! copied)
            showMessage ("Error creating AAX setup plugin file");
        else
            renameBundleBinaries (destinationPath + "/Contents/x64", "aaxplugin", false);
    }

    log ("SetupMaker - SetupEditor::createDestPlugin() - source plugin: " + templatePath);
    log ("SetupMaker - SetupEditor::createDestPlugin() - destination plugin: " + destinationPath);
    return copied;
}

//==============================================================================
int SetupMaker::replaceAll (juce::MemoryBlock& buffer, const juce::MemoryBlock& pattern,
                            const juce::MemoryBlock& replacement)
{
    const auto size = buffer.getSize();
    const auto patternSize = pattern.getSize();

    // With no pattern or a buffer shorter than it there can be no match, so the answer is 0
    // replacements rather than an error.
    if (patternSize == 0 || patternSize > size)
        return 0;

    int count = 0;
    size_t from = 0;

    // A replacement can complete a new match with bytes before it. Take "AAB", the pattern "AB"
    // and the replacement "BC": the hit at 1 gives "ABC", which matches at 0, and the second round
    // gives "BCC", so the count is 2. For a 4-byte pattern found at 100 the next search starts at
    // 97.
    for (;;)
    {
        auto found = findPattern (buffer, pattern, from);

        if (found < 0)
            return count;

        auto position = (size_t) found;
        writeAt (buffer, position, replacement);
        ++count;

        // A replacement that leaves the pattern where it was, or that keeps making new ones,
        // would never end.
        if (std::memcmp (static_cast<const char*> (buffer.getData()) + position, pattern.getData(), patternSize) == 0
             || (size_t) count > size)
            return -1;

        // Only bytes from the position on changed, and no occurrence started before it: a new
        // one can start at most patternSize - 1 bytes earlier, so searching there is the same
        // as searching from the first byte.
        from = position >= patternSize - 1 ? position - (patternSize - 1) : 0;
    }
}

int SetupMaker::replaceFirst (juce::MemoryBlock& buffer, const juce::MemoryBlock& pattern,
                              const juce::MemoryBlock& replacement)
{
    if (pattern.getSize() > buffer.getSize())
        return 0;

    // An empty pattern gets -1 here and so counts as no occurrence. There is no second search, so
    // a replacement that contains the pattern does no harm to the loop-free result.
    auto found = findPattern (buffer, pattern, 0);

    if (found < 0)
        return 0;

    writeAt (buffer, (size_t) found, replacement);
    return 1;
}

juce::MemoryBlock SetupMaker::makerVendorPattern()
{
    // 8 letters, a zero byte and 17 more characters make 26 bytes, padded to 32. These are the
    // bytes of the neutral placeholder after "Brenholt" and its zero byte have been written over
    // the first nine, "VENDOR in"; hence the odd "fo" at the start of the rest.
    auto block = withZeroByte ("Brenholt");
    block.append ("fo reserved space", 17);
    return paddedTo32 (block);
}

juce::MemoryBlock SetupMaker::neutralVendorPattern()
{
    return paddedTo32 (bytesOf ("VENDOR info reserved space"));
}

// Reports the first problem only. An empty vendor or name passes, which lets callers leave out a
// text they don't use. Lengths count in UTF-8 bytes, not characters: 16 times "ü" is 32 bytes and
// too long for a vendor.
juce::String SetupMaker::checkPatchTexts (const juce::String& magic, const juce::String& vendor, const juce::String& name)
{
    if (magic.isEmpty())
        return "The setup has no MAGIC";

    if ((int) magic.getNumBytesAsUTF8() > maxMagicBytes)
        return "MAGIC " + magic + " is longer than " + String (maxMagicBytes) + " bytes";

    if ((int) vendor.getNumBytesAsUTF8() > maxVendorBytes)
        return "VENDOR " + vendor + " is longer than " + String (maxVendorBytes) + " bytes";

    if ((int) name.getNumBytesAsUTF8() > maxNameBytes)
        return "Name " + name + " is longer than " + String (maxNameBytes) + " bytes";

    return {};
}

//==============================================================================
bool SetupMaker::readBinary (const juce::String& path, juce::MemoryBlock& buffer, const juce::String& caller)
{
    auto file = WinePaths::toHost (path);

    if (file.existsAsFile() && file.loadFileAsData (buffer))
        return true;

    log ("SetupMaker - " + caller + " - Can't read " + path);
    return false;
}

bool SetupMaker::writeBinary (const juce::String& path, const juce::MemoryBlock& buffer, const juce::String& caller)
{
    auto file = WinePaths::toHost (path);
    // An empty result from the write means success, otherwise it holds the reason, which goes into
    // the log with the name of the calling method.
    auto written = file != File() ? CheckedFile::write (file, buffer.getData(), buffer.getSize()) : String ("no such file");

    if (written.isEmpty())
        return true;

    log ("SetupMaker - " + caller + " - Can't write " + path + ": " + written);
    return false;
}

bool SetupMaker::patchVST2 (const juce::String& binaryPath, const juce::String& signature,
                            const juce::String& magic, const juce::String& vendor)
{
    const String caller ("patchVST2()");
    // Checked here as well as in make(), since this method is public and can be called on its own.
    // The empty name passes, as a VST2 binary gets none.
    auto problem = checkPatchTexts (magic, vendor, {});

    if (problem.isNotEmpty())
    {
        log ("SetupMaker - " + caller + " - " + problem);
        showMessage (problem);
        return false;
    }

    MemoryBlock buffer;

    if (! readBinary (binaryPath, buffer, caller))
        return false;

    // With the signature "WXYZ" and the magic "ABCDE", "WXYZ" is overwritten by all five bytes,
    // one more than the placeholder has, and "ZYXW" by "DCBA". After -1 the buffer is only partly
    // replaced, so the second pass is skipped and the method ends without writing.
    auto count1 = replaceAll (buffer, bytesOf (signature), bytesOf (magic));
    auto count2 = count1 < 0 ? -1 : replaceAll (buffer, bytesOf (reversedStart (signature)), bytesOf (reversedStart (magic)));

    if (count1 < 0 || count2 < 0)
    {
        log ("SetupMaker - " + caller + " - MAGIC " + magic + " reproduces the SIGNATURE pattern - plug-in not synced");
        return false;
    }

    // A missing reversed signature is only logged; the other replacements are still made and
    // saved.
    if (count2 == 0)
        log ("SetupMaker - patchVST2() - Can't find REVERSED S4 SIGNATURE data - maybe this plug-in has already been synced ?");

    int count3 = 0;

    // The placeholder already starts with "Brenholt" and a zero byte. Writing the same bytes over
    // it would leave the pattern intact, and replaceAll() would answer -1, so this vendor must be
    // left out.
    if (vendor != "Brenholt")
    {
        // The vendor "Abc" writes 4 bytes and turns "Brenholt" into "Abc", a zero byte and "holt".
        // The zero byte ends the text before the old remainder.
        count3 = replaceAll (buffer, makerVendorPattern(), withZeroByte (vendor));

        if (count3 < 0)
        {
            log ("SetupMaker - " + caller + " - VENDOR " + vendor + " reproduces the VENDOR pattern - plug-in not synced");
            return false;
        }

        if (count3 == 0)
            log ("SetupMaker - patchVST2() - Can't find VENDOR S4 data - maybe this plug-in has already been synced ?");
    }

    log ("SetupMaker - patchVST2() - SIGNATURE pattern replaced " + String (count1) + " time(s) - "
         "reversed SIGNATURE pattern replaced " + String (count2) + " time(s) - "
         "VENDOR pattern replaced " + String (count3) + " time(s) - plug-in successfully synced!");

    // The only write in this method: each return above it leaves the file untouched.
    return writeBinary (binaryPath, buffer, caller);
}

bool SetupMaker::patchVST3 (const juce::String& binaryPath, const juce::String& signature, const juce::String& namePrefix,
                            const juce::String& magic, const juce::String& vendor)
{
    const String caller ("patchVST3()");
    // The separators are unified first, so that a Windows path splits correctly on any host: a
    // path ending in "\S4Piano.vst3" gives "S4Piano".
    const auto name = File::createFileWithoutCheckingPath (binaryPath.replaceCharacter ('\\', '/'))
                          .getFileNameWithoutExtension();
    auto problem = checkPatchTexts (magic, vendor, name);

    if (problem.isNotEmpty())
    {
        log ("SetupMaker - " + caller + " - " + problem);
        showMessage (problem);
        return false;
    }

    MemoryBlock buffer;

    if (! readBinary (binaryPath, buffer, caller))
        return false;

    // The prefix selects both placeholders: "S4" goes with the name pattern below and the maker's
    // vendor text, any other prefix with itself as name pattern and the neutral vendor text.
    const bool makerPrefix = namePrefix == "S4";
    MemoryBlock namePattern;

    if (makerPrefix)
    {
        // The pattern is 2 + 1 + 8 = 11 bytes. The part after the zero byte keeps other texts that
        // merely contain "S4" from being taken for the name.
        namePattern = withZeroByte ("S4");
        namePattern.append ("VEX4VST3", 8);
    }
    else
    {
        namePattern = bytesOf (namePrefix);
    }

    auto count1 = replaceAll (buffer, bytesOf (signature), bytesOf (magic));

    // Without the signature this isn't a template to patch, so nothing is written. -1 is not
    // caught here but in the test after the second pass.
    if (count1 == 0)
    {
        showMessage ("Missing VST3 SIGNATURE data");
        log ("SetupMaker - patchVST3() - Can't find SIGNATURE data - maybe this plug-in has already been synced ?");
        return false;
    }

    auto count2 = count1 < 0 ? -1 : replaceAll (buffer, bytesOf (reversedStart (signature)), bytesOf (reversedStart (magic)));

    if (count1 < 0 || count2 < 0)
    {
        log ("SetupMaker - " + caller + " - MAGIC " + magic + " reproduces the SIGNATURE pattern - plug-in not synced");
        return false;
    }

    if (count2 == 0)
        log ("SetupMaker - patchVST3() - Can't find REVERSED SIGNATURE data - maybe this plug-in has already been synced ?");

    // "S4Piano" and its zero byte take 8 of the 11 bytes. The name "S4" alone would restore the
    // "S4" pattern exactly, which replaceAll() reports as -1.
    auto count3 = replaceAll (buffer, namePattern, withZeroByte (name));

    if (count3 < 0)
    {
        log ("SetupMaker - " + caller + " - name " + name + " reproduces the NAME pattern - plug-in not synced");
        return false;
    }

    // The signature has already been replaced in memory at this point, but returning before the
    // write keeps the file whole.
    if (count3 == 0)
    {
        showMessage ("Missing VST3 NAME data");
        log ("SetupMaker - patchVST3() - Can't find NAME data - maybe this plug-in has already been synced ?");
        return false;
    }

    int count4 = 0;

    // An empty vendor leaves the placeholder's own text. "Brenholt" is skipped only for the prefix
    // "S4", whose placeholder already holds it; the neutral placeholder needs it written like any
    // other vendor.
    if (vendor.isNotEmpty() && (! makerPrefix || vendor != "Brenholt"))
    {
        // Only the first occurrence is changed, unlike in patchVST2(). A missing vendor
        // placeholder is logged but doesn't stop the patch, whereas a missing signature or name
        // does.
        count4 = replaceFirst (buffer, makerPrefix ? makerVendorPattern() : neutralVendorPattern(), withZeroByte (vendor));

        if (count4 == 0)
            log ("SetupMaker - patchVST3() - Can't find VENDOR data - maybe this plug-in has already been synced ?");
    }

    log ("SetupMaker - patchVST3() - SIGNATURE pattern replaced " + String (count1) + " time(s) - "
         "reversed SIGNATURE pattern replaced " + String (count2) + " time(s) - "
         "NAME pattern replaced " + String (count3) + " time(s) - "
         "VENDOR pattern replaced " + String (count4) + " time(s) - plug-in successfully synced!");

    return writeBinary (binaryPath, buffer, caller);
}
