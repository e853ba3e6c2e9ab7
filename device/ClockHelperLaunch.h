// - Clock helper (`device/clockhelper/`, the program `vormatik-clock`). The kernel lets a vendor SCSI command
//   through only with `CAP_SYS_RAWIO`, which the program must never hold (it loads libraries, reads its
//   environment, talks to the network). When `SetClockScsi`'s command fails and the last report of the call
//   is SG_IO's EPERM or EACCES, the program takes the disk's node from its handle (`/proc/self/fd`) and runs
//   the helper (`ClockHelperLaunch.h`): by its fixed path beside the program (`/proc/self/exe`'s folder),
//   with `posix_spawn`, the node as the one argument, an empty environment and no descriptor beyond the
//   standard three, never through a shell or the search path; `SetClockHelperRunner` is the tests' seam. A
//   helper that is missing, cannot be started or ends with a refusal is a `ClockRefused` warning naming the
//   reason; any other failure of the program's own command is the device's (`CommandFailed`) and runs no
//   helper. The helper (`Main.cpp`) clears its environment first (the loader already ignored `LD_*`: a file
//   capability makes the start a secure one), keeps only `CAP_SYS_RAWIO`, permitted but not effective, and
//   sets no-new-privileges; its SG_IO seam raises the capability for the one ioctl and clears every set right
//   after. `RunClockHelper` (`ClockHelper.cpp`) takes exactly one argument, an absolute path that is its own
//   `realpath` (no link anywhere in it, no `.`/`..`, no doubled slash), opens it with `O_RDWR|O_NONBLOCK|
//   O_NOFOLLOW` under the caller's own rights (the capability does not reach file permissions; a node the
//   caller may not write gets nothing), and checks what it opened (`fstat`): a block device whose
//   `/sys/dev/block/M:m` is a folder under `/sys/devices` naming those numbers, no partition, below a SCSI
//   device of type 0/7/14, whose first USB interface above is mass storage (class 08) on a USB device with
//   the monitors' vendor ID (`MonitorVendor.h`) and a product of `kSupportedDevices`. Only then it sends the
//   clock command from `MonitorClockNow` (the system's time zone, since no TZ reaches it). Exit statuses: 0
//   sent, 2 refused arguments, 3 not opened, 4 no supported monitor's disk, 5 the command failed, 6 no local
//   time, 7 the kernel refused the command (the helper lacks its capability). It links `platform/dev` and
//   `platform/sys` statically and nothing of Qt, libusb or SQLite. `tests/device/ClockHelper_test.cpp` runs
//   it on a fixture tree (a stat seam gives the plain-file nodes their block numbers) behind the SG_IO seam,
//   and the program's fall-back through `libulvex-sim.so`, whose SG_IO refuses with a chosen errno
//   (`UlvexSimScsiRefuse`).

#pragma once

#include <functional>
#include <string>

// The program's side of the clock helper (device/clockhelper/): when the monitor's vendor SCSI clock
// command is refused for lack of privilege, the helper, which alone holds CAP_SYS_RAWIO, is run on
// the disk's node. It is started by its fixed path beside the program (never through a shell or the
// search path), with the node as its one argument and an empty environment.

// The helper's file name, beside the program.
inline constexpr const char *kClockHelperName = "vormatik-clock";

// The helper's path: the folder of the running program (/proc/self/exe) and kClockHelperName;
// empty when the program's folder cannot be told.
std::string ClockHelperPath();

// Runs the helper at helperPath on node and gives its exit status; -1 when it could not be started
// or did not end normally.
using ClockHelperRunner = std::function<int(const std::string &helperPath, const std::string &node)>;

// Replaces how the helper is run (tests); an empty function brings back the real start. Returns the
// previous one.
ClockHelperRunner SetClockHelperRunner(ClockHelperRunner runner);

// Sets the clock through the helper: true when the helper says it sent the command. A helper that is
// missing, cannot be started or refuses is reported (vormatik.clock) with the reason.
bool SetClockThroughHelper(const std::string &node);
