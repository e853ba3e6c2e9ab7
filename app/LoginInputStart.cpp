/*
 * Keeps the log-in read from standard input between two calls: TakeLoginInputIfAsked reads it into
 * file-scope strings when argv carries the flag, and ApplyLoginInput later copies both into the
 * parsed command line and wipes them. ApplyLoginInput does nothing unless the first call saw the
 * flag, and it acts only once.
 */
#include "app/LoginInput.h"

#include "app/KVTApp.h"
#include "platform/sys/InputLines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
bool g_asked = false;
std::u16string g_user;
std::u16string g_password;

// Overwrites each character before clearing, so the buffer the string keeps holds no trace of the
// text.
void Wipe(std::u16string &text)
{
    std::fill(text.begin(), text.end(), u'\0');
    text.clear();
}
} // namespace

namespace vxapp
{
void TakeLoginInputIfAsked(int argc, const char *const *argv)
{
    for (int i = 1; argv && i < argc; ++i)
    {
        if (argv[i] && std::strcmp(argv[i], kLoginStdinFlag) == 0)
        {
            g_asked = true;
            break;
        }
    }
    if (!g_asked)
        return;
    if (vxsys::IsTerminal(STDIN_FILENO))
    {
        std::fprintf(stderr,
                     "vormatik: %s: standard input is a terminal; nothing is read, the login page "
                     "is shown\n",
                     kLoginStdinFlag);
        return;
    }
    // The result is not checked: when reading or parsing fails, both texts stay empty, and
    // ApplyLoginInput hands over those empty texts so the login page shows.
    ReadLoginInput(STDIN_FILENO, g_user, g_password);
}

void ApplyLoginInput(CTXCommandLineInfo &info)
{
    if (!g_asked)
        return;
    g_asked = false; // handed over once
    info.m_strUserId = g_user;
    info.m_strPassword = g_password;
    Wipe(g_user);
    Wipe(g_password);
}
} // namespace vxapp
