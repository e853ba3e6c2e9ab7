#pragma once
// Guards for the process-wide hooks the main-dialog tests set: each puts the program's own
// behaviour back when it ends, so that no test leaves a hook pointing into its dead fixture.

#include <cstdint>

#include "platform/sys/LocalTime.h"
#include "platform/win/App.h"
#include "platform/win/CString.h"
#include "platform/win/DeviceChangeNotifier.h"
#include "platform/win/Dialog.h"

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

// The window layer's hooks: modal dialogs, message boxes, pauses, device event sources and the
// string table. Restore() (also at the end) puts back the program's own; the string table the
// one that was in place when the guard began.
class ScopedWindowHooks
{
  public:
    ScopedWindowHooks() : m_strings(vxwin::GetStringTableLookup()) {}
    ~ScopedWindowHooks() { Restore(); }
    ScopedWindowHooks(const ScopedWindowHooks &) = delete;
    ScopedWindowHooks &operator=(const ScopedWindowHooks &) = delete;

    void Restore()
    {
        vxwin::SetModalHook({});
        vxwin::SetMessageBoxHook({});
        vxwin::SetSleepHook({});
        vxwin::SetDeviceEventSourceFactory({});
        vxwin::SetStringTableLookup(m_strings);
    }

  private:
    vxwin::StringTableLookup m_strings;
};
} // namespace vxtest
