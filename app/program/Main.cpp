#include "app/KVTApp.h"
#include "app/LoginInput.h"

#include <cstdio>
#include <sys/auxv.h>

// The one application object, built before main runs.
CKVTApp theApp;

int main(int argc, char **argv)
{
    // A start that raised privileges (set-user-ID, set-group-ID, a file capability) leaves the
    // environment to whoever started it, and the toolkit takes plugin folders, the platform and more
    // from there: the program would load that person's libraries with the privilege. It is never
    // meant to run so (the clock helper alone holds a capability), and does not start.
    if (::getauxval(AT_SECURE) != 0)
    {
        std::fputs("vormatik: started with raised privileges (set-user-ID, set-group-ID or a file "
                   "capability); the program does not run so, and ends\n",
                   stderr);
        return 1;
    }
    // Before anything is opened that could take descriptor 0, had the program been started with
    // standard input closed.
    vxapp::TakeLoginInputIfAsked(argc, argv);
    return AfxWinMain(argc, argv);
}
