#pragma once
// Guards for the process-wide hooks the main-dialog tests set: each puts the program's own
// behaviour back when it ends, so that no test leaves a hook pointing into its dead fixture.

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/gdiplus/Gdiplus.h"
#include "platform/sys/LocalTime.h"
#include "platform/win/App.h"
#include "platform/win/CString.h"
#include "platform/win/DeviceChangeNotifier.h"
#include "platform/win/Dialog.h"
#include "sharing/MapiMailSender.h"

namespace vxtest
{
// The clock reads `*now` while the guard lives; the system clock comes back when it ends.
class ScopedClock
{
  public:
    explicit ScopedClock(const std::int64_t *now)
    {
        vxsys::SetCurrentTimeSource([now] { return *now; });
    }
    ~ScopedClock() { vxsys::SetCurrentTimeSource({}); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};

// `hook` runs inside each modal dialog while the guard lives; none after it ends.
class ModalScript
{
  public:
    explicit ModalScript(vxwin::ModalHook hook) { vxwin::SetModalHook(std::move(hook)); }
    ~ModalScript() { vxwin::SetModalHook({}); }
    ModalScript(const ModalScript &) = delete;
    ModalScript &operator=(const ModalScript &) = delete;
};

// The pauses asked for while the guard lives are not taken but kept in `sleeps`, in order.
class SleepRecorder
{
  public:
    SleepRecorder()
    {
        vxwin::SetSleepHook([this](DWORD ms) { sleeps.push_back(ms); });
    }
    ~SleepRecorder() { vxwin::SetSleepHook({}); }
    SleepRecorder(const SleepRecorder &) = delete;
    SleepRecorder &operator=(const SleepRecorder &) = delete;
    std::vector<DWORD> sleeps;
};

// The other hooks a test of the main dialog may set: the window layer's modal dialogs, message
// boxes, pauses, device event sources and string table, the observer of drawn texts, and the mail
// program. Restore() (also at the end) puts back the program's own; the string table the one that
// was in place when the guard began.
class ScopedProcessHooks
{
  public:
    ScopedProcessHooks() : m_strings(vxwin::GetStringTableLookup()) {}
    ~ScopedProcessHooks() { Restore(); }
    ScopedProcessHooks(const ScopedProcessHooks &) = delete;
    ScopedProcessHooks &operator=(const ScopedProcessHooks &) = delete;

    void Restore()
    {
        vxwin::SetModalHook({});
        vxwin::SetMessageBoxHook({});
        vxwin::SetSleepHook({});
        vxwin::SetDeviceEventSourceFactory({});
        vxwin::SetStringTableLookup(m_strings);
        Gdiplus::SetDrawnTextObserver({});
        Gdiplus::SetDrawnTextHidden(false);
        MapiMailSender::SetLauncher(u"");
    }

  private:
    vxwin::StringTableLookup m_strings;
};
} // namespace vxtest
