/* A Windows test program: "exit N [words...]" writes its current folder and arguments to
   "probe.txt" in the current folder and ends with N; "wait" waits until it is ended. Started as
   an unattended setup ("/VERYSILENT"), it does the same as "wait": a setup that never ends. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int main (int argc, char** argv)
{
    if (argc >= 2 && (strcmp (argv[1], "wait") == 0 || strcmp (argv[1], "/VERYSILENT") == 0))
    {
        FILE* started = fopen ("started.txt", "w");

        if (started != NULL)
            fclose (started);

        Sleep (INFINITE);
        return 0;
    }

    if (argc >= 3 && strcmp (argv[1], "exit") == 0)
    {
        char folder[MAX_PATH] = "";
        FILE* out = fopen ("probe.txt", "w");
        int i;

        GetCurrentDirectoryA (sizeof (folder), folder);

        if (out == NULL)
            return 99;

        fprintf (out, "%s", folder);

        for (i = 1; i < argc; ++i)
            fprintf (out, "|%s", argv[i]);

        fprintf (out, "\n");
        fclose (out);
        return atoi (argv[2]);
    }

    return 98;
}
