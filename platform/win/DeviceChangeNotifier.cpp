/*
 * Turns device events into WM_DEVICECHANGE messages for one window: each DeviceEventSource (a udev
 * monitor or a mount-table watch, or whatever the test factory gives) gets a QSocketNotifier on
 * the UI thread, and when it signals, the source's Read yields event types that are sent one by
 * one with SendMessage. A Run holds the window, the stopped flag and the channels. Each notifier's
 * slot holds its channel but only a weak pointer to the Run, so once Stop resets the run, later
 * signals do nothing. g_delivering decides whether Stop may delete a notifier now or must defer
 * it.
 */
#include "platform/win/DeviceChangeNotifier.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <libudev.h>
#include <map>
#include <unistd.h>

#include "platform/dev/DevRoots.h"
#include "platform/win/Wnd.h"

namespace
{
// A mount table larger than this is not read to its end: enough for tens of thousands of mounts.
constexpr std::size_t kMaxMountTableBytes = 16 * 1024 * 1024;

std::string_view Text(const char *text)
{
    // udev's getters give null for what an event lacks; it becomes an empty view, which the filter
    // treats as absent.
    return text ? std::string_view(text) : std::string_view();
}

class UdevMonitor : public vxwin::DeviceEventSource
{
  public:
    // Takes over one reference each to context and monitor; the destructor releases them, monitor
    // first.
    UdevMonitor(udev *context, udev_monitor *monitor, std::optional<std::uint16_t> vendorId)
        : m_context(context), m_monitor(monitor)
    {
        if (vendorId)
            m_filter.emplace(*vendorId);
    }
    ~UdevMonitor() override
    {
        udev_monitor_unref(m_monitor);
        udev_unref(m_context);
    }
    int Descriptor() const override { return udev_monitor_get_fd(m_monitor); }
    bool SignalsByPriority() const override { return false; }
    bool Read(std::vector<UINT> &types) override
    {
        // One device per signal; the notifier signals again while more wait.
        udev_device *device = udev_monitor_receive_device(m_monitor);
        // Nothing received is not a broken source: returning true keeps the notifier watching.
        if (!device)
            return true;
        const char *action = udev_device_get_action(device);
        const UINT type = vxwin::DeviceChangeOfUdevAction(action ? action : "");
        // Accept runs only for an event with an action, and before the device is unreferenced,
        // since the facts' views point into strings the device holds.
        if (type && (!m_filter || m_filter->Accept(FactsOf(device))))
            types.push_back(type);
        udev_device_unref(device);
        return true;
    }

  private:
    static vxwin::UdevEventFacts FactsOf(udev_device *device)
    {
        vxwin::UdevEventFacts facts;
        facts.action = Text(udev_device_get_action(device));
        facts.devpath = Text(udev_device_get_devpath(device));
        facts.vendorProperty = Text(udev_device_get_property_value(device, "ID_VENDOR_ID"));
        facts.product = Text(udev_device_get_property_value(device, "PRODUCT"));
        facts.hidId = Text(udev_device_get_property_value(device, "HID_ID"));
        // The USB device itself, or the one it lies under; sysfs shows it while it is plugged in.
        udev_device *usb = Text(udev_device_get_subsystem(device)) == "usb" &&
                                   Text(udev_device_get_devtype(device)) == "usb_device"
                               ? device
                               : udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
        // Null when the event lies under no USB device; usbDevicePath then stays empty and the
        // filter cannot remember it.
        if (usb)
        {
            facts.usbDevicePath = Text(udev_device_get_devpath(usb));
            facts.usbDeviceVendor = Text(udev_device_get_sysattr_value(usb, "idVendor"));
        }
        return facts;
    }

    udev *m_context;
    udev_monitor *m_monitor;
    std::optional<vxwin::UsbVendorEventFilter> m_filter;
};

class MountTableWatch : public vxwin::DeviceEventSource
{
  public:
    MountTableWatch(int fd, vxwin::BlockDeviceFilter counts) : m_fd(fd), m_filter(std::move(counts))
    {
        // This first reading is the baseline the first signal is compared against.
        ReadTable(m_table);
        // Asked now, while the devices mounted at the start are still there to be asked about.
        for (const std::string_view device : vxwin::MountedBlockDevices(m_table))
            Counts(device);
    }
    ~MountTableWatch() override { ::close(m_fd); }
    int Descriptor() const override { return m_fd; }
    // Makes Start watch the descriptor with an Exception notifier, since mountinfo signals by
    // priority rather than by being readable.
    bool SignalsByPriority() const override { return true; }
    bool Read(std::vector<UINT> &types) override
    {
        // Reading the table from its start is also what the kernel waits for before it signals
        // the next change.
        std::string now;
        // A failed read reports the source broken, and the notifier drops this channel.
        if (!ReadTable(now))
            return false;
        // Routes the filter through Counts, so each device's answer comes from the cache where it
        // has one.
        const vxwin::BlockDeviceFilter counts = [this](std::string_view device) { return Counts(device); };
        for (const UINT type : vxwin::MountTableChanges(m_table, now, counts))
            types.push_back(type);
        // Replaced only after the comparison, which holds views into the old text.
        m_table = std::move(now);
        // A device no longer mounted is asked about afresh when a device of its number is mounted next.
        const std::vector<std::string_view> mounted = vxwin::MountedBlockDevices(m_table);
        // Example: "8:17" counted while mounted; once no line mounts it, its entry goes, and a
        // later mount of "8:17" asks the filter again.
        std::erase_if(m_counts, [&](const auto &entry) {
            return std::find(mounted.begin(), mounted.end(), entry.first) == mounted.end();
        });
        return true;
    }

  private:
    bool Counts(std::string_view device)
    {
        // No filter: every block device counts and nothing is cached.
        if (!m_filter)
            return true;
        const auto known = m_counts.find(device);
        if (known != m_counts.end())
            return known->second;
        const bool counts = m_filter(device);
        m_counts.emplace(std::string(device), counts);
        return counts;
    }

    // Reads from offset 0 in 8 KiB chunks, retrying on EINTR; the limit is checked before each
    // read, so the text may pass 16 MiB by less than one chunk.
    bool ReadTable(std::string &text)
    {
        if (::lseek(m_fd, 0, SEEK_SET) < 0)
            return false;
        text.clear();
        char buffer[8192];
        while (text.size() < kMaxMountTableBytes)
        {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    int m_fd;
    std::string m_table;
    vxwin::BlockDeviceFilter m_filter;
    // std::less<> lets find take the string_view without building a string.
    std::map<std::string, bool, std::less<>> m_counts; // what the filter said of each mounted device
};

std::vector<std::unique_ptr<vxwin::DeviceEventSource>> DefaultSources(std::optional<std::uint16_t> vendorId)
{
    std::vector<std::unique_ptr<vxwin::DeviceEventSource>> sources;
    // Sources that fail to open are left out; with none, Start just watches nothing.
    if (auto udev = vxwin::OpenUdevMonitor(vendorId))
        sources.push_back(std::move(udev));
    vxwin::BlockDeviceFilter counts;
    // Without a vendor, counts stays empty, MountTableChanges gets no filter, and every block
    // device counts.
    if (vendorId)
    {
        const std::uint16_t vendor = *vendorId;
        counts = [vendor](std::string_view device) {
            return vxwin::IsBlockDeviceOfUsbVendor(device, vendor);
        };
    }
    if (auto mounts = vxwin::OpenMountTableWatch(vxdev::ProcRoot() + "/self/mountinfo", std::move(counts)))
        sources.push_back(std::move(mounts));
    return sources;
}

// Empty until a test sets it; then Start uses DefaultSources.
vxwin::DeviceEventSourceFactory g_factory;
// Deliveries under way on the UI thread; while one is, notifiers are let go later.
int g_delivering = 0;
} // namespace

namespace vxwin
{
std::unique_ptr<DeviceEventSource> OpenUdevMonitor(std::optional<std::uint16_t> usbVendorId)
{
    udev *context = udev_new();
    if (!context)
        return nullptr;
    udev_monitor *monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor)
    {
        udev_unref(context);
        return nullptr;
    }
    // A null devtype matches every devtype of the subsystem.
    for (const char *subsystem : {"usb", "block", "hidraw", "scsi_generic"})
        udev_monitor_filter_add_match_subsystem_devtype(monitor, subsystem, nullptr);
    // Each failure releases what was made so far and returns null.
    if (udev_monitor_enable_receiving(monitor) < 0 || udev_monitor_get_fd(monitor) < 0)
    {
        udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::make_unique<UdevMonitor>(context, monitor, usbVendorId);
}

std::unique_ptr<DeviceEventSource> OpenMountTableWatch(const std::string &path, BlockDeviceFilter counts)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    // The watch owns fd from here and closes it in its destructor.
    return std::make_unique<MountTableWatch>(fd, std::move(counts));
}

void SetDeviceEventSourceFactory(DeviceEventSourceFactory factory)
{
    g_factory = std::move(factory);
}

// A source with its notifier. The notifier's slot holds the channel, so the source (and its
// descriptor) lives until the notifier is gone.
struct Channel
{
    // Shared by the run's list and the notifier's slot, so it outlives its removal from the list.
    std::unique_ptr<DeviceEventSource> source;
    // Has no Qt parent: Stop deletes it, now or later, or a failed read sends it to deleteLater.
    QSocketNotifier *notifier = nullptr;
};

struct DeviceChangeNotifier::Run
{
    HWND hwnd = nullptr;
    bool stopped = false;
    std::vector<std::shared_ptr<Channel>> channels;
};

DeviceChangeNotifier::DeviceChangeNotifier() = default;

DeviceChangeNotifier::~DeviceChangeNotifier()
{
    Stop();
}

void DeviceChangeNotifier::Start(HWND hwnd)
{
    // With a factory set, the factory's sources are used and no vendor filter applies.
    Start(hwnd, g_factory ? g_factory() : DefaultSources(std::nullopt));
}

void DeviceChangeNotifier::Start(HWND hwnd, std::uint16_t usbVendorId)
{
    // The vendor is ignored while a factory is set.
    Start(hwnd, g_factory ? g_factory() : DefaultSources(usbVendorId));
}

void DeviceChangeNotifier::Start(HWND hwnd, std::vector<std::unique_ptr<DeviceEventSource>> sources)
{
    Stop();
    // Without an application nothing is watched and m_run stays null, so WatchedSources is 0.
    if (!QCoreApplication::instance())
        return;
    auto run = std::make_shared<Run>();
    run->hwnd = hwnd;
    for (auto &source : sources)
    {
        // Null sources and negative descriptors are skipped, not errors.
        if (!source || source->Descriptor() < 0)
            continue;
        auto channel = std::make_shared<Channel>();
        const auto kind = source->SignalsByPriority() ? QSocketNotifier::Exception : QSocketNotifier::Read;
        channel->notifier = new QSocketNotifier(source->Descriptor(), kind);
        channel->source = std::move(source);
        std::weak_ptr<Run> weakRun = run;
        // The notifier is the context object, so the connection ends with it.
        QObject::connect(channel->notifier, &QSocketNotifier::activated, channel->notifier,
                         [weakRun, channel] {
                             // Holding the run here keeps it alive through a handler's Stop or a
                             // nested loop.
                             const std::shared_ptr<Run> run = weakRun.lock();
                             if (!run || run->stopped)
                                 return;
                             std::vector<UINT> types;
                             if (!channel->source->Read(types))
                             {
                                 // A broken source would signal for ever.
                                 channel->notifier->setEnabled(false);
                                 channel->notifier->deleteLater();
                                 // The lambda's own copy keeps the channel and its source alive
                                 // until the notifier is deleted.
                                 std::erase(run->channels, channel);
                                 return;
                             }
                             // Counts across all notifiers, so a Stop called from any handler
                             // defers deletion.
                             ++g_delivering;
                             for (const UINT type : types)
                             {
                                 // A handler may have stopped the notifier, or this run may have ended in a
                                 // nested loop; the run itself lives on in `run`.
                                 if (run->stopped)
                                     break;
                                 ::SendMessage(run->hwnd, WM_DEVICECHANGE, type, 0);
                             }
                             --g_delivering;
                         });
        run->channels.push_back(std::move(channel));
    }
    m_run = std::move(run);
}

void DeviceChangeNotifier::Stop()
{
    if (!m_run)
        return;
    // Set first so a delivery loop still holding the run breaks before its next type.
    m_run->stopped = true;
    for (const auto &channel : m_run->channels)
    {
        channel->notifier->setEnabled(false);
        // Inside a delivery the notifier may be the very one signalling.
        if (g_delivering > 0)
            channel->notifier->deleteLater();
        else
            delete channel->notifier;
    }
    m_run->channels.clear();
    // Only the notifier slots' weak pointers remain, so later signals find no run.
    m_run.reset();
}

int DeviceChangeNotifier::WatchedSources() const
{
    // Channels whose source read broken were erased, so they are not counted.
    return m_run ? static_cast<int>(m_run->channels.size()) : 0;
}
} // namespace vxwin
