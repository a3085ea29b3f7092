/*
 * Turns the words after the program name into the fields of CliOptions, or into one text that says
 * what is wrong. parse walks the words once, sorting them into options, the command and its
 * arguments, and stops at the first problem. After the walk it tests the combinations that depend
 * on the whole line, then hands over to checkCommand, which looks the command up in a table of
 * word counts and refuses options that belong to another command. An empty text means the line was
 * accepted.
 */
#include "CliOptions.h"

namespace
{
    /** The commands, with how many words each takes at least and at most (-1: any number). */
    struct CommandShape
    {
        const char* name;
        int minWords, maxWords;
    };

    // The first entry with the command's name decides, so a name must appear once. update has a
    // minimum of 0 because --all can stand in for the product names; checkCommand makes sure that
    // one of the two is there.
    const CommandShape commands[] =
    {
        { "login",     0, 1 },
        { "logout",    0, 0 },
        { "whoami",    0, 0 },
        { "list",      1, 1 },
        { "search",    1, -1 },
        { "info",      1, 1 },
        { "install",   1, -1 },
        { "update",    0, -1 },
        { "downgrade", 2, 2 },
        { "uninstall", 1, -1 },
        { "scan",      0, 0 },
        { "purge",     0, 0 }
    };
}

// This text is not built from the command table or from parse, so a new command, option or exit
// code has to be added here by hand as well.
juce::String CliOptions::getUsage()
{
    return
        "Usage: orvelant-cli [--server URL] [--json] [--yes | --no] COMMAND [ARGUMENTS]\n"
        "\n"
        "Orvelant Desktop from a terminal: the same store, settings, product cache, installed\n"
        "products and stage area as the window. One job runs at a time, whichever program starts it.\n"
        "\n"
        "Commands:\n"
        "  login [EMAIL]            log in (the password is asked for without echo, or read from\n"
        "                           standard input with --password-stdin) and remember the user\n"
        "  logout                   forget the password\n"
        "  whoami                   the remembered user and the server\n"
        "  list purchased           the products you own\n"
        "  list installed           the products installed in the Wine prefix\n"
        "  list updates             installed products with a newer release\n"
        "  search TEXT              search the store\n"
        "  info ITEM                a product's details\n"
        "  install ITEM...          install owned products [--format vst2|vst3|aax] [--bits 32|64]\n"
        "  update ITEM... | --all   update installed products to their newest release\n"
        "  downgrade ITEM RELEASE   move an installed product to another release\n"
        "  uninstall ITEM...        uninstall products\n"
        "  scan [--no-cache]        look for installed products (--no-cache: walk the disk again)\n"
        "  purge                    empty the work folders of the stage area\n"
        "\n"
        "ITEM is a product's id or its name (ignoring case).\n"
        "\n"
        "Options:\n"
        "  --server URL        use this store instead of the server of the settings file\n"
        "  --json              print one JSON document on standard output\n"
        "  --yes, --no         answer the install engine's questions (retry a copy, retry an\n"
        "                      unpack, purge) with yes or no. Without a terminal and without\n"
        "                      either, every question is answered no and the answer is reported\n"
        "  --password-stdin    read the password from standard input (login)\n"
        "  --help, --version   show this text or the version, and exit\n"
        "\n"
        "Progress goes to standard error: a bar on a terminal, plain lines otherwise.\n"
        "Ctrl-C stops the running job as the window's Stop does.\n"
        "\n"
        "Exit codes: 0 done, 1 failed, 2 usage, 3 login needed, 4 another job is running,\n"
        "130 stopped by Ctrl-C.\n";
}

// The fields are not reset first, so an object should read one command line only. A second call
// would add its words to the arguments of the first.
juce::String CliOptions::parse (const juce::StringArray& words)
{
    bool optionsEnded = false;

    for (int i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i];

        // Takes the word after the option as its value and moves i past it, so the loop doesn't
        // read it again as a command or an option. A missing or empty word gives an error and
        // leaves i and the target alone.
        auto valueOf = [&] (juce::String& into) -> juce::String
        {
            if (i + 1 >= words.size() || words[i + 1].isEmpty())
                return word + " needs a value";

            into = words[++i];
            return {};
        };

        // The first plain word is the command and the later ones are its arguments, wherever
        // options stand between them. A single dash counts as a plain word too. After "--"
        // everything is plain: "install -- --x" gives the argument "--x".
        if (optionsEnded || ! word.startsWith ("--"))
        {
            if (command.isEmpty())
                command = word;
            else
                arguments.add (word);

            continue;
        }

        juce::String error, value;

        if (word == "--")                    optionsEnded = true;
        else if (word == "--help")           help = true;
        else if (word == "--version")        version = true;
        else if (word == "--json")           json = true;
        else if (word == "--yes")            yes = true;
        else if (word == "--no")             no = true;
        else if (word == "--password-stdin") passwordStdin = true;
        else if (word == "--all")            all = true;
        else if (word == "--no-cache")       noCache = true;
        else if (word == "--server")         error = valueOf (server);
        else if (word == "--release")        error = valueOf (release);
        else if (word == "--format")
        {
            error = valueOf (value);
            // Lower case is stored, so "VST3" is accepted and kept as "vst3". The error test below
            // keeps a "needs a value" message from being replaced.
            format = value.toLowerCase();

            if (error.isEmpty() && format != "vst2" && format != "vst3" && format != "aax")
                error = "--format takes vst2, vst3 or aax, not " + value;
        }
        else if (word == "--bits")
        {
            error = valueOf (value);
            // The -1 marks a bad value and never leaves parse as a success, because it always
            // comes with an error. 0 stays reserved for "not given", which checkCommand relies on.
            bits = value == "32" ? 32 : value == "64" ? 64 : -1;

            if (error.isEmpty() && bits < 0)
                error = "--bits takes 32 or 64, not " + value;
        }
        else if (word == "--password")
        {
            error = "a password is never given on the command line: use the prompt or --password-stdin";
        }
        else
        {
            error = "unknown option " + word;
        }

        if (error.isNotEmpty())
            return error;
    }

    // Help and version need no command, so they skip the checks below. The walk has already run,
    // though: "--help" together with an unknown option still gives the error.
    if (help || version)
        return {};

    if (yes && no)
        return "--yes and --no can't both be given";

    // Only the scheme is tested, in any case of letters; the rest of the address is taken as it
    // is.
    if (server.isNotEmpty() && ! (server.startsWithIgnoreCase ("http://") || server.startsWithIgnoreCase ("https://")))
        return "--server takes an http or https address, not " + server;

    return checkCommand();
}

juce::String CliOptions::checkCommand() const
{
    if (command.isEmpty())
        return "no command given";

    for (auto& shape : commands)
    {
        if (command != shape.name)
            continue;

        const auto count = arguments.size();

        // The two sides are equal in exactly the wrong cases: --all with names (true, true) and
        // neither of them (false, false). The value of all then tells which message fits.
        if (command == "update" && all == (count > 0))
            return all ? "update takes --all or product names, not both" : "update needs product names or --all";

        // The count test guards arguments[0]. With no word or with two, this check is passed over
        // and the general count checks below give the message.
        if (command == "list" && count == 1 && ! juce::StringArray { "purchased", "installed", "updates" }.contains (arguments[0]))
            return "list takes purchased, installed or updates, not " + arguments[0];

        if (count < shape.minWords)
            return command + " needs more arguments";

        // A negative maximum means no upper limit, so it must be ruled out before comparing.
        // "downgrade a b c" has 3 words against 2 and is refused.
        if (shape.maxWords >= 0 && count > shape.maxWords)
            return command + " takes at most " + juce::String (shape.maxWords) + " argument" + (shape.maxWords == 1 ? "" : "s");

        // These fields have no separate "was given" flag: a non-empty text or a non-zero bits is
        // what shows that the option was used.
        if ((format.isNotEmpty() || bits != 0 || release.isNotEmpty()) && command != "install")
            return "--format, --bits and --release go with install only";

        if (all && command != "update")
            return "--all goes with update only";

        if (noCache && command != "scan")
            return "--no-cache goes with scan only";

        if (passwordStdin && command != "login")
            return "--password-stdin goes with login only";

        return {};
    }

    return "unknown command " + command;
}
