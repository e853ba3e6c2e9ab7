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
