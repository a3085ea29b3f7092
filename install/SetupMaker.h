#pragma once

#include <juce_core/juce_core.h>

#include "settings/JXWrapper.h"

/** What one setup is made from: names, identity and the formats to make. */
struct SetupDescription
{
    juce::String name;                      /**< "S4" + the setup's name: the name of every file made */
    juce::String magic;                     /**< goes into the configurations and the binaries */
    juce::String vendor;                    /**< the developer shown by the plug-in */
    juce::String genericDescriptorName;     /**< the engine's generic descriptor, e.g. "S4_GENERIC.S2S" */
    int formatMask = 0;                     /**< 1 VST2, 2 VST3, 4 AAX */
    bool patchBinaries = true;              /**< false for templates that read their identity from the configuration */
};

/**
    Turns a setup description into ready-to-load plug-ins: for each selected format a
    configuration file derived from a template, and a copy of the generic plug-in template
    renamed after the setup, its VST2 or VST3 binary patched to carry the setup's magic, name and
    vendor.

    The algorithm lives here; every folder, name and message channel comes from the virtual
    operations that a subclass supplies. Paths are in Windows form (folders end with a
    separator) and are converted to host files only when a file is opened.

    Binary patching works on the whole file in memory: each pattern is replaced wherever it
    occurs, searching again from the start after every replacement, and the result is written
    through a temporary file, so a binary is either fully patched or left as it was.
*/
class SetupMaker
{
public:
    /** Format kinds, as bits of a format mask. */
    enum Kind
    {
        vst2 = 1,
        vst3 = 2,
        aax  = 4
    };

    /** @param description  what to make; must outlive this object */
    explicit SetupMaker (const SetupDescription& description);
    virtual ~SetupMaker();

    const SetupDescription& getDescription() const noexcept     { return description; }

    //==============================================================================
    /** Makes the configurations and plug-ins of every format in the mask (0: the description's
        mask); with useFormatSuffix the configuration templates are the per-format ones
        (prefix + "_VST2.xml" ...). Stops at the first failure and returns false. */
    virtual bool make (int formatMask, bool useFormatSuffix);

    /** Tells the user and waits until the message has been acknowledged. */
    virtual void showMessage (const juce::String& text) = 0;
    virtual void log (const juce::String& text) = 0;

    virtual juce::String getSetupsFolder() = 0;
    /** The 4-character placeholder that the plug-in templates carry where the magic goes. */
    virtual juce::String getSignature() = 0;
    /** First part of the template file names. */
    virtual juce::String getTemplatePrefix() = 0;
    /** First part of the VST3 name placeholder. */
    virtual juce::String getNamePrefix() = 0;

    virtual juce::String getVST2TemplateFolder() = 0;
    virtual juce::String getVST2Folder() = 0;
    virtual juce::String getVST3TemplateFolder() = 0;
    virtual juce::String getVST3Folder() = 0;
    virtual juce::String getAAXTemplateFolder() = 0;
    virtual juce::String getAAXFolder() = 0;

    /** Final edits of a configuration document; node is the "MASTER" node. */
    virtual void adjustConfiguration (JXWrapper& document, const JXWrapper::Node& node) = 0;

    /** Called before a configuration, plug-in file or bundle (Windows form) is written or
        replaced: empty text lets the write go ahead, otherwise the reason it must not. */
    virtual juce::String aboutToWrite (const juce::String& path)   { juce::ignoreUnused (path); return {}; }

    //==============================================================================
    /** Writes the configuration of one format kind from its template. False when the template
        can't be read or isn't a "MASTER" document (no message), or when saving fails. */
    bool createDestConfig (const juce::String& templatePath, const juce::String& destinationPath, int kind);

    /** Copies the plug-in template of one format kind to its destination and patches it. False
        only when the copy failed; a failed patch leaves the copy unpatched. */
    bool createDestPlugin (const juce::String& templatePath, const juce::String& destinationPath, int kind);

    /** Puts the magic and the vendor into a VST2 binary. False when the file can't be read or
        written, or the texts don't fit; the file is then unchanged. */
    bool patchVST2 (const juce::String& binaryPath, const juce::String& signature,
                    const juce::String& magic, const juce::String& vendor);

    /** Puts the magic, the binary's own file name and the vendor into a VST3 binary. The name
        placeholder is "S4", a zero byte and "VEX4VST3" for the name prefix "S4", otherwise the
        prefix itself (the engine's binary uses "QELSORVEXVST3" with its own signature).
        False, with the file unchanged, when the signature or the name placeholder is missing,
        the texts don't fit, or the file can't be read or written. */
    bool patchVST3 (const juce::String& binaryPath, const juce::String& signature, const juce::String& namePrefix,
                    const juce::String& magic, const juce::String& vendor);

    /** The error of the last configuration that could not be used. */
    const juce::String& getConfigurationError() const noexcept  { return configurationError; }

    //==============================================================================
    /** Replaces the pattern wherever it occurs: finds the first occurrence from the start,
        writes the replacement over it (never past the end of the buffer, which keeps its size),
        and searches again. Returns the number of replacements, or -1 when a replacement would
        keep reproducing the pattern (the buffer is then partly replaced: don't write it). */
    static int replaceAll (juce::MemoryBlock& buffer, const juce::MemoryBlock& pattern,
                           const juce::MemoryBlock& replacement);

    /** Replaces only the first occurrence; returns 1, or 0 when there is none. */
    static int replaceFirst (juce::MemoryBlock& buffer, const juce::MemoryBlock& pattern,
                             const juce::MemoryBlock& replacement);

    /** The 32-byte vendor placeholders: the maker's ("Brenholt", a zero byte, "fo reserved
        space", six blanks) and the neutral one ("VENDOR info reserved space", six blanks). */
    static juce::MemoryBlock makerVendorPattern();
    static juce::MemoryBlock neutralVendorPattern();

    /** Longest texts that fit the binaries' reserved space, in UTF-8 bytes. */
    static constexpr int maxMagicBytes = 15;
    static constexpr int maxVendorBytes = 31;     // plus its zero byte: the 32 bytes of the placeholder
    static constexpr int maxNameBytes = 38;

    /** Why the texts can't go into a binary, or empty when they fit. */
    static juce::String checkPatchTexts (const juce::String& magic, const juce::String& vendor, const juce::String& name);

private:
    juce::String templateFolderFor (int kind);
    juce::String folderFor (int kind);
    bool copyBundle (const juce::String& templatePath, const juce::String& destinationPath);
    void renameBundleBinaries (const juce::String& binaryFolder, const juce::String& extension, bool patch);
    bool readBinary (const juce::String& path, juce::MemoryBlock& buffer, const juce::String& caller);
    bool writeBinary (const juce::String& path, const juce::MemoryBlock& buffer, const juce::String& caller);

    const SetupDescription& description;
    juce::String configurationError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetupMaker)
};
