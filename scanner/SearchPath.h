#pragma once

#include <juce_core/juce_core.h>

/** Where a product search path came from: selects its log text and its relevance rule. */
enum SearchPathKind
{
    FactoryAax       = 0,
    FactoryVst2      = 2,
    FactoryVst3      = 3,
    UserDefined      = 4,
    InstallerDefined = 5,
    Application      = 6     /**< Never filtered by the relevance rules. */
};

/**
    One folder in which the Scanner looks for product descriptor files.

    The path is in Windows form, normalised by Scanner::addSearchPath (single backslashes, no
    trailing separator).
*/
struct SearchPath
{
    SearchPath (const juce::String& p, bool a, int k, bool r, int repo)
        : path (p), active (a), recursive (r), kind (k), repository (repo) {}

    juce::String path;
    bool active = true;
    bool recursive = true;        /**< Searched with its subfolders. */
    int kind = UserDefined;       /**< A SearchPathKind value. */
    int repository = 0;           /**< 1 for a folder of the engine repository. */

    JUCE_LEAK_DETECTOR (SearchPath)
};
