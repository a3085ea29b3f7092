#pragma once

#include <juce_core/juce_core.h>

/**
    The command line of orvelant-cli, read: the global options, the command and its words, and
    the options of the command. Nothing is looked up or checked against the store here; a line
    that can't be read gives a usage error (exit code 2).
*/
class CliOptions
{
public:
    CliOptions() = default;

    /** Reads the words after the program's name. Returns an empty text, or what is wrong. */
    juce::String parse (const juce::StringArray& words);

    /** The whole help text (--help). */
    static juce::String getUsage();

    juce::String command;           /**< "login", "list", ...; empty with --help or --version */
    juce::StringArray arguments;    /**< the command's words, in order */

    juce::String server;            /**< --server URL, empty for the settings file's server */
    juce::String format;            /**< --format vst2|vst3|aax, empty for the product's default */
    int bits = 0;                   /**< --bits 32|64, 0 for the default */
    juce::String release;           /**< --release R */

    bool json = false, yes = false, no = false, passwordStdin = false, all = false, noCache = false;
    bool help = false, version = false;

    /** The exit codes the program ends with. */
    enum ExitCode
    {
        done            = 0,
        failed          = 1,
        usage           = 2,
        loginNeeded     = 3,
        anotherJob      = 4,
        interrupted     = 130
    };

private:
    juce::String checkCommand() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CliOptions)
};
