/* A small Windows setup program of the demo catalogue, packed into the installer products'
   archives and built with the mingw-w64 cross compiler.

   Like a real setup it carries what it installs inside itself: the catalogue generator appends a
   block to the program's file, a line "[Brenholt demo setup]" followed by "Name=" the product's
   name, "Release=" its release and "Folder=" the Windows folder it installs into. Run with /VERYSILENT it works unattended; without it, it asks before it goes
   on. Every run is recorded in "orvelant-setup.log" in the current folder.

   Built three ways:
   - the setup: creates the folder and writes "installed.txt" and "readme.txt" there;
   - DEMO_SETUP_FAILS: installs nothing and ends with exit code 1, as a setup does that misses a
     system component;
   - DEMO_UNINSTALL: removes what the setup wrote, and the folder when it is empty then. */

#include <stdio.h>
#include <string.h>
#include <windows.h>

#if defined (DEMO_UNINSTALL)
 #define DEMO_SETUP_KIND "uninstaller"
#elif defined (DEMO_SETUP_FAILS)
 #define DEMO_SETUP_KIND "setup (failing)"
#else
 #define DEMO_SETUP_KIND "setup"
#endif

static char productName[256] = "Brenholt demo product";
static char targetFolder[MAX_PATH] = "";
static char productRelease[64] = "";
static char arguments[1024] = "";

/* Reads the block appended to this program's file (within its last 4 KiB). */
static int readSettings (void)
{
    static const char marker[] = "[Brenholt demo setup]";
    char path[MAX_PATH], tail[4097];
    char *block = NULL, *line, *scan;
    size_t got;
    long size;
    FILE* file;
    DWORD length = GetModuleFileNameA (NULL, path, sizeof (path));

    if (length == 0 || length >= sizeof (path) || (file = fopen (path, "rb")) == NULL)
        return 0;

    fseek (file, 0, SEEK_END);
    size = ftell (file);
    fseek (file, size > 4096 ? size - 4096 : 0, SEEK_SET);
    got = fread (tail, 1, sizeof (tail) - 1, file);
    fclose (file);
    tail[got] = 0;

    /* the last marker wins; the program's own bytes may hold zeros, so search past them */
    for (scan = tail; scan < tail + got; scan += strlen (scan) + 1)
    {
        char* found = strstr (scan, marker);

        while (found != NULL)
        {
            block = found + sizeof (marker) - 1;
            found = strstr (block, marker);
        }
    }

    if (block == NULL)
        return 0;

    for (line = strtok (block, "\r\n"); line != NULL; line = strtok (NULL, "\r\n"))
    {
        if (strncmp (line, "Name=", 5) == 0)
            snprintf (productName, sizeof (productName), "%s", line + 5);
        else if (strncmp (line, "Release=", 8) == 0)
            snprintf (productRelease, sizeof (productRelease), "%s", line + 8);
        else if (strncmp (line, "Folder=", 7) == 0)
            snprintf (targetFolder, sizeof (targetFolder), "%s", line + 7);
    }

    /* the folder is used without its trailing backslash */
    while (strlen (targetFolder) > 3 && targetFolder[strlen (targetFolder) - 1] == '\\')
        targetFolder[strlen (targetFolder) - 1] = 0;

    return targetFolder[0] != 0;
}

#if ! defined (DEMO_UNINSTALL) && ! defined (DEMO_SETUP_FAILS)
/* Creates the folder and every missing folder above it. */
static int createFolders (const char* folder)
{
    char partial[MAX_PATH];
    size_t i;

    snprintf (partial, sizeof (partial), "%s", folder);

    for (i = 3; partial[i] != 0; ++i)
    {
        if (partial[i] == '\\')
        {
            partial[i] = 0;
            CreateDirectoryA (partial, NULL);
            partial[i] = '\\';
        }
    }

    return CreateDirectoryA (partial, NULL) || GetLastError() == ERROR_ALREADY_EXISTS;
}

static int install (void)
{
    char path[MAX_PATH];
    FILE* file;

    if (! createFolders (targetFolder))
        return 0;

    snprintf (path, sizeof (path), "%s\\installed.txt", targetFolder);
    file = fopen (path, "w");

    if (file == NULL)
        return 0;

    fprintf (file, "%s\ninstalled by the Brenholt demo setup with \"%s\"\n", productName, arguments);
    fclose (file);

    snprintf (path, sizeof (path), "%s\\readme.txt", targetFolder);
    file = fopen (path, "w");

    if (file == NULL)
        return 0;

    fprintf (file, "%s %s\n", productName, productRelease);
    return fclose (file) == 0;
}
#endif

#if defined (DEMO_UNINSTALL)
static int uninstall (void)
{
    char path[MAX_PATH];

    snprintf (path, sizeof (path), "%s\\installed.txt", targetFolder);
    DeleteFileA (path);
    snprintf (path, sizeof (path), "%s\\readme.txt", targetFolder);
    DeleteFileA (path);
    RemoveDirectoryA (targetFolder);
    return GetFileAttributesA (targetFolder) == INVALID_FILE_ATTRIBUTES;
}
#endif

int main (int argc, char** argv)
{
    int silent = 0, exitCode = 0, i;
    const char* outcome = "completed";
    FILE* log;

    for (i = 1; i < argc; ++i)
    {
        silent = silent || _stricmp (argv[i], "/VERYSILENT") == 0;
        strncat (arguments, i > 1 ? " " : "", sizeof (arguments) - strlen (arguments) - 1);
        strncat (arguments, argv[i], sizeof (arguments) - strlen (arguments) - 1);
    }

    if (! readSettings())
    {
        fprintf (stderr, "This setup carries no product: its settings block is missing.\n");
        return 2;
    }

    if (! silent)
    {
        char answer[16] = "";

        printf ("%s %s\nContinue? [y/N] ", productName, DEMO_SETUP_KIND);
        fflush (stdout);

        if (fgets (answer, sizeof (answer), stdin) == NULL || (answer[0] != 'y' && answer[0] != 'Y'))
        {
            printf ("Cancelled.\n");
            return 1;
        }
    }

#if defined (DEMO_UNINSTALL)
    if (! uninstall())
    {
        exitCode = 1;
        outcome = "failed: the product's folder could not be removed";
    }
#elif defined (DEMO_SETUP_FAILS)
    exitCode = 1;
    outcome = "failed: a required system component is missing";
#else
    if (! install())
    {
        exitCode = 1;
        outcome = "failed: the product's folder could not be written";
    }
#endif

    log = fopen ("orvelant-setup.log", "a");

    if (log != NULL)
    {
        fprintf (log, "%s %s: arguments \"%s\" - %s\n", productName, DEMO_SETUP_KIND, arguments, outcome);
        fclose (log);
    }

    if (! silent)
        printf ("%s\n", exitCode == 0 ? "Done." : "Failed.");

    return exitCode;
}
