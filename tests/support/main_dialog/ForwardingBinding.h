#pragma once
// A watcher binding that hands every call to the program's own: the base of the bindings the
// dialog tests wrap around it to hold or count a step (TestMainDialog::wrapWatcherBinding).

#include <memory>
#include <utility>

#include "device/DeviceWatcher.h"

namespace vxtest
{
class ForwardingBinding : public DeviceWatcherBinding
{
  public:
    explicit ForwardingBinding(std::shared_ptr<DeviceWatcherBinding> inner) : m_inner(std::move(inner)) {}
    void SetIds(const char *v, const char *p) override { m_inner->SetIds(v, p); }
    bool IsPresent() override { return m_inner->IsPresent(); }
    DeviceType DetectType() override { return m_inner->DetectType(); }
    bool GetSerial(char *identity) override { return m_inner->GetSerial(identity); }
    bool GetDriveLetter(char *letter) override { return m_inner->GetDriveLetter(letter); }
    UsbIdPair UsbIds() const override { return m_inner->UsbIds(); }

  protected:
    std::shared_ptr<DeviceWatcherBinding> m_inner;
};
} // namespace vxtest
