#include "platform/win/DeviceChangeNotifier.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/win/Afx.h"
#include "tests/support/DeviceEventFeed.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fake_sysfs/FakeSysfs.h"
#include "tests/support/gui/GuiTestHelpers.h"

namespace
{
// The window device changes go to; records each as (type, data).
class Listener : public CWnd
{
  public:
    std::vector<std::pair<UINT, DWORD_PTR>> changes;
    std::function<void()> onChange;

    bool Make() { return CreateEx(0, u"l", u"Listener", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0) != FALSE; }

  protected:
    BOOL OnDeviceChange(UINT type, DWORD_PTR data) override
    {
        changes.emplace_back(type, data);
        if (onChange)
            onChange();
        return TRUE;
    }
};

std::vector<UINT> Types(const std::vector<std::pair<UINT, DWORD_PTR>> &changes)
{
    std::vector<UINT> types;
    for (const auto &[type, data] : changes)
        types.push_back(type);
    return types;
}
} // namespace

TEST(DeviceChangeEvents, AUdevActionGivesItsEventType)
{
    const struct
    {
        const char *action;
        UINT type;
    } cases[] = {
        {"add", DBT_DEVICEARRIVAL},
        {"remove", DBT_DEVICEREMOVECOMPLETE},
        {"change", DBT_DEVNODES_CHANGED},
        {"bind", DBT_DEVNODES_CHANGED},
        {"unbind", DBT_DEVNODES_CHANGED},
        {"move", DBT_DEVNODES_CHANGED},
        {"offline", DBT_DEVNODES_CHANGED},
        {"Add", DBT_DEVNODES_CHANGED},
        {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vxwin::DeviceChangeOfUdevAction(c.action), c.type) << c.action;
}

TEST(DeviceChangeEvents, TheMountTableTellsMountsThatCameWentOrChanged)
{
    const std::string path = vxtest::MakeTempDir("mounts") + "/mountinfo";
    const std::string root = "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    const std::string drive = "40 21 8:17 / /media/u/MONITOR rw,nosuid - vfat /dev/sdb1 rw\n";
    const std::string driveReadOnly = "40 21 8:17 / /media/u/MONITOR ro,nosuid - vfat /dev/sdb1 ro\n";
    const std::string other = "41 21 8:33 / /media/u/OTHER rw - vfat /dev/sdc1 rw\n";
    std::ofstream(path) << root;
    auto watch = vxwin::OpenMountTableWatch(path);
    ASSERT_TRUE(watch);
    EXPECT_TRUE(watch->SignalsByPriority());
    EXPECT_GE(watch->Descriptor(), 0);

    const struct
    {
        std::string table;
        std::vector<UINT> types;
    } steps[] = {
        {root, {}},
        {root + drive, {DBT_DEVICEARRIVAL}},
        {root + driveReadOnly, {DBT_DEVNODES_CHANGED}},
        {root + other, {DBT_DEVICEREMOVECOMPLETE, DBT_DEVICEARRIVAL}},
        {root, {DBT_DEVICEREMOVECOMPLETE}},
        // Mounts of no device (major 0) come and go without a device event.
        {root + "50 21 0:45 / /run/user/1000 rw - tmpfs tmpfs rw\n", {}},
        {root + "50 21 0:45 / /run/user/1000 ro - tmpfs tmpfs ro\n", {}},
        // Hostile text: NUL bytes, no closing line break, lines without fields or devices.
        {root + std::string("42 \0x 8:3\n", 10) + "\n\n43 1 a:1 /\n44 1 :1\n45 1 8:1", {DBT_DEVICEARRIVAL}},
        {"", {DBT_DEVICEREMOVECOMPLETE}},
        {"", {}},
    };
    for (const auto &step : steps)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << step.table;
        std::vector<UINT> types;
        EXPECT_TRUE(watch->Read(types));
        EXPECT_EQ(types, step.types) << testing::PrintToString(step.table);
    }
    EXPECT_FALSE(vxwin::OpenMountTableWatch(path + ".missing"));
}

// Every event the window gets costs the user a pause while the device settles: only the events of
// the monitors' vendor's devices reach it. Events in the order udev sends them, each with what it
// carries; a removal comes when sysfs no longer shows the device, so it has no USB device above it.
TEST(DeviceChangeEvents, OnlyTheVendorsDevicesAndWhatLiesBelowThemCount)
{
    constexpr std::uint16_t kVendor = 0x3A7E;
    const std::string monitor = "/devices/pci0000:00/0000:00:14.0/usb1/1-2";
    const std::string phone = "/devices/pci0000:00/0000:00:14.0/usb1/1-3";
    const std::string hidraw = monitor + "/1-2:1.0/0003:3A7E:5D03.0004/hidraw/hidraw1";
    const std::string disk = monitor + "/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
    // The texts of one event (action, DEVPATH, ID_VENDOR_ID, PRODUCT, HID_ID, USB device above, its
    // idVendor), kept while the facts that view them are read.
    struct Texts
    {
        std::string action, devpath, vendorProperty, product, hidId, usbDevicePath, usbDeviceVendor;
        vxwin::UdevEventFacts Facts() const
        {
            return {action, devpath, vendorProperty, product, hidId, usbDevicePath, usbDeviceVendor};
        }
    };
    const struct
    {
        const char *name;
        Texts facts;
        bool counts;
    } events[] = {
        {"monitor added", {"add", monitor, "", "3a7e/5d03/100", "", monitor, "3a7e"}, true},
        {"its interface", {"add", monitor + "/1-2:1.0", "", "3a7e/5d03/100", "", monitor, "3a7e"}, true},
        {"its HID device",
         {"add", monitor + "/1-2:1.0/0003:3A7E:5D03.0004", "", "", "0003:00003A7E:00005D03", monitor, "3a7e"},
         true},
        {"its hidraw node", {"add", hidraw, "", "", "", monitor, "3a7e"}, true},
        {"its disk", {"add", disk, "3a7e", "", "", monitor, "3a7e"}, true},
        {"its partition changed", {"change", disk + "/sdb1", "3a7e", "", "", monitor, "3a7e"}, true},
        {"a phone added", {"add", phone, "", "18d1/4ee1/440", "", phone, "18d1"}, false},
        {"the phone's interface",
         {"bind", phone + "/1-3:1.0", "", "18d1/4ee1/440", "", phone, "18d1"},
         false},
        {"a loop device", {"change", "/devices/virtual/block/loop3", "", "", "", "", ""}, false},
        {"an internal disk's generic node",
         {"add", "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/scsi_generic/sg0", "", "",
          "", "", ""},
         false},
        {"a keyboard's HID device",
         {"add", "/devices/virtual/misc/uhid/0005:046D:B342.0007", "", "", "0005:0000046D:0000B342", "", ""},
         false},
        {"the phone removed", {"remove", phone, "", "18d1/4ee1/440", "", "", ""}, false},
        // Pulled out: the hidraw node goes first and tells nothing of itself any more.
        {"its hidraw node removed", {"remove", hidraw, "", "", "", "", ""}, true},
        {"its disk removed", {"remove", disk, "3a7e", "", "", "", ""}, true},
        {"monitor removed", {"remove", monitor, "", "3a7e/5d03/100", "", "", ""}, true},
        // Forgotten with its removal: another device on the same port is not the monitor.
        {"a stick on the same port", {"add", monitor, "", "0781/5567/100", "", monitor, "0781"}, false},
        {"the stick's disk removed", {"remove", disk, "", "", "", "", ""}, false},
        // Text that is not what a device writes counts for nothing.
        {"a vendor of five digits",
         {"add", phone, "03a7e", "03a7e/1/1", "0003:0003A7E0:1", phone, "03a7e"},
         false},
        {"a vendor with a sign", {"add", phone, "+3a7e", "+3a7e/1/1", "", "", ""}, false},
        {"an empty event", {}, false},
    };
    vxwin::UsbVendorEventFilter filter(kVendor);
    for (const auto &event : events)
        EXPECT_EQ(filter.Accept(event.facts.Facts()), event.counts) << event.name;

    // A monitor that was plugged in before the program started: its removal still counts by its own
    // properties, and the removals of its nodes, which carry none, by the vendor's disk property.
    vxwin::UsbVendorEventFilter fresh(kVendor);
    EXPECT_TRUE(fresh.Accept(Texts{"remove", disk, "3a7e", "", "", "", ""}.Facts()));
    EXPECT_TRUE(fresh.Accept(Texts{"remove", monitor, "", "3a7e/5d03/100", "", "", ""}.Facts()));
}

// The mounts of the monitor's volumes count; a loop device's (a snap), a FUSE mount or another USB
// disk's do not. A mount that goes once its device has left sysfs counts as it did when it came.
TEST(DeviceChangeEvents, OnlyTheMountsOfTheVendorsVolumesCount)
{
    constexpr std::uint16_t kVendor = 0x3A7E;
    vxtest::FakeSysfs sysfs;
    sysfs.AddRootHub(1);
    const std::string internal = sysfs.AddInternalDisk();
    const std::string monitorDevice =
        sysfs.AddUsbDevice("usb1", 1, vxtest::UsbDevice(kVendor, 0x5D01, "Ser42"));
    const std::string monitorDisk = sysfs.AddUsbDisk(monitorDevice, 0);
    const std::string monitorVolume = sysfs.AddPartition(monitorDisk, 1);
    const std::string stick = sysfs.AddUsbDevice("usb1", 2, vxtest::UsbDevice(0x0781, 0x5567, "Stick"));
    const std::string stickVolume = sysfs.AddPartition(sysfs.AddUsbDisk(stick, 0), 1);

    EXPECT_TRUE(vxwin::IsBlockDeviceOfUsbVendor(sysfs.BlockDevNumbers(monitorVolume), kVendor));
    EXPECT_TRUE(vxwin::IsBlockDeviceOfUsbVendor(sysfs.BlockDevNumbers(monitorDisk), kVendor));
    EXPECT_FALSE(vxwin::IsBlockDeviceOfUsbVendor(sysfs.BlockDevNumbers(stickVolume), kVendor));
    EXPECT_FALSE(vxwin::IsBlockDeviceOfUsbVendor(sysfs.BlockDevNumbers(internal), kVendor));
    for (const char *text : {"7:3", "", "8", "8:", ":1", "8:1x", "x:1", "99999999999:1"})
        EXPECT_FALSE(vxwin::IsBlockDeviceOfUsbVendor(text, kVendor)) << text;

    const auto line = [&](int id, const std::string &block, const std::string &at) {
        return std::to_string(id) + " 21 " + sysfs.BlockDevNumbers(block) + " / " + at +
               " rw - vfat /dev/x rw\n";
    };
    const std::string root = "21 1 " + sysfs.BlockDevNumbers(internal) + " / / rw - ext4 /dev/sda1 rw\n";
    const std::string monitorMount = line(40, monitorVolume, "/media/u/MONITOR");
    const std::string stickMount = line(41, stickVolume, "/media/u/STICK");
    const std::string snap = "42 21 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n";
    const std::string fuse = "43 21 0:51 / /run/user/1000/doc rw - fuse.portal portal rw\n";

    const std::string path = vxtest::MakeTempDir("mounts") + "/mountinfo";
    std::ofstream(path) << root;
    const auto counts = [&](std::string_view device) {
        return vxwin::IsBlockDeviceOfUsbVendor(device, kVendor);
    };
    auto watch = vxwin::OpenMountTableWatch(path, counts);
    ASSERT_TRUE(watch);
    const struct
    {
        std::string table;
        std::vector<UINT> types;
    } steps[] = {
        {root + snap, {}},
        {root + snap + fuse, {}},
        {root + stickMount, {}},
        {root + stickMount + monitorMount, {DBT_DEVICEARRIVAL}},
        {root + monitorMount, {}},
        {root + monitorMount.substr(0, monitorMount.find(" rw ")) + " ro - vfat /dev/x ro\n",
         {DBT_DEVNODES_CHANGED}},
        {root, {DBT_DEVICEREMOVECOMPLETE}},
        {root + monitorMount, {DBT_DEVICEARRIVAL}},
    };
    for (const auto &step : steps)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << step.table;
        std::vector<UINT> types;
        EXPECT_TRUE(watch->Read(types));
        EXPECT_EQ(types, step.types) << step.table;
    }
    // Pulled out before it was unmounted: sysfs no longer shows whose it was, the mount still counts.
    std::filesystem::remove_all(sysfs.SysRoot() + "/dev/block/" + sysfs.BlockDevNumbers(monitorVolume));
    ASSERT_FALSE(vxwin::IsBlockDeviceOfUsbVendor(sysfs.BlockDevNumbers(monitorVolume), kVendor));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << root;
    std::vector<UINT> types;
    EXPECT_TRUE(watch->Read(types));
    EXPECT_EQ(types, std::vector<UINT>{DBT_DEVICEREMOVECOMPLETE});
}

TEST(DeviceChangeNotifier, EventsReachTheWindowAsTheyAreReadAndNotOnceStopped)
{
    Listener window;
    ASSERT_TRUE(window.Make());
    vxtest::DeviceEventFeed feed;
    vxwin::DeviceChangeNotifier notifier;
    notifier.Start(window.GetSafeHwnd(), feed.TakeSources());
    EXPECT_EQ(notifier.WatchedSources(), 1);

    ASSERT_TRUE(feed.Send("aninr"));
    ASSERT_TRUE(vxtest::WaitFor([&] { return window.changes.size() == 4; }));
    EXPECT_EQ(Types(window.changes), (std::vector<UINT>{DBT_DEVICEARRIVAL, DBT_DEVNODES_CHANGED,
                                                        DBT_DEVNODES_CHANGED, DBT_DEVICEREMOVECOMPLETE}));
    for (const auto &[type, data] : window.changes)
        EXPECT_EQ(data, 0u);

    // Stopping lets the source go at once.
    notifier.Stop();
    EXPECT_EQ(notifier.WatchedSources(), 0);
    EXPECT_FALSE(feed.Send("a"));
    vxtest::ProcessEvents();
    EXPECT_EQ(window.changes.size(), 4u);
}

TEST(DeviceChangeNotifier, AHandlerMayStopTheNotifierOrRunANestedLoop)
{
    Listener window;
    ASSERT_TRUE(window.Make());
    {
        // Stopped by the first of three events read together: the other two are not delivered.
        vxtest::DeviceEventFeed feed;
        vxwin::DeviceChangeNotifier notifier;
        window.onChange = [&] { notifier.Stop(); };
        notifier.Start(window.GetSafeHwnd(), feed.TakeSources());
        ASSERT_TRUE(feed.Send("arn"));
        ASSERT_TRUE(vxtest::WaitFor([&] { return !window.changes.empty(); }));
        vxtest::ProcessEvents();
        EXPECT_EQ(Types(window.changes), std::vector<UINT>{DBT_DEVICEARRIVAL});
    }
    {
        // A handler that waits in a nested loop gets the events that arrive meanwhile, in turn.
        window.changes.clear();
        vxtest::DeviceEventFeed feed;
        vxwin::DeviceChangeNotifier notifier;
        bool nested = false;
        window.onChange = [&] {
            if (nested)
                return;
            nested = true;
            EXPECT_TRUE(feed.Send("r"));
            vxtest::WaitFor([&] { return window.changes.size() == 2; });
            // Stopping and starting again inside the nested loop leaves nothing dangling.
            notifier.Start(window.GetSafeHwnd(), {});
        };
        notifier.Start(window.GetSafeHwnd(), feed.TakeSources());
        ASSERT_TRUE(feed.Send("a"));
        ASSERT_TRUE(vxtest::WaitFor([&] { return window.changes.size() == 2; }));
        vxtest::ProcessEvents();
        EXPECT_EQ(Types(window.changes), (std::vector<UINT>{DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE}));
    }
    window.onChange = nullptr;
}

TEST(DeviceChangeNotifier, AGoneWindowOrABrokenSourceGetsNothing)
{
    vxtest::DeviceEventFeed feed;
    int reads = 0;
    vxwin::DeviceChangeNotifier notifier;
    {
        Listener window;
        ASSERT_TRUE(window.Make());
        notifier.Start(window.GetSafeHwnd(), feed.TakeSources(&reads));
    }
    ASSERT_TRUE(feed.Send("a"));
    ASSERT_TRUE(vxtest::WaitFor([&] { return reads == 1; }));

    // A source that breaks is watched no more, so it cannot make the loop spin, and is let go.
    ASSERT_TRUE(feed.Send("x"));
    ASSERT_TRUE(vxtest::WaitFor([&] { return notifier.WatchedSources() == 0; }));
    vxtest::ProcessEvents();
    EXPECT_FALSE(feed.Send("a"));
    EXPECT_EQ(reads, 2);
}

TEST(DeviceChangeNotifier, WithoutUdevOrAMountTableThereIsNothingToWatchAndNoError)
{
    Listener window;
    ASSERT_TRUE(window.Make());
    const std::string proc = vxtest::MakeTempDir("proc");
    vxtest::ScopedEnv procRoot("VORMATIK_PROC_ROOT", proc.c_str());
    const int udev = vxwin::OpenUdevMonitor() ? 1 : 0;
    {
        vxwin::DeviceChangeNotifier notifier;
        notifier.Start(window.GetSafeHwnd());
        EXPECT_EQ(notifier.WatchedSources(), udev);
    }
    // The mount table of the proc root is watched when there is one.
    std::filesystem::create_directories(proc + "/self");
    std::ofstream(proc + "/self/mountinfo") << "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    vxwin::DeviceChangeNotifier notifier;
    notifier.Start(window.GetSafeHwnd());
    EXPECT_EQ(notifier.WatchedSources(), udev + 1);

    // Tests put sources of their own in place of the system's.
    vxtest::DeviceEventFeed feed;
    vxwin::SetDeviceEventSourceFactory([&feed] { return feed.TakeSources(); });
    notifier.Start(window.GetSafeHwnd());
    vxwin::SetDeviceEventSourceFactory({});
    EXPECT_EQ(notifier.WatchedSources(), 1);
    ASSERT_TRUE(feed.Send("r"));
    ASSERT_TRUE(vxtest::WaitFor([&] { return !window.changes.empty(); }));
    EXPECT_EQ(Types(window.changes), std::vector<UINT>{DBT_DEVICEREMOVECOMPLETE});
}
