#include "app/KVTApp.h"
#include "app/LoginInput.h"

// The one application object, built before main runs.
CKVTApp theApp;

int main(int argc, char **argv)
{
    // Before anything is opened that could take descriptor 0, had the program been started with
    // standard input closed.
    vxapp::TakeLoginInputIfAsked(argc, argv);
    return AfxWinMain(argc, argv);
}
