#include "device/MonitorLink.h"

#include "device/WorkoutFile.h"
#include "device/WorkoutFileAccess.h"

#include <array>
#include <new>

// The links, one file each.
std::unique_ptr<MonitorLink> OpenHidLink(const ConnectedMonitor &monitor, const std::u16string &dataFolder);
std::unique_ptr<MonitorLink> OpenDriveLink(const ConnectedMonitor &monitor, const std::u16string &dataFolder);
std::unique_ptr<MonitorLink> OpenMtpLink(const ConnectedMonitor &monitor, const std::u16string &dataFolder);

namespace
{
struct LinkRow
{
    DeviceType type;
    std::unique_ptr<MonitorLink> (*open)(const ConnectedMonitor &, const std::u16string &);
};

// The one place that tells the transports apart.
constexpr std::array kLinks{
    LinkRow{DeviceType::Hid, &OpenHidLink},
    LinkRow{DeviceType::MassStorage, &OpenDriveLink},
    LinkRow{DeviceType::Mtp, &OpenMtpLink},
};

// A monitor the binding gave no type (none detected, or the type lost since the device check) is
// asked over HID, whose session opens the monitor of the IDs afresh and asks its identity first; its
// clock is not set, since no command is known to fit it.
class UntypedLink final : public MonitorLink
{
  public:
    explicit UntypedLink(std::unique_ptr<MonitorLink> hid) : m_hid(std::move(hid)) {}
    Fetched Fetch(std::vector<std::uint8_t> &image) override { return m_hid->Fetch(image); }
    Stored Store(std::span<const std::uint8_t> bytes, Place place) override
    {
        return m_hid->Store(bytes, place);
    }
    bool ReadBack(std::vector<std::uint8_t> &bytes) override { return m_hid->ReadBack(bytes); }
    std::optional<DeviceLanguageList> Languages(const FirmwareVersion &firmware) override
    {
        return m_hid->Languages(firmware);
    }
    bool SetClock() override { return false; }
    std::optional<std::size_t> BlockLength() const override { return m_hid->BlockLength(); }

  private:
    std::unique_ptr<MonitorLink> m_hid;
};
} // namespace

std::unique_ptr<MonitorLink> OpenMonitorLink(const ConnectedMonitor &monitor,
                                             const std::u16string &dataFolder)
{
    for (const LinkRow &row : kLinks)
        if (row.type == monitor.deviceType)
            return row.open(monitor, dataFolder);
    return std::make_unique<UntypedLink>(OpenHidLink(monitor, dataFolder));
}

MonitorLink::Fetched FetchOpenFile(WorkoutFileAccess &file, std::vector<std::uint8_t> &image)
{
    try
    {
        switch (file.ReadAll(image, kWorkoutFileMaxLength))
        {
        case WorkoutFileAccess::ReadResult::Ok:
            return MonitorLink::Fetched::Whole;
        case WorkoutFileAccess::ReadResult::TooLong:
            return MonitorLink::Fetched::TooLong;
        case WorkoutFileAccess::ReadResult::Failed:
            break;
        }
    }
    catch (const std::bad_alloc &)
    {
    }
    return MonitorLink::Fetched::Failed;
}
