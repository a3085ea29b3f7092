#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/**
    Writes the demo catalogue that the store serves: "catalogue.json" (users, products with their
    releases and components, chart, program versions, archive table), the product archives under
    "archives", the pictures under "media" and the program update archive under "program".

    The output depends only on this code and the setup programs it packs, so generating twice
    gives the same bytes.
*/
class CatalogueGenerator
{
public:
    /** The Windows programs of the installer products. */
    struct SetupPrograms
    {
        juce::File setup;          /**< 64-bit, installs and ends with 0 */
        juce::File failingSetup;   /**< ends with 1 */
        juce::File uninstall;      /**< 64-bit, removes what the setup installed */
        juce::File setup32;        /**< 32-bit setup; when it is missing, the 64-bit one is packed instead */
    };

    CatalogueGenerator (const juce::File& outputFolder, const SetupPrograms& programs);

    juce::Result generate();

    /** One file of an archive. */
    struct Entry
    {
        juce::String path;
        juce::MemoryBlock data;
    };

    using Entries = std::vector<Entry>;

    /** The bytes of a zip archive holding the entries, with fixed times. */
    static juce::MemoryBlock zipBytes (const Entries& entries);

    /** Writes a zip64 archive of the entries (stored, fixed times); empty, or what failed. */
    static juce::String writeZip64 (const juce::File& file, const Entries& entries);

    /** The sample files of the big demo library: more than 65,535 entries in its archive. */
    static constexpr int tuttiSampleFiles = 66000;

private:
    juce::var makeVelta (const juce::String& itemId, const juce::String& name, const juce::String& category,
                         int formats, const juce::String& vendor, const juce::StringArray& releaseIds,
                         const juce::StringArray& engineReleases, const juce::StringArray& frameworkReleases);
    juce::var makeEngine();
    juce::var makeFramework();
    juce::var makeS4Library (const juce::String& itemId, const juce::String& name, const juce::String& category,
                             const juce::StringArray& releaseIds);
    juce::var makeS3Library (const juce::String& itemId, const juce::String& name, const juce::String& category,
                             const juce::StringArray& releaseIds, int sampleFiles = 0);
    juce::var makeSorvex();
    juce::var makeInstaller (const juce::String& itemId, const juce::String& name, const juce::String& targetPathId,
                             const juce::File& program, bool is32Bit, const juce::StringArray& releaseIds);

    juce::var baseItem (const juce::String& itemId, const juce::String& name, const juce::String& kind,
                        const juce::String& category, const juce::String& masterId, int targetMask,
                        const juce::String& targetPathId);
    juce::var release (const juce::String& releaseId, const juce::String& description, int index);

    void writeArchive (const juce::String& packedId, const Entries& entries);
    void writePicture (const juce::String& mediaId, int width, int height, const juce::String& title,
                       const juce::String& subtitle);
    void writeProgramArchive();
    void fail (const juce::String& message);

    juce::File output;
    SetupPrograms programs;
    juce::DynamicObject::Ptr archives { new juce::DynamicObject() };
    juce::Array<juce::var> items;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CatalogueGenerator)
};
