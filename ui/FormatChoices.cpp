/*
 * Works out which formats a product is offered and fills a combo box with them. fill() empties the
 * box, fillList() adds the groups and a default, and then fill() lets an earlier choice override
 * that default. The engine and library checks reach the disk through repositoryFile(); while a
 * DiskSnapshot exists, remembered() keeps their answers in it, found through currentSnapshot.
 */
#include "FormatChoices.h"
#include "platform/WinePaths.h"
#include "server/CatalogueEntry.h"
#include "settings/SettingsBlock.h"

namespace
{
    /** Adds the items of a group, with a separator when an earlier group added something. */
    void addGroup (juce::ComboBox& box, std::initializer_list<std::pair<int, const char*>> items)
    {
        bool first = true;

        for (auto& item : items)
        {
            // An id of 0 marks an item that isn't offered; JUCE keeps 0 for "nothing selected", so
            // no real item can have it.
            if (item.first == 0)
                continue;

            // Waiting for the group's first offered item keeps empty groups from leaving a stray
            // line: with only ids 2 and 6 offered, the box gets one separator, between them.
            if (first && box.getNumItems() > 0)
                box.addSeparator();

            box.addItem (item.second, item.first);
            first = false;
        }
    }

    bool holds (const juce::ComboBox& box, int id)
    {
        return box.indexOfItemId (id) >= 0;
    }
}

juce::File FormatChoices::repositoryFile (const juce::String& repositoryPath, const juce::String& relativePath)
{
    auto folder = repositoryPath;

    // An empty folder stays empty, since a lone separator would turn the relative path into a
    // rooted one.
    if (folder.isNotEmpty() && ! WinePaths::isSeparator (folder.getLastCharacter()))
        folder += "\\";

    // For example "C:\S4" and "Programs/init.s2p" are joined as "C:\S4\Programs\init.s2p" before
    // the conversion.
    return WinePaths::toHost (folder + relativePath.replaceCharacter ('/', '\\'));
}

namespace
{
    // The innermost living snapshot, or null. It has no lock, which is why snapshots belong to the
    // message thread.
    FormatChoices::DiskSnapshot* currentSnapshot = nullptr;

    /** The remembered answer of the current snapshot, or the look's own without one. */
    template <typename Look>
    bool remembered (std::map<juce::String, bool>* answers, const juce::String& key, Look&& look)
    {
        if (answers == nullptr)
            return look();

        auto found = answers->find (key);

        // A remembered false counts as an answer too, so a repository without an engine isn't
        // looked at again.
        if (found != answers->end())
            return found->second;

        auto answer = look();
        answers->emplace (key, answer);
        return answer;
    }
}

// Snapshots nest like a stack: each keeps the one it replaces and its destructor puts that back,
// so they must be destroyed in reverse order. An inner one starts without answers and looks at the
// disk afresh.
FormatChoices::DiskSnapshot::DiskSnapshot() : previous (currentSnapshot)
{
    JUCE_ASSERT_MESSAGE_THREAD
    currentSnapshot = this;
}

FormatChoices::DiskSnapshot::~DiskSnapshot()
{
    currentSnapshot = previous;
}

bool FormatChoices::isEngineInstalled (const juce::String& repository)
{
    return remembered (currentSnapshot != nullptr ? &currentSnapshot->engineInstalled : nullptr, repository,
                       [&] { return lookForEngine (repository); });
}

bool FormatChoices::lookForEngine (const juce::String& repository)
{
    auto exists = [&] (const char* path) { return repositoryFile (repository, path).existsAsFile(); };

    if (exists ("Programs/init.s2p") && exists ("Vectors/init.s2v")
         && (exists ("S4.orv") || exists ("S4S3.orv") || exists ("S4SUB.orv")))
        return true;

    return exists ("R4.S2S") && exists ("R4.orv");
}

bool FormatChoices::canMakeLibrarySetups (const SettingsBlock& settings)
{
    // The setting is tested first, so the disk isn't touched while library setups are off.
    return settings.veltaLibrarySetups
        && remembered (currentSnapshot != nullptr ? &currentSnapshot->librarySetups : nullptr, settings.s4RepositoryPath,
                       [&] { return repositoryFile (settings.s4RepositoryPath, "Patches/orvelant.patches").existsAsFile(); });
}

bool FormatChoices::offersLibraryVst2 (const SettingsBlock& settings)
{
    auto pluginFolder = (settings.s4RepositoryPath + "Veltaplugins\\").replaceCharacter ('/', '\\');
    return ! pluginFolder.equalsIgnoreCase (settings.vst2x64PluginPath);
}

void FormatChoices::fill (juce::ComboBox& box, List list, const CatalogueEntry& entry, const SettingsBlock& settings,
                          int chosen)
{
    box.clear (juce::dontSendNotification);
    fillList (box, list, entry, settings);

    // An earlier choice may no longer be offered, for instance an x86 format after x86 was
    // switched off; the list's default then stays.
    if (chosen != 0 && holds (box, chosen))
        box.setSelectedId (chosen, juce::dontSendNotification);

    // Reached when none of the default ids is in the box, such as a velta entry without format
    // bits whose only item is "S4" (14) while the preferred format is 2.
    if (box.getSelectedId() == 0 && box.getNumItems() > 0)
        box.setSelectedId (box.getItemId (0), juce::dontSendNotification);
}

void FormatChoices::fillList (juce::ComboBox& box, List list, const CatalogueEntry& entry, const SettingsBlock& settings)
{

    switch (list)
    {
        case List::velta:
        {
            // Keeps the low 22 bits, which include the three tested below. A mask of 0xC000 has
            // bits 14 and 15 set, so with x86 off it offers ids 2 and 4.
            auto mask = entry.targetMaskNum & 0x3fffff;
            auto vst2 = (mask & (1 << 14)) != 0, vst3 = (mask & (1 << 15)) != 0, aax = (mask & (1 << 17)) != 0;
            auto x86 = settings.x86Enabled;

            addGroup (box, { { vst2 && x86 ? 1 : 0, "VST2 x86" }, { vst2 ? 2 : 0, "VST2 x64" } });
            addGroup (box, { { vst3 ? 4 : 0, "VST3 x64" } });
            addGroup (box, { { aax && x86 ? 5 : 0, "AAX x86" }, { aax ? 6 : 0, "AAX x64" } });
            addGroup (box, { { isEngineInstalled (settings.s4RepositoryPath) ? 14 : 0, "S4" } });

            // The first id the box holds wins. With a preferred format of 5, x86 off and bits 15
            // and 17 set, 5 and 2 are absent and 4 is selected.
            for (auto id : { settings.format, 2, 4, 6 })
            {
                if (holds (box, id))
                {
                    box.setSelectedId (id, juce::dontSendNotification);
                    break;
                }
            }

            break;
        }

        case List::veltaLibrary:
            addGroup (box, { { 9, "S4 x64" } });
            addGroup (box, { { offersLibraryVst2 (settings) ? 10 : 0, "S4 VST2 x64" } });
            addGroup (box, { { 11, "S4 VST3 x64" } });
            addGroup (box, { { 12, "S4 AAX x64" } });
            // Item 9 is added unconditionally above, so it needs no check before it is selected.
            box.setSelectedId (9, juce::dontSendNotification);
            break;

        case List::sorvex:
            // The ids are those of the velta list's x64 formats; only the labels differ.
            addGroup (box, { { 2, "S4 VST2 x64" } });
            addGroup (box, { { 4, "S4 VST3 x64" } });
            addGroup (box, { { 6, "S4 AAX x64" } });
            box.setSelectedId (2, juce::dontSendNotification);
            break;
    }
}
