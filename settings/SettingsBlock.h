#pragma once

#include <juce_core/juce_core.h>

/**
    Every setting of the program, as plain fields: the controller holds one of these, fills it
    with defaults, reads "orvelant.settings" into it once and writes it back whole (SettingsFile).
    The Session and the Scanner get a pointer to it and read the fields directly.

    Paths are in Windows form (see WinePaths).
*/
struct SettingsBlock
{
    /** A user-defined product search path as the settings file stores it. */
    struct UserSearchPath
    {
        juce::String folder;
        bool active = true;
    };

    SettingsBlock();

    //==============================================================================
    // In file order.
    juce::String url;                         /**< URL: server address in use. */
    juce::String reserved[5];                 /**< RESERVED1 .. RESERVED5, carried through untouched. */
    juce::String userName;                    /**< USERNAME */
    juce::String password;                    /**< PASSWORD, deciphered (the file holds it enciphered). */
    juce::String searchMask = "*.S2S";        /**< SEARCHMASK */
    bool logFile = false;                     /**< LOGFILE */
    int mainWindowLeft = -1;                  /**< MAINWINDOWLEFT */
    int mainWindowTop = -1;                   /**< MAINWINDOWTOP */
    int mainWindowWidth = 1100;               /**< MAINWINDOWWIDTH */
    int mainWindowHeight = 768;               /**< MAINWINDOWHEIGHT */
    bool fullScreen = false;                  /**< FULLSCREEN */
    int engineType = 1;                       /**< ENGINETYPE as the settings dialog's item number (1 to 3); the file holds it minus 1. */
    bool legacyMode = false;                  /**< LEGACYMODE */
    bool x86Enabled = false;                  /**< X86ENABLED */
    bool useHelperTool = false;               /**< USEHT */
    bool trash = false;                       /**< TRASH */
    bool optimizePurchasedView = true;        /**< OPTPURCHASEDVIEW */
    bool veltaLibrarySetups = true;           /**< VELIBSETUPS */
    bool ignorePrimaryProvider = false;       /**< IGNOREPRIMARYPROVIDER (written only when true) */
    bool status = false;                      /**< STATUS: the remembered user was logged in at the end. */
    int chunkSize = 9999;                     /**< CHUNKSIZE */
    juce::String chunkDescriptor;             /**< CHUNKDESCRIPTOR: digest of the product cache file. */
    juce::String uuid;                        /**< UUID: put before "OrvelantTemp" in the temporary folder's name. */
    juce::String searchTerm;                  /**< SEARCHTERM */
    int format = 2;                           /**< FORMAT */
    int jxFormat = 2;                         /**< JXFORMAT: 2 XML, 1 JSON. */
    bool options = true;                      /**< OPTIONS */
    bool checkPos = true;                     /**< CHECKPOS */
    bool mapFilters = true;                   /**< MAPFILTERS */
    bool cache = true;                        /**< CACHE */
    int scannerThreadPriority = 10;           /**< SCANNERTHREADPRIORITY */
    int scannerStorageAllocation = 0;         /**< SCANNERSTORAGEALLOCATION */
    int bridgeSync = -1;                      /**< BRIDGESYNC: 1 on, 0 off, -1 not chosen (on when yabridgectl is installed). */
    int interfaceScale = 0;                   /**< INTERFACESCALE: the window's scale in percent, 0 for the desktop's. */
    juce::Array<UserSearchPath> pluginPaths;  /**< PLUGINPATH entries (the UserDefined search paths). */
    juce::String stageAreaPath;               /**< STAGEAREAPATH */
    juce::String vst2x86PluginPath;           /**< VST2X86PLUGINPATH */
    juce::String vst2x64PluginPath;           /**< VST2X64PLUGINPATH */
    juce::String vst3x86PluginPath;           /**< VST3X86PLUGINPATH */
    juce::String vst3x64PluginPath;           /**< VST3X64PLUGINPATH */
    juce::String aaxx86PluginPath;            /**< AAXX86PLUGINPATH */
    juce::String aaxx64PluginPath;            /**< AAXX64PLUGINPATH */
    juce::String system32Path;                /**< SYSTEM32PATH */
    juce::String system64Path;                /**< SYSTEM64PATH */
    juce::String s4RepositoryPath;            /**< S4REPOSITORYPATH */
    juce::String aaxPresetsPath;              /**< AAXPRESETSPATH */
    juce::String tavlinSWSettingsPath;        /**< TAVLINSWSETTINGSPATH */
    juce::String tavlinSphereSWSettingsPath;  /**< TAVLINSPHERESWSETTINGSPATH */

    //==============================================================================
    // Not in the file.
    bool rememberMe = true;                   /**< The login form's "Remember me" box. */
    juce::String defaultServerAddress;        /**< The built-in default server address. */
    juce::String token;                       /**< Login token, in memory only. */
    juce::String hash;                        /**< Token renewal hash, in memory only. */

    juce::String programFolder;               /**< Folder of the running program. */
    juce::String resourcesFolder;             /**< Ends with a separator. */
    juce::String skinFolder;
    juce::String settingsFile;
    juce::String serversFile;
    juce::String thumbnailsFolder;
    juce::String cacheFile;

    /** STAGEAREAPATH + UUID + "OrvelantTemp". */
    /** The interface scales the settings offer, in percent; 0 follows the desktop. */
    static constexpr int interfaceScales[] = { 0, 100, 125, 150, 200 };

    static bool isKnownInterfaceScale (int percent) noexcept
    {
        for (auto scale : interfaceScales)
            if (scale == percent)
                return true;

        return false;
    }

    juce::String getTemporaryFolder() const   { return stageAreaPath + uuid + "OrvelantTemp"; }
};
