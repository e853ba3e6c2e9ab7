/*
 * Runs the clock helper when the program's own clock command is refused. SetClockThroughHelper
 * builds the helper's path from the program's folder, checks the helper is executable, reports the
 * step, runs the helper on the node and turns its exit status into a report. A mutex-guarded
 * runner lets tests replace the real start, which otherwise runs the helper with an empty
 * environment.
 */
#include "device/ClockHelperLaunch.h"

#include "platform/sys/DeviceReport.h"
#include "platform/sys/Module.h"
#include "platform/sys/Process.h"
#include "platform/sys/TextConvert.h"

#include <cerrno>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace
{
// Guards g_runner; an empty g_runner means the helper is started through RunAndWait.
std::mutex g_runnerMutex;
ClockHelperRunner g_runner;

// What each of the helper's exit statuses means (device/clockhelper/ClockHelper.h).
std::string HelperRefusal(int status)
{
    switch (status)
    {
    case 2:
        return "the clock helper refused the node's name";
    case 3:
        return "the clock helper could not open the node";
    case 4:
        return "the clock helper does not take the node for a supported monitor's disk";
    case 5:
        return "the monitor did not take the clock command from the clock helper";
    case 6:
        return "the clock helper could not tell the local time";
    case 7:
        return "the kernel refused the clock helper's command too: the helper lacks its capability (is it "
               "installed with cap_sys_rawio=ep?)";
    default:
        return "the clock helper ended with status " + std::to_string(status);
    }
}
} // namespace

std::string ClockHelperPath()
{
    char16_t path[4096];
    if (GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]) == 0)
        return {};
    const std::string program = vxsys::Utf16ToUtf8(path);
    const auto slash = program.rfind('/');
    // With no slash the path is empty; otherwise, for example, "/opt/x/prog" keeps "/opt/x/" and
    // appends kClockHelperName.
    return slash == std::string::npos ? std::string() : program.substr(0, slash + 1) + kClockHelperName;
}

ClockHelperRunner SetClockHelperRunner(ClockHelperRunner runner)
{
    std::lock_guard lock(g_runnerMutex);
    // Handing back the previous runner lets a test put it back when done.
    return std::exchange(g_runner, std::move(runner));
}

bool SetClockThroughHelper(const std::string &node)
{
    const std::string helper = ClockHelperPath();
    ClockHelperRunner runner;
    {
        std::lock_guard lock(g_runnerMutex);
        runner = g_runner;
    }
    // A test runner skips the file check, so the missing-helper report comes only from the real
    // start.
    if (!runner && (helper.empty() || ::access(helper.c_str(), X_OK) != 0))
    {
        vxsys::ReportDevice(vxsys::DeviceArea::Clock, vxsys::DeviceCause::ClockRefused, 0, node,
                            "the command needs CAP_SYS_RAWIO, and the clock helper " +
                                (helper.empty() ? std::string(kClockHelperName) : helper) +
                                " that holds it is not installed");
        return false;
    }
    vxsys::ReportDevice(vxsys::DeviceArea::Clock, vxsys::DeviceCause::Step, 0, node,
                        "clock command refused for lack of privilege; running " + helper);
    // The helper gets nothing of the program's: no descriptor beyond the standard ones, no variable.
    const int status =
        runner ? runner(helper, node) : vxsys::RunAndWait({helper, node}, vxsys::Environment::Empty);
    if (status == 0)
    {
        vxsys::ReportDevice(vxsys::DeviceArea::Clock, vxsys::DeviceCause::Step, 0, node,
                            "clock set by the clock helper");
        return true;
    }
    // Only a negative status passes errno as the report's code; a positive one is named by
    // HelperRefusal.
    vxsys::ReportDevice(
        vxsys::DeviceArea::Clock, vxsys::DeviceCause::ClockRefused, status < 0 ? errno : 0, node,
        status < 0 ? "the clock helper " + helper + " could not be run or did not end normally"
                   : HelperRefusal(status));
    return false;
}
