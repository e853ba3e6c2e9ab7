// - Single instance (`platform/sys/InstanceLock.h`) stands in for the named mutex: `flock` on
//   `<folder>/TX_7305_Vormatik_is_running_now.lock` (the name with everything but letters, digits, '.', '-',
//   '_' turned into '_'). The folder is the first candidate that is the user's alone (a real folder, not a
//   link, owned by the effective user, no access for group or others): `$XDG_RUNTIME_DIR` as it is handed
//   over (never narrowed: it may be shared), then `$XDG_STATE_HOME` (or `~/.local/state`)
//   `/Vormatik/instance`, then `$XDG_CACHE_HOME` (or `~/.cache`) `/Vormatik/instance`; the last two are made
//   0700 when missing and narrowed to 0700 when opened. No candidate lies in a folder shared with other users
//   (`/tmp`, `$TMPDIR`): a folder there that another user made first would send one start to the next
//   candidate and a later one (the squat gone) back, and two instances would run. So a world-writable runtime
//   folder or a link planted in the place of one never stops the start, and the folder chosen never depends
//   on what another user did: only when no candidate is usable does the lock fail (result 2). The descriptor
//   is never closed; the kernel drops the lock when the process ends, however it ends. Taking it removes a
//   socket file left by a dead instance.
// - `IsInstanceLockTaken` tells whether any process (this one included) holds a named lock, with a shared
//   non-blocking `flock` on the existing file, released at once; a missing file is "not taken".

#pragma once

#include <string>
#include <string_view>

// A named lock that marks a running instance, standing in for a named mutex: a lock file in
// the first of these folders that is the user's alone (a real folder, not a link, owned by the
// user, no access for others): $XDG_RUNTIME_DIR as it is; <state folder>/Vormatik/instance and
// <cache folder>/Vormatik/instance (below the home unless XDG_STATE_HOME or XDG_CACHE_HOME name
// another place), each made 0700 when missing and narrowed to 0700 when opened. Never a folder
// shared with other users, such as the temporary folder, where another user could make it first. The kernel
// releases the lock when the process ends, however it ends.
namespace vxsys
{
enum class InstanceLockResult
{
    First = 0,   // taken; held until the process ends
    Another = 1, // another open of the lock holds it (another process, as a rule)
    Failed = 2,  // no usable folder or file
};

// Takes the lock named `name`. When taken, a socket file left beside it (by an instance that
// died) is removed.
InstanceLockResult AcquireInstanceLock(std::u16string_view name);

// Whether this process holds the lock named `name`.
bool HoldsInstanceLock(std::u16string_view name);

// Whether the lock named `name` is held, by this process or by any other, without taking it
// (and without making its file). Stands in for looking for another program's window by title.
bool IsInstanceLockTaken(std::u16string_view name);

// The folder the locks live in; empty only when no candidate is fit for use.
std::string InstanceFolder();

// The path of the lock file and of the socket beside it; empty when there is no folder.
std::string InstanceLockPath(std::u16string_view name);
std::string InstanceSocketPath(std::u16string_view name);
} // namespace vxsys
