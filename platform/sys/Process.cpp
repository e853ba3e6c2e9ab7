/*
 * Starts child processes from an argument vector through posix_spawn, and splits Windows-style
 * command lines into such vectors. SpawnSetup carries the child setup shared by SpawnDetached and
 * RunAndWait: an own session, a cleared signal mask, default signal actions, stdin from /dev/null
 * and higher descriptors closed. SpawnDetached resolves the program with FindProgram and hands the
 * child to a detached reaper thread. RunAndWait takes a ready path and waits for the child itself.
 */
#include "platform/sys/Process.h"

#include "platform/sys/TextConvert.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace vxsys
{
namespace
{
bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// Waits for one child of ours only, so other children and SIGCHLD handling stay as they are.
void ReapLater(pid_t pid)
{
    // The thread blocks in waitpid for this pid alone, retrying when a signal interrupts it, and
    // ends when the child does.
    try
    {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        }).detach();
    }
    catch (const std::system_error &)
    {
        // Without a thread the child is reaped now if it has already ended.
        int status = 0;
        waitpid(pid, &status, WNOHANG);
    }
}

// Owns the spawn attributes and file actions for one posix_spawn call; copying is deleted because
// each object may be destroyed only once.
class SpawnSetup
{
  public:
    SpawnSetup()
    {
        posix_spawnattr_init(&m_attr);
        posix_spawn_file_actions_init(&m_actions);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attr);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    // False when any setting is refused. The emptied mask keeps signals blocked in the caller from
    // staying blocked in the child. The listed signals go back to their default action, so any of
    // them the caller ignores is not ignored in the child. Descriptors above stderr are closed in
    // the child.
    bool Prepare()
    {
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2})
            sigaddset(&defaults, sig);
        return posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                     POSIX_SPAWN_SETSIGDEF) == 0 &&
               posix_spawnattr_setsigmask(&m_attr, &none) == 0 &&
               posix_spawnattr_setsigdefault(&m_attr, &defaults) == 0 &&
               posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1) == 0;
    }

    const posix_spawnattr_t *Attr() const { return &m_attr; }
    const posix_spawn_file_actions_t *Actions() const { return &m_actions; }

  private:
    posix_spawnattr_t m_attr;
    posix_spawn_file_actions_t m_actions;
};
} // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line)
{
    std::vector<std::u16string> args;
    std::size_t i = 0;
    // An empty line, or one of blanks only, gives no arguments at all.
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i == line.size())
        return args;

    // The program name: quotes group, backslashes are plain.
    std::u16string program;
    // Example: "C:\Program Files\a.exe" -x gives the first argument C:\Program Files\a.exe, with
    // the quotes dropped and the backslashes kept.
    bool quoted = false;
    for (; i < line.size(); ++i)
    {
        const char16_t c = line[i];
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && IsBlank(c))
            break;
        else
            program.push_back(c);
    }
    args.push_back(std::move(program));

    while (true)
    {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i == line.size())
            break;
        std::u16string arg;
        quoted = false;
        // An argument ends at a blank outside quotes, so a pair of quotes alone yields an empty
        // argument.
        while (i < line.size() && (quoted || !IsBlank(line[i])))
        {
            // Example: three backslashes before a quote, as in a\\\"b, give one backslash and a
            // literal quote, a\"b; two before a quote, as in a\\"b c", give a\b c, with that quote
            // opening a group.
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == u'\\')
            {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == u'"')
            {
                arg.append(slashes / 2, u'\\');
                if (slashes % 2)
                    arg.push_back(u'"');
                else
                    quoted = !quoted;
                ++i;
            }
            else
            {
                // Backslashes not followed by a quote are kept as they are; the next character is
                // then taken only if it still belongs to the argument.
                arg.append(slashes, u'\\');
                if (i < line.size() && (quoted || !IsBlank(line[i])))
                    arg.push_back(line[i++]);
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

pid_t SpawnDetached(const std::vector<std::u16string> &argv)
{
    if (argv.empty() || argv.front().empty())
        return -1;
    std::vector<std::string> narrow;
    narrow.reserve(argv.size());
    for (const std::u16string &arg : argv)
    {
        // Checked before conversion because a zero character would cut the argument short once it
        // becomes a C string.
        if (arg.find(u'\0') != std::u16string::npos)
            return -1;
        narrow.push_back(Utf16ToUtf8(arg));
    }
    // These pointers point into narrow, which must stay alive until posix_spawn returns.
    std::vector<char *> pointers;
    pointers.reserve(narrow.size() + 1);
    for (std::string &arg : narrow)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    // Found by the one rule of FindProgram, not posix_spawnp's, which takes an empty PATH entry
    // for the current folder.
    const std::string program = FindProgram(narrow.front());
    if (program.empty())
        return -1;
    SpawnSetup setup;
    if (!setup.Prepare())
        return -1;
    pid_t pid = -1;
    // posix_spawn returns an error number rather than setting errno; any nonzero result means no
    // child was made.
    if (posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attr(), pointers.data(), environ) != 0)
        return -1;
    ReapLater(pid);
    return pid;
}

namespace
{
bool IsRunnableFile(const std::string &path)
{
    struct stat info
    {
    };
    // stat follows links, so a link to a runnable regular file counts; access checks execute
    // permission for the real user.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}
} // namespace

std::string FindProgram(std::string_view program)
{
    if (program.empty() || program.find('\0') != std::string_view::npos)
        return {};
    if (program.find('/') != std::string_view::npos)
    {
        std::string path(program);
        return IsRunnableFile(path) ? path : std::string();
    }
    const char *variable = std::getenv("PATH");
    const std::string folders = variable ? variable : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // Less-or-equal, so a final empty entry after a trailing colon is visited too and skipped like
    // the others; "/usr/bin::bin" tries /usr/bin only.
    while (start <= folders.size())
    {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        // Only an absolute folder: an empty or relative entry would mean the current folder or
        // one below it, which may hold anything.
        if (end > start && folders[start] == '/')
        {
            std::string path = folders.substr(start, end - start);
            // "/opt/" and "/opt" both yield "/opt/name".
            if (path.back() != '/')
                path += '/';
            path += program;
            if (path.size() < PATH_MAX && IsRunnableFile(path))
                return path;
        }
        start = end + 1;
    }
    return {};
}

int RunAndWait(const std::vector<std::string> &argv, Environment environment)
{
    if (argv.empty() || argv.front().empty())
        return -1;
    // Copied because posix_spawn takes non-const char pointers into the argument text.
    std::vector<std::string> copies = argv;
    std::vector<char *> pointers;
    pointers.reserve(copies.size() + 1);
    for (std::string &arg : copies)
    {
        if (arg.find('\0') != std::string::npos)
            return -1;
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);

    SpawnSetup setup;
    if (!setup.Prepare())
        return -1;
    pid_t pid = -1;
    char *const noVariables[] = {nullptr};
    // pointers[0] is used as the path as it stands; posix_spawn does not search PATH.
    if (const int started = posix_spawn(&pid, pointers[0], setup.Actions(), setup.Attr(), pointers.data(),
                                        environment == Environment::Empty ? noVariables : environ);
        started != 0)
    {
        // posix_spawn does not set errno, so the returned error number is put there for the
        // caller.
        errno = started;
        return -1;
    }
    int status = 0;
    pid_t waited = -1;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
    {
    }
    // When waitpid itself failed, its errno is left as it is; a child killed by a signal gives -1
    // with errno cleared.
    if (waited != pid || !WIFEXITED(status))
    {
        if (waited == pid)
            errno = 0; // ended by a signal: no error of ours to name
        return -1;
    }
    return WEXITSTATUS(status);
}
} // namespace vxsys
