#pragma once

#include <string>
#include <unordered_set>

#include <juce_core/juce_core.h>

/**
    Keeps every path that the server or a download provider names inside the folder it belongs
    to: component paths, delete-list entries, history file names, the ids that name stage-area
    folders and archive entry names all go through here before anything is created, written,
    copied or deleted.

    A path is refused when its folder resolves to nothing (empty text, or a drive that does not
    exist), when the part that comes from outside is empty, absolute (a leading separator, a drive
    letter, any colon), climbs out of the folder with "..", or when the host file it names passes
    through a symbolic link anywhere below the folder. The folder itself may be a link: that is
    the user's choice. Each refusal comes back as a text fit for the log and the user.

    Recursive deletes and walks go through here too, and never follow links: a link is removed
    or skipped as the entry it is, never entered.

    Paths are in Windows form (or host form starting with "/"), as WinePaths takes them.
*/
class PathGuard
{
public:
    /** Checks that folder + relative names an entry strictly inside folder. Returns empty text
        when it does, otherwise why not. */
    static juce::String checkBelow (const juce::String& folder, const juce::String& relative);

    /** Checks that a complete path lies strictly inside one of the folders (empty folders are
        skipped). Returns empty text when it does, otherwise why not. */
    static juce::String checkInside (const juce::String& path, const juce::StringArray& folders);

    /** Checks that a host file lies strictly inside a host folder and that nothing between them
        is a symbolic link; used for names found inside archives and work folders. */
    static juce::String checkHostBelow (const juce::File& folder, const juce::File& file);

    /** The same, for many files checked in one go (an archive's entries): the folders found to be
        no link are noted in linkFree, and a later file's check stops at the first of them. */
    static juce::String checkHostBelow (const juce::File& folder, const juce::File& file,
                                        std::unordered_set<std::string>& linkFree);

    /** The host path's components between the folder (excluded) and the file (included) that are
        symbolic links: true when there is one. */
    static bool passesThroughLink (const juce::File& folder, const juce::File& file,
                                   std::unordered_set<std::string>* linkFree = nullptr);

    /** Deletes a file, a link (the link, never its target) or a folder with everything below it,
        without entering folder links. True when nothing is left. */
    static bool deleteTree (const juce::File& target);

    /** Every file (or, with folders set, every file and folder) below a host folder, in a
        recursive walk that never enters folder links and skips links altogether. With enter
        given, a folder for which it returns false is listed but not walked into. */
    static juce::Array<juce::File> listTree (const juce::File& folder, bool withFolders = false,
                                             const std::function<bool (const juce::File&)>& enter = {});

    /** The Windows-form path with "." dropped and ".." applied, separators turned into "\";
        empty when ".." would climb above the start. The drive part ("c:") is kept as written. */
    static juce::String normalise (const juce::String& path);

private:
    PathGuard() = delete;
};
