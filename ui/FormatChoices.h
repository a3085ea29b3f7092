#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

struct CatalogueEntry;
struct SettingsBlock;

/**
    The plug-in formats a product can be installed in, as the format combo boxes of the product
    strips and of the product-info action box offer them. The item id of each entry is the
    format choice an install job receives.
*/
struct FormatChoices
{
    /** Which list a product gets. */
    enum class List { velta, veltaLibrary, sorvex };

    /** Fills the combo box with the list and selects the default choice, without notifying:
        - velta: "VST2 x86" (bit 14 and X86ENABLED), "VST2 x64" (bit 14), "VST3 x64" (bit 15),
          "AAX x86" (bit 17 and X86ENABLED), "AAX x64" (bit 17), "S4" when the engine is
          installed; selects FORMAT when offered, else 2, 4 or 6;
        - veltaLibrary: "S4 x64", "S4 VST2 x64" (only when the repository's plug-in folder is not
          the VST2 x64 folder), "S4 VST3 x64", "S4 AAX x64"; selects 9;
        - sorvex: "S4 VST2 x64", "S4 VST3 x64", "S4 AAX x64"; selects 2.
        Groups are separated; no separator leads or trails. A format the user chose for this
        product before (chosen, 0 for none) is selected instead when the box offers it, and when
        nothing of the above is offered the first entry is: a box never shows no choice. */
    static void fill (juce::ComboBox& box, List list, const CatalogueEntry& entry, const SettingsBlock& settings,
                      int chosen = 0);

    /** True when the engine repository holds an installed engine: "Programs/init.s2p" and
        "Vectors/init.s2v" with one of "S4.orv", "S4S3.orv", "S4SUB.orv", or both "R4.S2S" and
        "R4.orv". */
    static bool isEngineInstalled (const juce::String& repositoryPath);

    /** True when library setups can be made: VELIBSETUPS on and "Patches/orvelant.patches"
        present below the engine repository. */
    static bool canMakeLibrarySetups (const SettingsBlock& settings);

    /** True when "S4 VST2 x64" is offered for a Velta library: the repository's plug-in folder
        ("Veltaplugins\" below it) differs, ignoring case, from VST2X64PLUGINPATH. */
    static bool offersLibraryVst2 (const SettingsBlock& settings);

    /** While one exists, the engine and library-setup checks above look at the disk once per
        repository folder and remember the answer: a view builds all its strips from one look
        instead of one per strip. Made on the message thread around a view's build. */
    class DiskSnapshot
    {
    public:
        DiskSnapshot();
        ~DiskSnapshot();

    private:
        DiskSnapshot* previous;
        std::map<juce::String, bool> engineInstalled, librarySetups;
        friend struct FormatChoices;

        JUCE_DECLARE_NON_COPYABLE (DiskSnapshot)
    };

    /** A file below the repository folder (Windows form) as a host file. */
    static juce::File repositoryFile (const juce::String& repositoryPath, const juce::String& relativePath);

private:
    static bool lookForEngine (const juce::String& repositoryPath);
    static void fillList (juce::ComboBox& box, List list, const CatalogueEntry& entry, const SettingsBlock& settings);
};
