/*
 * Routes every report through one receiver per process, looked up once. The receiver stores the
 * report as the calling thread's last one. Under a shared mutex it decides whether a user cause is
 * new, then calls the installed writer outside the lock. User causes are tracked as keys of area,
 * cause, code and subject. A check bracket or an area resolution removes keys, so that cause warns
 * again the next time it is reported.
 */
#include "platform/sys/DeviceReport.h"

#include <dlfcn.h>
#include <mutex>
#include <set>
#include <tuple>

namespace vxsys
{
namespace
{
using ReceiverFn = void (*)(int, int, int, const char *, const char *);

using CauseKey = std::tuple<int, int, int, std::string>;

// Every field is read and changed only under mutex. written holds the keys already warned about,
// seenInCheck collects the keys met while at least one check runs, and checksRunning counts nested
// BeginDeviceCheck calls.
struct State
{
    std::mutex mutex;
    DeviceReportWriter writer = nullptr;
    std::set<CauseKey> written; // user causes written while they persist
    std::set<CauseKey> seenInCheck;
    int checksRunning = 0;
};

State &Shared()
{
    // Never destroyed: a device closed by a destructor at exit may still report.
    static State *const state = new State;
    return *state;
}

thread_local std::optional<DeviceReport> t_last;

// The detail is not part of the key, so the same area, cause, code and subject with a different
// detail text counts as the same cause and warns once.
CauseKey KeyOf(const DeviceReport &report)
{
    return {static_cast<int>(report.area), static_cast<int>(report.cause), report.code, report.subject};
}

ReceiverFn Receiver()
{
    // The executable's receiver when it exports one (the program, the tests), else this copy's.
    static const ReceiverFn receiver = [] {
        // RTLD_DEFAULT searches the global symbol scope, so the executable's exported function
        // wins over this copy. The static lambda runs once, thread-safely, on first use.
        void *shared = ::dlsym(RTLD_DEFAULT, "vxsys_ReportDevice");
        return shared ? reinterpret_cast<ReceiverFn>(shared) : &vxsys_ReportDevice;
    }();
    return receiver;
}

void Deliver(const DeviceReport &report)
{
    // Stored before locking and for steps too, so LastDeviceReport on this thread sees every
    // report, whether or not a writer is installed.
    t_last = report;
    State &state = Shared();
    DeviceReportWriter writer = nullptr;
    bool warn = false;
    {
        std::lock_guard lock(state.mutex);
        writer = state.writer;
        if (IsUserCause(report.cause))
        {
            const CauseKey key = KeyOf(report);
            if (state.checksRunning > 0)
                state.seenInCheck.insert(key);
            // insert().second is true only when the key was absent. For example, two AccessDenied
            // reports with code 13 for the same node give warn true, then false.
            warn = state.written.insert(key).second;
        }
    }
    // The writer is called after the lock is released, so a writer that reports again or installs
    // a writer does not try to relock the non-recursive mutex.
    if (writer)
        writer(report, warn);
}
} // namespace

bool IsUserCause(DeviceCause cause)
{
    return cause != DeviceCause::Step;
}

void ReportDevice(DeviceArea area, DeviceCause cause, int code, const std::string &subject,
                  const std::string &detail)
{
    Receiver()(static_cast<int>(area), static_cast<int>(cause), code, subject.c_str(), detail.c_str());
}

DeviceReportWriter SetDeviceReportWriter(DeviceReportWriter writer)
{
    std::lock_guard lock(Shared().mutex);
    DeviceReportWriter previous = Shared().writer;
    Shared().writer = writer;
    // Clearing written makes the new writer receive warn true for every cause that is still
    // reported.
    Shared().written.clear();
    return previous;
}

void BeginDeviceCheck()
{
    std::lock_guard lock(Shared().mutex);
    // Only the outermost BeginDeviceCheck clears seenInCheck; nested checks share one set.
    if (Shared().checksRunning++ == 0)
        Shared().seenInCheck.clear();
}

void EndDeviceCheck()
{
    State &state = Shared();
    std::lock_guard lock(state.mutex);
    // An EndDeviceCheck with no check running is ignored, and only the outermost one prunes.
    if (state.checksRunning == 0 || --state.checksRunning > 0)
        return;
    // A clock cause is not a finding of the check: it lasts until the clock is set.
    const int clock = static_cast<int>(DeviceArea::Clock);
    // Example: written holds a Usb AccessDenied key and a Clock ClockRefused key, and the check
    // met neither. The Usb key is erased, so its next report warns again, while the Clock key
    // stays.
    std::erase_if(state.written, [&](const CauseKey &key) {
        return std::get<0>(key) != clock && state.seenInCheck.count(key) == 0;
    });
    state.seenInCheck.clear();
}

void ResolveDeviceArea(DeviceArea area)
{
    std::lock_guard lock(Shared().mutex);
    // Removes every key of the area whatever its cause or code; seenInCheck is left as it is.
    std::erase_if(Shared().written,
                  [&](const CauseKey &key) { return std::get<0>(key) == static_cast<int>(area); });
}

void ClearLastDeviceReport()
{
    t_last.reset();
}

std::optional<DeviceReport> LastDeviceReport()
{
    return t_last;
}
} // namespace vxsys

extern "C" __attribute__((visibility("default"))) void vxsys_ReportDevice(int area, int cause, int code,
                                                                          const char *subject,
                                                                          const char *detail)
{
    vxsys::DeviceReport report;
    report.area = static_cast<vxsys::DeviceArea>(area);
    report.cause = static_cast<vxsys::DeviceCause>(cause);
    report.code = code;
    // A null subject or detail becomes an empty string, so the string assignment never reads a
    // null pointer.
    report.subject = subject ? subject : "";
    report.detail = detail ? detail : "";
    vxsys::Deliver(report);
}
