#include "device/DeviceSettingsWriter.h"

#include "device/DeviceMutex.h"
#include "device/MonitorLink.h"
#include "device/WorkoutHeader.h"

#include <cstdint>
#include <new>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

class SettingsWrite
{
  public:
    SettingsWrite(DeviceSettingsWriteContext &context, bool fresh)
        : m_c(context), m_fresh(fresh), m_header(WorkoutHeaderLength(context.monitor.extendedHeader))
    {
    }

    bool Run();

  private:
    bool Steps();
    // The monitor's file as it is, or a zeroed header where a fresh one replaces what the monitor
    // keeps unread; place receives where the new file goes. False when there is nothing to write over.
    bool Take(MonitorLink::Place &place);

    DeviceSettingsWriteContext &m_c;
    const bool m_fresh;
    const std::size_t m_header;
    std::unique_ptr<MonitorLink> m_link;
    Bytes m_image;
};

bool SettingsWrite::Run()
{
    m_c.profile.metric = m_c.metricUnits ? 1 : 0;
    try
    {
        return Steps();
    }
    catch (const std::bad_alloc &)
    {
        return false;
    }
}

bool SettingsWrite::Take(MonitorLink::Place &place)
{
    place = MonitorLink::Place::OverTheFileRead;
    // A monitor that keeps a block gets a fresh header without its block being read.
    if (m_fresh && m_link->BlockLength())
    {
        m_image.assign(m_header, 0);
        return true;
    }
    switch (m_link->Fetch(m_image))
    {
    case MonitorLink::Fetched::Whole:
        // An image shorter than the header would be sent back padded with zeros over the monitor's own.
        return m_image.size() >= m_header;
    case MonitorLink::Fetched::NoFile:
        // A download that failed is no missing file: only a monitor known to hold none gets one.
        m_image.assign(m_header, 0);
        place = MonitorLink::Place::NewFile;
        return true;
    case MonitorLink::Fetched::WrongMonitor:
        m_c.wrongMonitor = true;
        return false;
    case MonitorLink::Fetched::TooLong:
    case MonitorLink::Fetched::Unavailable:
    case MonitorLink::Fetched::Failed:
        break;
    }
    return false;
}

bool SettingsWrite::Steps()
{
    m_link = OpenMonitorLink(m_c.monitor, m_c.dataFolder);
    MonitorLink::Place place = MonitorLink::Place::OverTheFileRead;
    if (!Take(place))
        return false;
    // A monitor that keeps a block takes back its header alone; a file goes back whole at its length.
    if (m_link->BlockLength())
        m_image.resize(m_header);
    PatchWorkoutHeader(m_image, m_c.monitor.extendedHeader, m_c.owner, m_c.profile, m_c.settings,
                       m_c.monitor.firmware);
    if (m_fresh)
        m_image[WorkoutHeaderOffset::RecordCount] = 0;
    m_image[WorkoutHeaderOffset::CheckByte] = WorkoutChecksum(m_image.data() + 1, m_image.size() - 1);
    switch (m_link->Store(m_image, place))
    {
    case MonitorLink::Stored::Written:
        return true;
    case MonitorLink::Stored::WrongMonitor:
        m_c.wrongMonitor = true;
        break;
    case MonitorLink::Stored::Untouched:
    case MonitorLink::Stored::Failed:
        break;
    }
    return false;
}
} // namespace

bool WriteDeviceSettings(DeviceSettingsWriteContext &context, bool freshHeader)
{
    DeviceLock lock(DeviceMutex());
    SettingsWrite write(context, freshHeader);
    return write.Run();
}
