// - Processes are started with an argument vector by `posix_spawn`, never through a shell, in a session of
//   their own with no inherited descriptors; a small thread reaps each child, so none is left a zombie and
//   `SIGCHLD` stays untouched. The default browser is the registered `HTTP\shell\open\command`, else
//   `xdg-open`; the address is always one whole argument. `FindProgram` is the one lookup rule for every
//   program started (the browser and the mail composer alike): a name is looked up in the absolute folders of
//   `PATH` only (empty and relative entries skipped) and resolves to a regular file this user may run;
//   `RunAndWait` starts such a file with byte arguments as they stand and waits for its exit code (-1 when it
//   did not start or was killed).

#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vxsys
{
// Splits a command line into its arguments the way a Windows program reads its own:
// blanks and tabs separate arguments outside double quotes; the quotes themselves are
// removed; in the program name (the first argument) backslashes are plain characters;
// elsewhere 2n backslashes before a quote give n backslashes and the quote opens or
// closes, 2n+1 give n backslashes and a literal quote, and other backslashes are kept.
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);

// Starts argv[0] (found as FindProgram finds it) with exactly these arguments:
// no shell sees them. The child runs in a session of its own with the caller's environment
// and folder, its input from /dev/null, and none of the caller's other descriptors; it is
// reaped when it ends, so it never lingers as a zombie, and nothing else of the caller's
// process (signal handlers, other children) is touched. Returns the child's process id,
// or -1 when it could not be started (empty argv, a zero character in an argument,
// a program that cannot be found or run).
pid_t SpawnDetached(const std::vector<std::u16string> &argv);

// The file a program name starts, by the one rule for every program the project starts: a name
// holding '/' names the file itself; any other is looked up in the absolute folders of PATH only
// (empty and relative entries, which would mean the current folder or one below it, are skipped;
// without PATH, /usr/local/bin:/usr/bin:/bin). Empty when no regular file there may be run by
// this user.
std::string FindProgram(std::string_view program);

// Runs argv[0] (a path, as FindProgram gives it; PATH is not searched) with exactly these
// arguments, their bytes handed over as they stand: no shell and no text conversion. The child
// has its input from /dev/null and none of the caller's other descriptors. Waits for it to end
// and returns its exit code; -1 when it could not be started (empty argv, a zero byte in an
// argument) or did not exit by itself (ended by a signal), errno then telling why where the start
// failed. The child has the caller's environment, or none at all with Environment::Empty.
enum class Environment
{
    Inherited,
    Empty,
};
int RunAndWait(const std::vector<std::string> &argv, Environment environment = Environment::Inherited);
} // namespace vxsys
