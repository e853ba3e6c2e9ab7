#include "platform/udisks/VolumeMount.h"

#include "platform/dev/Storage.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fake_sysfs/FakeSysfs.h"
#include "tests/support/udisks/StandInUdisks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QVariantMap>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

namespace
{
using Status = vxudisks::VolumeMountOutcome::Status;
using vxtest::PrivateBus;
using vxtest::ServedStandIn;
using vxtest::StandInUdisks;

// Runs the request on a thread of its own while this one serves the stand-in's calls.
vxudisks::VolumeMountOutcome OffThread(std::function<vxudisks::VolumeMountOutcome()> request)
{
    std::atomic<bool> done{false};
    vxudisks::VolumeMountOutcome outcome;
    std::thread worker([&] {
        outcome = request();
        done = true;
        // Wakes the loop below.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    return outcome;
}

vxudisks::VolumeMountOutcome MountMonitorVolumes(std::uint16_t vendor, std::uint16_t product)
{
    return OffThread([=] { return vxudisks::MountUnmountedVolumes(vendor, product); });
}

// Points the requests at the private bus for the test's time.
class UseBus
{
  public:
    UseBus(const std::string &address, int timeoutMs = 3000) { vxudisks::SetUdisksBus({address, timeoutMs}); }
    ~UseBus() { vxudisks::SetUdisksBus({}); }
};

// A monitor on USB with a partitioned disk (sdb, sdb1), nothing mounted but the internal disk.
struct MonitorTree
{
    static constexpr std::uint16_t kVendor = 0x3A7E;
    static constexpr std::uint16_t kProduct = 0x5D01;
    vxtest::FakeSysfs sysfs;
    std::string usb, disk, partition, mountPoint;

    MonitorTree()
    {
        sysfs.AddRootHub(1);
        const std::string internal = sysfs.AddInternalDisk();
        std::filesystem::create_directories(sysfs.Root() + "/root");
        sysfs.AddMount(internal, sysfs.Root() + "/root", "ext4");
        usb = sysfs.AddUsbDevice("usb1", 1, vxtest::UsbDevice(kVendor, kProduct, "Ser42"));
        disk = sysfs.AddUsbDisk(usb, 0);
        partition = sysfs.AddPartition(disk, 1);
        mountPoint = sysfs.Root() + "/media/MONITOR";
        std::filesystem::create_directories(mountPoint);
        vxdev::ForgetDriveLetters();
    }
    std::string Node(const std::string &block) const { return sysfs.DevRoot() + "/" + block; }
};
} // namespace

TEST(UnmountedVolumesTest, TheVolumesOfTheDeviceThatNothingMounted)
{
    MonitorTree tree;
    const std::string other = tree.sysfs.AddUsbDevice("usb1", 2, vxtest::UsbDevice(0x0781, 0x5567, "Stick"));
    tree.sysfs.AddPartition(tree.sysfs.AddUsbDisk(other, 0), 1);
    // Another product of the vendor: its disk is a volume of its own (no partitions).
    const std::string sibling =
        tree.sysfs.AddUsbDevice("usb1", 3, vxtest::UsbDevice(MonitorTree::kVendor, 0x5D02, "Sib"));
    const std::string siblingDisk = tree.sysfs.AddUsbDisk(sibling, 0);

    EXPECT_EQ(vxudisks::UnmountedVolumes(MonitorTree::kVendor, MonitorTree::kProduct),
              std::vector<std::string>{tree.Node(tree.partition)});
    EXPECT_EQ(vxudisks::UnmountedVolumes(MonitorTree::kVendor, 0x5D02),
              std::vector<std::string>{tree.Node(siblingDisk)});
    EXPECT_TRUE(vxudisks::UnmountedVolumes(MonitorTree::kVendor, 0x5D09).empty());

    // A card reader slot without a card has no volume.
    tree.sysfs.WriteAttr(tree.sysfs.BlockDir(siblingDisk), "size", "0");
    EXPECT_TRUE(vxudisks::UnmountedVolumes(MonitorTree::kVendor, 0x5D02).empty());

    tree.sysfs.AddMount(tree.partition, tree.mountPoint);
    EXPECT_TRUE(vxudisks::UnmountedVolumes(MonitorTree::kVendor, MonitorTree::kProduct).empty());
}

// Asked as a file manager asks, without a password prompt; the volume then has a drive.
TEST(VolumeMountTest, UdisksMountsTheVolumeAndTheDriveAppears)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start (package dbus)";
    MonitorTree tree;
    ServedStandIn standIn(bus.Address());
    ASSERT_TRUE(standIn.registered);
    standIn.udisks.blocks[tree.Node(tree.partition)] = StandInUdisks::Mount::Mounts;
    standIn.udisks.onMount = [&](const std::string &) {
        tree.sysfs.AddMount(tree.partition, tree.mountPoint);
    };
    UseBus use(bus.Address());

    const vxudisks::VolumeMountOutcome outcome =
        MountMonitorVolumes(MonitorTree::kVendor, MonitorTree::kProduct);
    EXPECT_EQ(outcome.status, Status::Mounted) << outcome.reason;
    EXPECT_EQ(outcome.device, tree.Node(tree.partition));
    EXPECT_EQ(outcome.mountPoint, "/media/user/MONITOR");

    const auto calls = standIn.udisks.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].path, "/org/freedesktop/UDisks2/Manager");
    EXPECT_EQ(calls[0].member, "ResolveDevice");
    EXPECT_EQ(calls[0].map.value(QStringLiteral("path")).toString().toStdString(), tree.Node(tree.partition));
    EXPECT_EQ(calls[1].path, StandInUdisks::ObjectOf(tree.Node(tree.partition)));
    EXPECT_EQ(calls[1].member, "Mount");
    EXPECT_EQ(calls[1].map.value(QStringLiteral("auth.no_user_interaction")), QVariant(true));

    const auto drive = vxdev::DriveLetterOfBlock(
        std::stoul(tree.sysfs.BlockDevNumbers(tree.partition)),
        std::stoul(tree.sysfs.BlockDevNumbers(tree.partition)
                       .substr(tree.sysfs.BlockDevNumbers(tree.partition).find(':') + 1)));
    EXPECT_TRUE(drive.has_value());

    // Mounted now: nothing more is asked.
    EXPECT_EQ(MountMonitorVolumes(MonitorTree::kVendor, MonitorTree::kProduct).status,
              Status::NothingToMount);
    EXPECT_EQ(standIn.udisks.Calls().size(), 2u);
}

// Each way the request can fail, with the reason it gives for the log.
TEST(VolumeMountTest, RefusedAbsentOrSilentUdisksLeavesTheVolumeUnmountedAndSaysWhy)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start (package dbus)";
    MonitorTree tree;
    const std::string node = tree.Node(tree.partition);
    struct Case
    {
        const char *name;
        bool standIn;                                  // a stand-in owns the service name
        std::optional<StandInUdisks::Mount> behaviour; // none: the node is unknown to it
        int timeoutMs;
        Status status;
        std::string reason; // a part of the reason
    };
    const Case cases[] = {
        {"not authorised", true, StandInUdisks::Mount::Refuses, 3000, Status::Refused,
         "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"},
        {"unknown device", true, std::nullopt, 3000, Status::Refused, "knows no block device"},
        {"no UDisks2 on the bus", false, StandInUdisks::Mount::Mounts, 3000, Status::ServiceAbsent,
         "org.freedesktop.DBus.Error.ServiceUnknown"},
        {"no answer", true, StandInUdisks::Mount::Silent, 300, Status::NoAnswer,
         "org.freedesktop.DBus.Error.NoReply"},
        {"mounted by someone else meanwhile", true, StandInUdisks::Mount::AlreadyThere, 3000, Status::Mounted,
         "AlreadyMounted"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::optional<ServedStandIn> standIn;
        if (c.standIn)
        {
            standIn.emplace(bus.Address());
            ASSERT_TRUE(standIn->registered);
            if (c.behaviour)
                standIn->udisks.blocks[node] = *c.behaviour;
        }
        UseBus use(bus.Address(), c.timeoutMs);
        const vxudisks::VolumeMountOutcome outcome =
            MountMonitorVolumes(MonitorTree::kVendor, MonitorTree::kProduct);
        EXPECT_EQ(outcome.status, c.status) << vxudisks::StatusName(outcome.status) << ": " << outcome.reason;
        EXPECT_EQ(outcome.device, node);
        EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << outcome.reason;
    }
    EXPECT_TRUE(vxudisks::UnmountedVolumes(MonitorTree::kVendor, MonitorTree::kProduct) ==
                std::vector<std::string>{node});
}

// No bus at the address set, or at the one the environment names (as the test suite's is).
TEST(VolumeMountTest, WithoutABusTheServiceIsAbsent)
{
    MonitorTree tree;
    for (const bool fromEnvironment : {false, true})
    {
        SCOPED_TRACE(fromEnvironment ? "environment" : "set");
        const std::string nowhere = "unix:path=" + vxtest::MakeTempDir("nobus") + "/socket";
        vxtest::ScopedEnv env("VORMATIK_UDISKS_BUS", fromEnvironment ? nowhere.c_str() : "");
        UseBus use(fromEnvironment ? std::string() : nowhere);
        const vxudisks::VolumeMountOutcome outcome =
            vxudisks::MountUnmountedVolumes(MonitorTree::kVendor, MonitorTree::kProduct);
        EXPECT_EQ(outcome.status, Status::ServiceAbsent);
        EXPECT_EQ(outcome.device, tree.Node(tree.partition));
        EXPECT_FALSE(outcome.reason.empty());
        EXPECT_STREQ(vxudisks::StatusName(outcome.status), "service absent");
    }
}

// A refusal (or a silence) is remembered for the device as it is plugged in: the next device checks
// do not ask again (each would hold the device for up to two time limits), a new plug-in does, and
// so does a UDisks2 that started anew.
TEST(VolumeMountTest, AVolumeRefusedIsNotAskedAgainUntilTheMonitorIsPluggedInAgain)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start (package dbus)";
    const auto asked = [](const ServedStandIn &standIn) {
        std::size_t mounts = 0;
        for (const StandInUdisks::Call &call : standIn.udisks.Calls())
            mounts += call.member == "Mount";
        return mounts;
    };
    struct Case
    {
        const char *name;
        StandInUdisks::Mount behaviour;
        int timeoutMs;
        Status status;
    };
    const Case cases[] = {
        {"refused", StandInUdisks::Mount::Refuses, 3000, Status::Refused},
        {"no answer", StandInUdisks::Mount::Silent, 300, Status::NoAnswer},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        MonitorTree tree;
        const std::string node = tree.Node(tree.partition);
        UseBus use(bus.Address(), c.timeoutMs);
        std::optional<ServedStandIn> standIn(std::in_place, bus.Address());
        ASSERT_TRUE(standIn->registered);
        standIn->udisks.blocks[node] = c.behaviour;

        for (int check = 0; check < 3; ++check)
        {
            const vxudisks::VolumeMountOutcome outcome =
                MountMonitorVolumes(MonitorTree::kVendor, MonitorTree::kProduct);
            EXPECT_EQ(outcome.status, c.status) << check;
            EXPECT_EQ(outcome.device, node);
            EXPECT_FALSE(outcome.reason.empty());
        }
        EXPECT_EQ(asked(*standIn), 1u);

        // Plugged in again: the bus gives the device a new address.
        tree.sysfs.WriteAttr(tree.sysfs.DeviceDir(tree.usb), "devnum", "9");
        EXPECT_EQ(MountMonitorVolumes(MonitorTree::kVendor, MonitorTree::kProduct).status, c.status);
        EXPECT_EQ(asked(*standIn), 2u);
        EXPECT_EQ(MountMonitorVolumes(MonitorTree::kVendor, MonitorTree::kProduct).status, c.status);
        EXPECT_EQ(asked(*standIn), 2u);

        // Another volume appeared on it (a new medium, another partition): asked again.
        const std::string second = tree.sysfs.AddPartition(tree.disk, 2);
        standIn->udisks.blocks[tree.Node(second)] = c.behaviour;
        EXPECT_EQ(MountMonitorVolumes(MonitorTree::kVendor, MonitorTree::kProduct).status, c.status);
        const std::size_t afterNewVolume = asked(*standIn);
        EXPECT_GT(afterNewVolume, 2u);
        EXPECT_EQ(MountMonitorVolumes(MonitorTree::kVendor, MonitorTree::kProduct).status, c.status);
        EXPECT_EQ(asked(*standIn), afterNewVolume);

        // UDisks2 started anew (another owner of its name), now willing.
        standIn.reset();
        standIn.emplace(bus.Address());
        ASSERT_TRUE(standIn->registered);
        standIn->udisks.blocks[node] = StandInUdisks::Mount::Mounts;
        standIn->udisks.onMount = [&](const std::string &) {
            tree.sysfs.AddMount(tree.partition, tree.mountPoint);
        };
        EXPECT_EQ(MountMonitorVolumes(MonitorTree::kVendor, MonitorTree::kProduct).status, Status::Mounted);
        EXPECT_EQ(asked(*standIn), 1u);
    }
}
