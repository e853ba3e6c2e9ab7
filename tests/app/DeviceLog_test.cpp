// The device layer's reasons, as the program writes them: each cause that leaves the user with "no
// monitor" or an unset clock is a warning in its logging category, written once while it persists;
// the step trace is debug and off unless the logging rules ask for it. Each cause is brought about
// the way a desktop meets it (a node the user may not open, an interface another program holds, an
// unmounted volume, a refused clock command, a failing hidraw node) through the fixture trees and
// the device seams, and the log is captured from Qt's message handler.
#include "device/ClockHelperLaunch.h"
#include "device/SupportedDevices.h"
#include "device/UlvexDevice.h"
#include "platform/dev/Hidraw.h"
#include "platform/dev/Storage.h"
#include "platform/dev/UsbControl.h"
#include "platform/mtp/MtpDeviceManager.h"
#include "platform/mtp/MtpPause.h"
#include "platform/sys/DeviceReport.h"
#include "platform/sys/LocalTime.h"
#include "platform/win/DeviceLog.h"
#include "tests/device/UlvexTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fake_sysfs/FakeSysfs.h"
#include "tests/support/sim_ulvex/SimUlvex.h"
#include "usbaccess/ulvex_api.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// The vendor id of every fixture device and MTP candidate in these tests.
constexpr std::uint16_t kVendor = VORMATIK_MONITOR_VENDOR_ID;

// One captured message: its logging category (empty when Qt gives none), its type and its text.
struct LogLine
{
    std::string category;
    QtMsgType type;
    std::string text;
};

// A function-local static so the plain function Capture can reach it; it outlives each test, and
// each CapturedLog clears it.
std::vector<LogLine> &Captured()
{
    static std::vector<LogLine> lines;
    return lines;
}

// The installed message handler; the mutex keeps messages from several threads from racing on the
// shared vector.
void Capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    Captured().push_back({context.category ? context.category : "", type, message.toStdString()});
}

// The program's log as it starts: the device log installed, Qt's messages captured, no rules of
// the environment.
class CapturedLog
{
  public:
    // Clearing the filter rules first keeps rules from the environment from hiding or adding
    // messages; the former handler is kept for the destructor.
    CapturedLog()
    {
        Captured().clear();
        QLoggingCategory::setFilterRules(QString());
        m_previous = qInstallMessageHandler(&Capture);
        InstallDeviceLog();
    }
    // Undone in reverse: the device report writer is unset, Qt's former handler comes back, and
    // the rules are cleared again so a test that set rules leaves none behind.
    ~CapturedLog()
    {
        vxsys::SetDeviceReportWriter(nullptr);
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    CapturedLog(const CapturedLog &) = delete;
    CapturedLog &operator=(const CapturedLog &) = delete;

    // Only the warnings of the one category, in the order they were written.
    static std::vector<LogLine> Warnings(const std::string &category)
    {
        std::vector<LogLine> found;
        for (const LogLine &line : Captured())
            if (line.category == category && line.type == QtWarningMsg)
                found.push_back(line);
        return found;
    }
    // Debug messages of every category.
    static std::vector<LogLine> Debug()
    {
        std::vector<LogLine> found;
        for (const LogLine &line : Captured())
            if (line.type == QtDebugMsg)
                found.push_back(line);
        return found;
    }

  private:
    QtMessageHandler m_previous = nullptr;
};

// Runs fn in a child process that has no more rights over files than an ordinary user (as root it
// becomes nobody; the fixture's folders are opened for it to walk), with the program's log
// installed, and gives back the warnings of category it wrote.
std::vector<std::string> WarningsWithoutPrivilege(const std::string &tree, const std::string &category,
                                                  const std::function<void()> &fn)
{
    // Each directory from the tree up to the filesystem root that others can't enter gets others'
    // execute and read bits, keeping its other mode bits, so the unprivileged child can reach the
    // fixture nodes.
    for (std::filesystem::path dir = tree; dir != dir.root_path(); dir = dir.parent_path())
    {
        struct stat info = {};
        if (::stat(dir.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) == 0)
            ::chmod(dir.c_str(), (info.st_mode & 07777) | S_IXOTH | S_IROTH);
    }
    // The child sends its warnings back through this pipe, one per line.
    int channel[2];
    // A failure comes back as a single line, which the caller's count or text checks then reject.
    if (::pipe(channel) != 0)
        return {"no pipe"};
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(channel[0]);
        // Supplementary groups go first, then the group, then the user: once the user id is
        // dropped the process can no longer change its groups. Any failure exits with 3, which the
        // parent reports.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                 ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(3);
        std::string out;
        {
            // The warnings are gathered inside the log's scope, while its handler is still
            // installed.
            CapturedLog log;
            fn();
            for (const LogLine &line : CapturedLog::Warnings(category))
                out += line.text + "\n";
        }
        const char *at = out.data();
        std::size_t left = out.size();
        // write may take only part of the text; the loop sends the rest until all of it is written
        // or a write fails.
        while (left > 0)
        {
            const ssize_t wrote = ::write(channel[1], at, left);
            if (wrote <= 0)
                break;
            at += wrote;
            left -= static_cast<std::size_t>(wrote);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    // The parent has closed its own write end, so read reaches end of file once the child's end is
    // closed when it exits.
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that did not exit with 0, including one that could not drop its rights, gives a
    // single failure line.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {"the child failed"};
    std::vector<std::string> lines;
    // Each warning ends with a newline, so splitting at newlines gives one entry per warning.
    for (std::size_t from = 0; from < text.size();)
    {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

bool Contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// A node of the fixture tree that only root may open, as one the udev rule did not open to the user.
void CloseToOthers(const std::string &node)
{
    // ASSERT in a void helper returns only from the helper; the calling test then goes on.
    ASSERT_EQ(::chown(node.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(node.c_str(), 0600), 0);
}
} // namespace

// As root, each node is given to root alone and then opened by a child without privilege. Each
// area must write exactly one warning naming the node, the system's reason and the rules file.
TEST(DeviceLogTest, ANodeTheUserMayNotOpenIsAWarningNamingItAndTheRule)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand a node over to another owner";
    vxtest::FakeSysfs sysfs;
    sysfs.AddRootHub(1);
    const std::uint16_t product = HexToU16(kSupportedDevices[kHidEntry].szProductId);
    // A monitor with the HID entry's product id and serial SER42 on bus 1.
    const std::string usb = sysfs.AddUsbDevice("usb1", 1, vxtest::UsbDevice(kVendor, product, "SER42"));
    const std::string hidraw = sysfs.AddHidraw(usb, 0, std::vector<std::uint8_t>{0x06, 0x00, 0xFF});
    const std::string hidNode = sysfs.DevRoot() + "/" + hidraw;
    const std::string usbNode = sysfs.UsbNode(usb);
    CloseToOthers(hidNode);
    CloseToOthers(usbNode);

    // Each case holds a logging category, the node its warning must name, and an open that must
    // fail.
    struct Case
    {
        const char *category;
        std::string node;
        std::function<void()> open;
    };
    const std::vector<Case> cases = {
        {"vormatik.hid", hidNode, [&] { EXPECT_LT(vxdev::OpenHidrawNode(hidNode, true), 0); }},
        {"vormatik.usb", usbNode,
         [&] {
             vxdev::UsbControlSetup setup;
             setup.bRequestType = 0x80;
             setup.bRequest = 0x06;
             setup.wValue = 0x0301;
             setup.wIndex = 0x0409;
             setup.wLength = 255;
             unsigned char buffer[255] = {};
             // The transfer must give a negative result, and the one warning must be about opening
             // usbNode.
             EXPECT_LT(vxdev::UsbControlTransfer(usbNode, setup, buffer), 0);
         }},
    };
    for (const Case &c : cases)
    {
        // Run in a child so the open is refused even though the test itself runs as root.
        const auto warnings = WarningsWithoutPrivilege(sysfs.Root(), c.category, c.open);
        ASSERT_EQ(warnings.size(), 1u) << c.category;
        EXPECT_TRUE(Contains(warnings[0], "no permission to open " + c.node)) << warnings[0];
        EXPECT_TRUE(Contains(warnings[0], "Permission denied")) << warnings[0];
        EXPECT_TRUE(Contains(warnings[0], "70-vormatik-monitor.rules")) << warnings[0];
    }
}

TEST(DeviceLogTest, AnInterfaceAnotherProgramHoldsOrTheUserMayNotOpenIsAWarning)
{
    // A pause that returns at once, so retries of a busy interface cost no time.
    const vxmtp::ScopedPauseFunction noWait([](unsigned) {});
    const std::uint16_t product = HexToU16(kSupportedDevices[0].szProductId);
    // Each status in turn, with a fresh log and device source.
    for (const auto status : {vxmtp::TransferStatus::Busy, vxmtp::TransferStatus::AccessDenied})
    {
        CapturedLog log;
        int opens = 0;
        const vxmtp::ScopedDeviceSource source([&] {
            vxmtp::MtpDeviceCandidate candidate;
            candidate.location.vendorId = kVendor;
            candidate.location.productId = product;
            candidate.location.busNumber = 1;
            candidate.location.portNumbers = {3};
            // Counts each open and returns the status under test; the comma operator makes status
            // the result.
            candidate.open = [&](std::unique_ptr<vxmtp::PtpTransport> &) { return ++opens, status; };
            return std::vector<vxmtp::MtpDeviceCandidate>{candidate};
        });
        // No device is listed when its only candidate can't be opened.
        EXPECT_TRUE(vxmtp::MtpDeviceManager::EnumerateDevices(kVendor, product).empty());
        const auto warnings = CapturedLog::Warnings("vormatik.mtp");
        ASSERT_EQ(warnings.size(), 1u);
        // Bus 1 and port 3 appear as "1-3" in the warning.
        EXPECT_TRUE(Contains(warnings[0].text, "1-3")) << warnings[0].text;
        if (status == vxmtp::TransferStatus::Busy)
        {
            // A busy interface is tried five times before the warning is written; a refused one is
            // tried only once.
            EXPECT_EQ(opens, 5);
            EXPECT_TRUE(Contains(warnings[0].text, "busy")) << warnings[0].text;
            EXPECT_TRUE(Contains(warnings[0].text, "fuser")) << warnings[0].text;
            EXPECT_TRUE(Contains(warnings[0].text, "claim of the MTP interface)")) << warnings[0].text;
        }
        else
        {
            EXPECT_EQ(opens, 1);
            EXPECT_TRUE(Contains(warnings[0].text, "no permission")) << warnings[0].text;
        }
    }
}

// A mass-storage monitor whose disk is there with nothing of it mounted, seen by the detection of
// the program (through the simulated monitors' library) at each device check.
struct UnmountedMonitor
{
    vxtest::FakeSysfs sysfs;
    // The second supported entry, detected here as a mass-storage monitor.
    const SupportedDeviceEntry &entry = kSupportedDevices[1];
    std::string disk, partition, mountPoint;

    UnmountedMonitor()
    {
        sysfs.AddRootHub(1);
        const std::string usb =
            sysfs.AddUsbDevice("usb1", 1, vxtest::UsbDevice(kVendor, HexToU16(entry.szProductId), "SER42"));
        // A USB disk with one partition and an empty mount point, with no mount recorded for it.
        disk = sysfs.AddUsbDisk(usb, 0);
        partition = sysfs.AddPartition(disk, 1);
        mountPoint = sysfs.Root() + "/media/MONITOR";
        std::filesystem::create_directories(mountPoint);
        // Drive letters remembered by earlier tests are forgotten, so each fixture starts from
        // none.
        vxdev::ForgetDriveLetters();
    }

    // One device check's detection, as the watcher runs it.
    DeviceType Check()
    {
        // Begin and End bracket one check, the unit the once-per-cause rule counts in.
        vxsys::BeginDeviceCheck();
        UlvexDevice device;
        device.SetIds(entry.szVendorId, entry.szProductId);
        device.DetectType();
        vxsys::EndDeviceCheck();
        return device.GetDeviceType();
    }
};

// A claim the transport did not even try (its configuration could not be selected) is busy with the
// transport's reason.
TEST(DeviceLogTest, AnInterfaceLeftAloneIsBusyWithTheTransportsReason)
{
    const vxmtp::ScopedPauseFunction noWait([](unsigned) {});
    const std::uint16_t product = HexToU16(kSupportedDevices[0].szProductId);
    CapturedLog log;
    const vxmtp::ScopedDeviceSource source([&] {
        vxmtp::MtpDeviceCandidate candidate;
        candidate.location.vendorId = kVendor;
        candidate.location.productId = product;
        candidate.location.busNumber = 1;
        candidate.location.portNumbers = {3};
        candidate.open = [](std::unique_ptr<vxmtp::PtpTransport> &) {
            // The transport's own step report supplies the reason the busy warning must carry.
            vxsys::ReportDevice(vxsys::DeviceArea::Mtp, vxsys::DeviceCause::Step, 0, "USB device 1-3",
                                "configuration 2 could not be selected");
            return vxmtp::TransferStatus::Busy;
        };
        return std::vector<vxmtp::MtpDeviceCandidate>{candidate};
    });
    EXPECT_TRUE(vxmtp::MtpDeviceManager::EnumerateDevices(kVendor, product).empty());
    const auto warnings = CapturedLog::Warnings("vormatik.mtp");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(Contains(warnings[0].text, "is busy")) << warnings[0].text;
    EXPECT_TRUE(Contains(warnings[0].text, "configuration 2 could not be selected")) << warnings[0].text;
}

TEST(DeviceLogTest, AMonitorsVolumeThatIsNotMountedIsAWarningOncePerCause)
{
    vxtest::SimUlvexLibrary sim;
    ASSERT_TRUE(sim.Loaded());
    UnmountedMonitor monitor;
    CapturedLog log;

    // Every device check meets it; it is written at the first only.
    for (int check = 0; check < 3; ++check)
        EXPECT_EQ(monitor.Check(), DeviceType::None);
    // Three checks give one warning, which names the disk's block node and the mount command.
    auto warnings = CapturedLog::Warnings("vormatik.storage");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(Contains(warnings[0].text, monitor.sysfs.BlockNode(monitor.disk))) << warnings[0].text;
    EXPECT_TRUE(Contains(warnings[0].text, "is not mounted")) << warnings[0].text;
    EXPECT_TRUE(Contains(warnings[0].text, "udisksctl mount")) << warnings[0].text;

    // Mounted, the cause is gone; unmounted again, it is written again.
    monitor.sysfs.AddMount(monitor.partition, monitor.mountPoint);
    // Mounted now, the lookup inside a check finds the drive letter and writes no further warning.
    vxsys::BeginDeviceCheck();
    char letter = 0;
    EXPECT_EQ(GetDriveLetterByVidPid(monitor.entry.szVendorId, monitor.entry.szProductId,
                                     ULVEX_DRIVE_REMOVABLE, &letter),
              1);
    vxsys::EndDeviceCheck();
    EXPECT_EQ(CapturedLog::Warnings("vormatik.storage").size(), 1u);
}

// The volume nothing mounted is asked to be mounted: mounted, nothing is written; not mounted, one
// warning says why, once while that cause lasts.
TEST(DeviceLogTest, AVolumeTheMountRequestMountsIsNoWarningAndOneItCannotMountSaysWhyOnce)
{
    vxtest::SimUlvexLibrary sim;
    ASSERT_TRUE(sim.Loaded());
    using Status = vxudisks::VolumeMountOutcome::Status;
    struct Case
    {
        const char *name;
        Status status;
        std::string reason;
        std::vector<std::string> said; // parts of the one warning; none: no warning
    };
    // Each case pairs the outcome the mount request gives with the parts its warning must hold.
    const std::vector<Case> cases = {
        {"mounted", Status::Mounted, "", {}},
        {"no UDisks2",
         Status::ServiceAbsent,
         "org.freedesktop.DBus.Error.ServiceUnknown: The name is not activatable",
         {"UDisks2 is not running", "org.freedesktop.DBus.Error.ServiceUnknown", "udisks2"}},
        {"refused",
         Status::Refused,
         "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain: Not authorized to perform operation",
         {"UDisks2 refused to mount it", "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain",
          "Not authorized to perform operation", "udisksctl mount -b"}},
        {"no answer",
         Status::NoAnswer,
         "org.freedesktop.DBus.Error.NoReply: Did not receive a reply",
         {"UDisks2 did not answer", "org.freedesktop.DBus.Error.NoReply", "udisksctl mount -b"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UnmountedMonitor monitor;
        const std::string volume = monitor.sysfs.BlockNode(monitor.partition);
        int requests = 0;
        // The request answers with the case's outcome; for Mounted it also adds the mount, so a
        // later detection finds the volume mounted.
        UlvexDevice::SetVolumeMountRequest([&](std::uint16_t, std::uint16_t) {
            ++requests;
            vxudisks::VolumeMountOutcome outcome;
            outcome.status = c.status;
            outcome.device = volume;
            outcome.reason = c.reason;
            if (c.status == Status::Mounted)
                monitor.sysfs.AddMount(monitor.partition, monitor.mountPoint);
            return outcome;
        });
        // The log starts after the fixture and the request are set up, so only the checks'
        // messages count.
        CapturedLog log;
        for (int check = 0; check < 3; ++check)
            monitor.Check();
        // Cleared before the locals the request captures by reference go out of scope.
        UlvexDevice::SetVolumeMountRequest({});
        EXPECT_GE(requests, 1);
        const auto warnings = CapturedLog::Warnings("vormatik.storage");
        if (c.said.empty())
        {
            EXPECT_TRUE(warnings.empty()) << warnings.front().text;
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(Contains(warnings[0].text, "the monitor's volume " + volume)) << warnings[0].text;
        EXPECT_TRUE(Contains(warnings[0].text, "is not mounted")) << warnings[0].text;
        for (const std::string &part : c.said)
            EXPECT_TRUE(Contains(warnings[0].text, part)) << part << " in " << warnings[0].text;
    }
}

TEST(DeviceLogTest, ACauseGoneForOneCheckIsWrittenAgainWhenItComesBack)
{
    CapturedLog log;
    // One device check, which reports a busy claim on device 1-3 only when busy is true.
    const auto check = [](bool busy) {
        vxsys::BeginDeviceCheck();
        if (busy)
            vxsys::ReportDevice(vxsys::DeviceArea::Mtp, vxsys::DeviceCause::Busy, EBUSY, "USB device 1-3",
                                "claim");
        vxsys::EndDeviceCheck();
    };
    // Two checks in a row with the cause give one warning; the check without it ends the cause, so
    // its return writes a second.
    check(true);
    check(true);
    EXPECT_EQ(CapturedLog::Warnings("vormatik.mtp").size(), 1u);
    check(false);
    check(true);
    EXPECT_EQ(CapturedLog::Warnings("vormatik.mtp").size(), 2u);
    // Another device's cause is a cause of its own.
    check(true);
    vxsys::BeginDeviceCheck();
    vxsys::ReportDevice(vxsys::DeviceArea::Mtp, vxsys::DeviceCause::Busy, EBUSY, "USB device 1-3", "claim");
    vxsys::ReportDevice(vxsys::DeviceArea::Mtp, vxsys::DeviceCause::Busy, EBUSY, "USB device 1-4", "claim");
    vxsys::EndDeviceCheck();
    EXPECT_EQ(CapturedLog::Warnings("vormatik.mtp").size(), 3u);
}

TEST(DeviceLogTest, TheStepTraceIsDebugAndOffUnlessTheRulesAskForIt)
{
    CapturedLog log;
    vxsys::BeginDeviceCheck();
    // Without rules a step report writes nothing at all, not even a debug line.
    vxsys::ReportDevice(vxsys::DeviceArea::Device, vxsys::DeviceCause::Step, 0, {}, "device check begins");
    vxsys::EndDeviceCheck();
    EXPECT_TRUE(Captured().empty());

    // With debug on for every vormatik category, the same report becomes one debug message in
    // vormatik.device and no warning.
    QLoggingCategory::setFilterRules(QStringLiteral("vormatik.*.debug=true"));
    vxsys::ReportDevice(vxsys::DeviceArea::Device, vxsys::DeviceCause::Step, 0, {}, "device check begins");
    const auto debug = CapturedLog::Debug();
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug[0].category, "vormatik.device");
    EXPECT_EQ(debug[0].text, "device check begins");
    EXPECT_TRUE(CapturedLog::Warnings("vormatik.device").empty());
}

TEST(DeviceLogTest, AFailingHidrawNodeIsAWarningWithItsError)
{
    CapturedLog log;
    // A node that hangs up (the device went) and one that refuses what is written.
    int ends[2];
    // A pipe whose write end is closed stands for a node that hung up.
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[1]);
    std::uint8_t report[8] = {};
    // The read reports failure; its warning must carry the error text "No such device".
    EXPECT_LT(vxdev::ReadHidrawReport(ends[0], report, sizeof report, 1000), 0);
    ::close(ends[0]);
    // /dev/full refuses every write with ENOSPC, standing for a node that refuses what is written.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    EXPECT_FALSE(vxdev::WriteHidrawReport(full, report, sizeof report, 1000));
    ::close(full);

    const auto warnings = CapturedLog::Warnings("vormatik.hid");
    // Two warnings, the read's first, in the order they happened.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(Contains(warnings[0].text, "report read failed")) << warnings[0].text;
    EXPECT_TRUE(Contains(warnings[0].text, "No such device")) << warnings[0].text;
    EXPECT_TRUE(Contains(warnings[1].text, "report write failed on /dev/full")) << warnings[1].text;
    EXPECT_TRUE(Contains(warnings[1].text, "No space left on device")) << warnings[1].text;
}

TEST(DeviceLogTest, AClockCommandRefusedWithoutAHelperIsAWarningOnceUntilTheClockIsSet)
{
    // A fixed zone and current time make the clock command's time the same on every run.
    vxtest::ScopedTimeZone zone("UTC");
    vxsys::SetCurrentTimeSource([] { return std::int64_t{1293839970}; });
    {
        vxtest::SimUlvexLibrary sim;
        ASSERT_TRUE(sim.Loaded());
        // The fourth entry, which the simulated library and drive detect as mass storage.
        const SupportedDeviceEntry &entry = kSupportedDevices[3];
        vxtest::MonitorDrive drive(HexToU16(entry.szProductId));
        UlvexDevice device;
        device.SetIds(entry.szVendorId, entry.szProductId);
        device.DetectType();
        ASSERT_EQ(device.GetDeviceType(), DeviceType::MassStorage);
        CapturedLog log;

        // Every SCSI command is refused with EPERM. Two refusals give one warning, which names the
        // missing capability and the helper's path.
        sim.RefuseScsi(EPERM);
        EXPECT_FALSE(device.SetClockScsi());
        EXPECT_FALSE(device.SetClockScsi());
        auto warnings = CapturedLog::Warnings("vormatik.clock");
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(Contains(warnings[0].text, "clock was not set")) << warnings[0].text;
        EXPECT_TRUE(Contains(warnings[0].text, "CAP_SYS_RAWIO")) << warnings[0].text;
        EXPECT_TRUE(Contains(warnings[0].text, ClockHelperPath())) << warnings[0].text;

        // Set once (here through a helper that does it), the next refusal is news again.
        SetClockHelperRunner([](const std::string &, const std::string &) { return 0; });
        EXPECT_TRUE(device.SetClockScsi());
        // With the runner reset, the next refusal is written as a second warning.
        SetClockHelperRunner({});
        EXPECT_FALSE(device.SetClockScsi());
        EXPECT_EQ(CapturedLog::Warnings("vormatik.clock").size(), 2u);
    }
    // Restored after the scope, once the device and the library are gone.
    vxsys::SetCurrentTimeSource({});
}
