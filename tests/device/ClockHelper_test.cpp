// The clock helper (device/clockhelper/): what it takes and what it sends, through a fixture sysfs
// tree and the SG_IO seam; and the program's way to it when its own clock command is refused.
#include "device/ClockHelperLaunch.h"
#include "device/ScsiClockCommand.h"
#include "device/SupportedDevices.h"
#include "device/UlvexDevice.h"
#include "device/clockhelper/ClockHelper.h"
#include "platform/dev/ScsiPassThrough.h"
#include "platform/sys/DeviceReport.h"
#include "platform/sys/LocalTime.h"
#include "tests/device/UlvexTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fake_sysfs/FakeSysfs.h"
#include "tests/support/fake_ulvex/FakeUlvexLibrary.h"
#include "tests/support/sim_ulvex/SimUlvex.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using vxclock::HelperStatus;

// 2010-12-31 23:59:30 UTC.
constexpr std::int64_t kNewYearsEve = 1293839970;
constexpr std::uint16_t kVendor = VORMATIK_MONITOR_VENDOR_ID;
// The nine command bytes the helper must send at kNewYearsEve in UTC; the first test also compares
// them with ScsiClockCdb built from the same local fields, so this literal and the builder cannot
// drift apart unnoticed.
const Bytes kNewYearsEveCdb = {0xE0, 0x01, 0xDA, 0x07, 11, 31, 23, 59, 30};

// Turns a kSupportedDevices entry's hex product text into its number; entry 1 is the monitor every
// scene and fixture here uses.
std::uint16_t Product(std::size_t entry)
{
    return HexToU16(kSupportedDevices[entry].szProductId);
}

// Every report the device layer makes while it lives.
class ReportLog
{
  public:
    // Clears the one shared list before installing Record, so a test sees only reports made since
    // this log was built; the writer it replaces is kept for the destructor to put back.
    ReportLog()
    {
        Reports().clear();
        m_previous = vxsys::SetDeviceReportWriter(&Record);
    }
    // Restores the earlier writer; copying is deleted so that only one object ever restores it.
    ~ReportLog() { vxsys::SetDeviceReportWriter(m_previous); }
    ReportLog(const ReportLog &) = delete;
    ReportLog &operator=(const ReportLog &) = delete;

    // A function-local static, so every ReportLog shares one list and the list outlives any log;
    // tests clear it between rounds to count the reports of a single call.
    static std::vector<vxsys::DeviceReport> &Reports()
    {
        static std::vector<vxsys::DeviceReport> reports;
        return reports;
    }
    // Keeps, in recorded order, only the reports whose cause IsUserCause accepts; the tests count
    // these as the user-facing warnings.
    static std::vector<vxsys::DeviceReport> Warnings()
    {
        std::vector<vxsys::DeviceReport> warnings;
        for (const auto &report : Reports())
            if (vxsys::IsUserCause(report.cause))
                warnings.push_back(report);
        return warnings;
    }

  private:
    // Installed as the device layer's report writer; the bool it is passed is ignored. The mutex
    // serialises concurrent pushes, while readers of Reports() take no lock and so read only after
    // the calls they check have returned.
    static void Record(const vxsys::DeviceReport &report, bool)
    {
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        Reports().push_back(report);
    }
    // The writer that was installed before this log, restored on destruction.
    vxsys::DeviceReportWriter m_previous = nullptr;
};

// The SG_IO seam: a disk that takes every command and records it.
class RecordingSgIo
{
  public:
    // Each command's CDB is copied (cmd_len bytes from cmdp) with its direction and transfer
    // length, then the three status fields are cleared and 0 returned, which the helper reads as a
    // completed command. The lambda holds this, which is why copying is deleted.
    RecordingSgIo()
    {
        vxdev::SetSgIo([this](int, sg_io_hdr_t &header) {
            Bytes cdb(header.cmdp, header.cmdp + header.cmd_len);
            commands.push_back(cdb);
            directions.push_back(header.dxfer_direction);
            lengths.push_back(header.dxfer_len);
            header.status = 0;
            header.host_status = 0;
            header.driver_status = 0;
            return 0;
        });
    }
    // Empties the seam again, so nothing later writes into a destroyed recorder.
    ~RecordingSgIo() { vxdev::SetSgIo({}); }
    RecordingSgIo(const RecordingSgIo &) = delete;
    RecordingSgIo &operator=(const RecordingSgIo &) = delete;

    // Parallel lists: entry i of each belongs to the i-th command sent.
    std::vector<Bytes> commands;
    std::vector<int> directions;
    std::vector<unsigned> lengths;
};

// A fixture tree with an internal disk, a supported monitor's disk (with a partition), and a disk
// of another product of the same maker. The nodes are plain files; the helper's stat seam tells it
// the numbers a real block node of that name would have.
class HelperScene
{
  public:
    HelperScene()
    {
        // A fixed clock makes the sent CDB predictable; the destructor clears the source again.
        vxsys::SetCurrentTimeSource([] { return kNewYearsEve; });
        sysfs.AddRootHub(1);
        internal = sysfs.AddInternalDisk();
        // The monitor sits on port 1 with product entry 1; the disk on port 2 has the same vendor
        // with product 0x5DFF, which is absent from the table, as OnlyTheSupportedTableCounts
        // checks.
        const std::string monitorUsb =
            sysfs.AddUsbDevice("usb1", 1, vxtest::UsbDevice(kVendor, Product(1), "Ser42"));
        monitor = sysfs.AddUsbDisk(monitorUsb, 0);
        partition = sysfs.AddPartition(monitor, 1);
        const std::string otherUsb =
            sysfs.AddUsbDevice("usb1", 2, vxtest::UsbDevice(kVendor, 0x5DFF, "Ser43"));
        other = sysfs.AddUsbDisk(otherUsb, 0);
        // The helper reads this fixture tree instead of /sys.
        system.sysfsRoot = sysfs.SysRoot();
        // A real fstat runs on the descriptor the helper opened; if that file is the fixture node
        // of one of the four disks, it is made to look like a block device: for a numbers text of,
        // say, "8:16", st_mode becomes S_IFBLK with the permission bits kept and st_rdev becomes
        // makedev(8, 16). Any other file, such as the plain file of the name test, stays regular.
        // Only a failed fstat returns false.
        system.statNode = [this](int fd, struct stat &info) {
            if (::fstat(fd, &info) != 0)
                return false;
            // A plain file stands for the block node of the same name.
            for (const std::string &name : {internal, monitor, partition, other})
            {
                struct stat node = {};
                // Matched by inode and only while the opened file is still regular, so once one
                // name has rewritten it, no later name in the loop touches it again.
                if (::stat(sysfs.BlockNode(name).c_str(), &node) == 0 && node.st_ino == info.st_ino &&
                    S_ISREG(info.st_mode))
                {
                    unsigned major = 0, minor = 0;
                    // If the text does not parse, major and minor stay 0.
                    std::sscanf(sysfs.BlockDevNumbers(name).c_str(), "%u:%u", &major, &minor);
                    info.st_mode = (info.st_mode & ~S_IFMT) | S_IFBLK;
                    info.st_rdev = makedev(major, minor);
                }
            }
            return true;
        };
    }
    ~HelperScene() { vxsys::SetCurrentTimeSource({}); }

    // Prepends the program name and ends argv with a null, as main would receive them; argc counts
    // the name, so Run({node}) passes argc 2. The pointers borrow from args, which outlives the
    // call.
    HelperStatus Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "vormatik-clock");
        std::vector<const char *> argv;
        for (const std::string &arg : args)
            argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        return vxclock::RunClockHelper(static_cast<int>(args.size()), argv.data(), system);
    }

    // Declared first, so UTC is in force before the tree and helper system are built and until
    // after they are destroyed.
    vxtest::ScopedTimeZone zone{"UTC"};
    vxtest::FakeSysfs sysfs;
    std::string internal, monitor, partition, other;
    // What the helper is handed: the fixture sysfs root and the stat seam set up in the
    // constructor.
    vxclock::HelperSystem system;
};
} // namespace

TEST(ClockHelperTest, SendsTheClockCommandToASupportedMonitorsDisk)
{
    HelperScene scene;
    RecordingSgIo disk;
    // A single absolute name of the monitor's whole disk is the accepted form, and it must lead to
    // exactly one command.
    ASSERT_EQ(scene.Run({scene.sysfs.BlockNode(scene.monitor)}), HelperStatus::Sent);
    ASSERT_EQ(disk.commands.size(), 1u);
    EXPECT_EQ(disk.commands[0], kNewYearsEveCdb);
    vxsys::LocalFields local{2010, 12, 31, 23, 59, 30, 5};
    const auto built = ScsiClockCdb(local);
    EXPECT_EQ(disk.commands[0], Bytes(built.begin(), built.end()));
    // The clock command goes out as a read from the device, expecting kScsiClockReadLength bytes
    // back.
    EXPECT_EQ(disk.directions[0], SG_DXFER_FROM_DEV);
    EXPECT_EQ(disk.lengths[0], kScsiClockReadLength);
}

TEST(ClockHelperTest, TakesNothingButTheAbsoluteNameOfASupportedMonitorsWholeDisk)
{
    HelperScene scene;
    const std::string node = scene.sysfs.BlockNode(scene.monitor);
    const std::string folder = vxtest::MakeTempDir("clock-helper");
    const std::string link = folder + "/monitor";
    std::filesystem::create_symlink(node, link);
    std::filesystem::create_directories(folder + "/sub");
    const std::string plain = folder + "/plain";
    vxtest::WriteFile(plain, Bytes{1, 2, 3});
    // Relative to the current directory, so it names the same node without a leading slash.
    const std::string relative = std::filesystem::relative(node, std::filesystem::current_path()).string();

    struct Case
    {
        const char *what;
        std::vector<std::string> args;
        HelperStatus expected;
    };
    // Faults in the form of the arguments give Usage, even where the name would resolve to the
    // monitor (the link, the path through .., the doubled slash), and so does a missing node;
    // well-formed names of anything but the monitor's whole disk give NotMonitor.
    const std::vector<Case> cases = {
        {"no argument", {}, HelperStatus::Usage},
        {"an extra argument", {node, node}, HelperStatus::Usage},
        {"an option before the node", {"--", node}, HelperStatus::Usage},
        {"an empty name", {""}, HelperStatus::Usage},
        {"a relative name", {relative}, HelperStatus::Usage},
        {"a symbolic link to the node", {link}, HelperStatus::Usage},
        {"a name through ..", {folder + "/sub/../monitor"}, HelperStatus::Usage},
        {"a doubled slash", {std::string("/") + node}, HelperStatus::Usage},
        {"a node that is not there", {folder + "/missing"}, HelperStatus::Usage},
        {"a plain file", {plain}, HelperStatus::NotMonitor},
        {"the internal disk", {scene.sysfs.BlockNode(scene.internal)}, HelperStatus::NotMonitor},
        {"the monitor's partition", {scene.sysfs.BlockNode(scene.partition)}, HelperStatus::NotMonitor},
        {"a disk of another product", {scene.sysfs.BlockNode(scene.other)}, HelperStatus::NotMonitor},
    };
    for (const Case &c : cases)
    {
        // A fresh recorder per case, so commands holds only what that run sent, and no case may
        // send anything.
        RecordingSgIo disk;
        EXPECT_EQ(scene.Run(c.args), c.expected) << c.what;
        EXPECT_TRUE(disk.commands.empty()) << c.what;
    }

    // A node whose folder in sysfs names other numbers than its own is not taken either.
    {
        // Placed last, since it rewrites the monitor's "dev" attribute in the tree shared by the
        // rest of this test.
        const std::string block = scene.sysfs.BlockDir(scene.monitor);
        scene.sysfs.WriteAttr(block, "dev", "8:99");
        RecordingSgIo disk;
        EXPECT_EQ(scene.Run({node}), HelperStatus::NotMonitor);
        EXPECT_TRUE(disk.commands.empty());
    }
}

TEST(ClockHelperTest, OnlyTheSupportedTableCounts)
{
    for (const SupportedDeviceEntry &entry : kSupportedDevices)
        EXPECT_TRUE(vxclock::IsSupportedMonitorId(kVendor, HexToU16(entry.szProductId))) << entry.szProductId;
    // Each table entry is accepted under the monitor vendor; an unlisted product of that vendor
    // and a listed product under the next vendor id are both rejected.
    EXPECT_FALSE(vxclock::IsSupportedMonitorId(kVendor, 0x5DFF));
    EXPECT_FALSE(vxclock::IsSupportedMonitorId(kVendor + 1, Product(0)));
}

TEST(ClockHelperTest, TheCommandTheDeviceRefusesIsAFailure)
{
    HelperScene scene;
    // The ioctl succeeds but the device answers with SCSI status 2.
    vxdev::SetSgIo([](int, sg_io_hdr_t &header) {
        header.status = 2; // check condition
        return 0;
    });
    EXPECT_EQ(scene.Run({scene.sysfs.BlockNode(scene.monitor)}), HelperStatus::NotSent);
    // The ioctl itself fails with EIO: also NotSent, not NoPrivilege.
    vxdev::SetSgIo([](int, sg_io_hdr_t &) {
        errno = EIO; // the monitor went
        return -1;
    });
    EXPECT_EQ(scene.Run({scene.sysfs.BlockNode(scene.monitor)}), HelperStatus::NotSent);
    // Refused by the kernel: the helper runs without its capability, which is a reason of its own.
    for (const int refusal : {EPERM, EACCES})
    {
        // The kernel refusing with EPERM or EACCES is the one failure reported as NoPrivilege.
        vxdev::SetSgIo([refusal](int, sg_io_hdr_t &) {
            errno = refusal;
            return -1;
        });
        EXPECT_EQ(scene.Run({scene.sysfs.BlockNode(scene.monitor)}), HelperStatus::NoPrivilege) << refusal;
    }
    // Clears the seam these lambdas filled, since no RecordingSgIo destructor does it in this
    // test.
    vxdev::SetSgIo({});
}

TEST(ClockHelperTest, TheHelperProgramReadsSysfsWhereTheSystemHasItWhateverItsEnvironmentSays)
{
    // A real block node the test may open, which a fixture tree named in the environment claims as a
    // supported monitor's disk: the helper itself must still find in the real /sys that it is none.
    std::string node;
    struct stat info = {};
    // Each candidate is opened read-write and non-blocking; the first that opens and that fstat
    // reports as a block device is kept, and every descriptor opened is closed.
    for (const char *candidate : {"/dev/loop0", "/dev/loop1", "/dev/ram0"})
    {
        const int fd = ::open(candidate, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISBLK(info.st_mode))
            node = candidate;
        if (fd >= 0)
            ::close(fd);
        if (!node.empty())
            break;
    }
    if (node.empty())
        GTEST_SKIP() << "no block device node this test may open";

    HelperScene scene;
    // The real node's numbers in the "major:minor" form the tree uses.
    const std::string numbers =
        std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
    const std::string monitorDir = scene.sysfs.BlockDir(scene.monitor);
    // The monitor's folder now claims the real node's numbers, and the tree's /sys/dev/block entry
    // for them is removed and relinked to that folder, so the fixture tree calls the real node a
    // supported monitor's disk.
    scene.sysfs.WriteAttr(monitorDir, "dev", numbers);
    std::filesystem::remove(scene.sysfs.SysRoot() + "/dev/block/" + numbers);
    scene.sysfs.Symlink(scene.sysfs.SysRoot() + "/dev/block/" + numbers, monitorDir);
    // Through the fixture tree the node passes: the tree is what a helper honouring it would see.
    {
        RecordingSgIo disk;
        // The real fstat is used from here on, so the node is a true block device; with the tree
        // in system.sysfsRoot, the in-process helper accepts it and sends one command to the
        // recorder.
        scene.system.statNode = {};
        ASSERT_EQ(scene.Run({node}), HelperStatus::Sent);
        ASSERT_EQ(disk.commands.size(), 1u);
    }

    // The variables point at the fixture roots before the fork, so the child inherits them; each
    // ScopedEnv restores its variable when the test ends.
    const vxtest::ScopedEnv sysfsRoot("VORMATIK_SYSFS_ROOT", scene.sysfs.SysRoot().c_str());
    const vxtest::ScopedEnv devRoot("VORMATIK_DEV_ROOT", scene.sysfs.DevRoot().c_str());
    const vxtest::ScopedEnv procRoot("VORMATIK_PROC_ROOT", scene.sysfs.ProcRoot().c_str());
    // The child only execs the built helper with the node as its one argument, exiting with 127 if
    // exec fails.
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::execl(VX_CLOCK_HELPER_PATH, VX_CLOCK_HELPER_PATH, node.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The helper must exit normally with NotMonitor's value: it reads the system's own /sys, where
    // the node is no supported monitor's disk, whatever the variables name.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(HelperStatus::NotMonitor));
}

// ---- the program's way to the helper ----

namespace
{
class ClockFallbackTest : public testing::Test
{
  protected:
    // The body runs after all members exist, so log already captures reports from DetectType;
    // kSupportedDevices[1] here and the drive's Product(1) name the same monitor.
    ClockFallbackTest()
    {
        vxsys::SetCurrentTimeSource([] { return kNewYearsEve; });
        // Failure here is only recorded, with the library's path, so the test body still runs.
        EXPECT_TRUE(sim.Loaded()) << vxtest::SimUlvexLibrary::Path();
        const SupportedDeviceEntry &e = kSupportedDevices[1];
        drive.WriteFile("Settings.dat", vxtest::SettingsImage(300, 150, vxtest::ModelCodeText(2).c_str()));
        device.SetIds(e.szVendorId, e.szProductId);
        device.DetectType();
        EXPECT_EQ(device.GetDeviceType(), DeviceType::MassStorage);
    }
    // Empties the runner a test set and the fixed clock, so the next test starts without either.
    ~ClockFallbackTest() override
    {
        SetClockHelperRunner({});
        vxsys::SetCurrentTimeSource({});
    }

    // The monitor's disk node in the fixture tree.
    std::string DiskNode() const
    {
        // Of sda and sdb, the disk whose sysfs folder path contains the drive's USB device path is
        // the monitor's; an empty string results if neither does.
        for (const char *name : {"sda", "sdb"})
        {
            const std::string dir = drive.sysfs.BlockDir(name);
            if (dir.find(drive.usbDevice) != std::string::npos)
                return drive.sysfs.BlockNode(name);
        }
        return {};
    }

    // Members are built in this order; the log, built last, is destroyed first and restores the
    // report writer before the device goes.
    vxtest::ScopedTimeZone zone{"UTC"};
    vxtest::SimUlvexLibrary sim;
    vxtest::MonitorDrive drive{Product(1)};
    UlvexDevice device;
    ReportLog log;
};
} // namespace

TEST_F(ClockFallbackTest, ACommandRefusedForLackOfPrivilegeGoesToTheHelperWithTheDisksNode)
{
    for (const int refusal : {EPERM, EACCES})
    {
        // The simulated library fails the SCSI command with this errno.
        sim.RefuseScsi(refusal);
        std::vector<std::pair<std::string, std::string>> runs;
        // Records each launch and returns 0, which SetClockScsi takes as success.
        SetClockHelperRunner([&](const std::string &helper, const std::string &node) {
            runs.emplace_back(helper, node);
            return 0;
        });
        EXPECT_TRUE(device.SetClockScsi()) << refusal;
        ASSERT_EQ(runs.size(), 1u) << refusal;
        EXPECT_EQ(runs[0].first, ClockHelperPath());
        EXPECT_EQ(std::filesystem::path(runs[0].first).filename(), "vormatik-clock");
        EXPECT_EQ(runs[0].second, DiskNode());
        // The refused command leaves the library's command list empty, and a fallback that
        // succeeds raises no warning.
        EXPECT_TRUE(sim.ScsiCommands().empty());
        EXPECT_TRUE(ReportLog::Warnings().empty());
    }
    // The helper lies beside the program.
    char self[4096] = {};
    // readlink does not end the text with a null, so the buffer starts zeroed and one byte is kept
    // free.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(std::filesystem::path(ClockHelperPath()).parent_path(),
              std::filesystem::path(self).parent_path());
}

TEST_F(ClockFallbackTest, AnyOtherFailureIsTheDevicesAndNeedsNoHelper)
{
    sim.RefuseScsi(EIO);
    int runs = 0;
    // Comma operator: counts the call, then returns 0.
    SetClockHelperRunner([&](const std::string &, const std::string &) { return ++runs, 0; });
    // EIO goes straight to a single CommandFailed clock warning carrying the errno and the disk
    // node, without any launch.
    EXPECT_FALSE(device.SetClockScsi());
    EXPECT_EQ(runs, 0);
    const auto warnings = ReportLog::Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].area, vxsys::DeviceArea::Clock);
    EXPECT_EQ(warnings[0].cause, vxsys::DeviceCause::CommandFailed);
    EXPECT_EQ(warnings[0].code, EIO);
    EXPECT_EQ(warnings[0].subject, DiskNode());
}

TEST_F(ClockFallbackTest, AHelperThatIsMissingOrRefusesIsReportedWithTheReason)
{
    sim.RefuseScsi(EPERM);
    // Beside the test program there is no helper.
    ASSERT_NE(::access(ClockHelperPath().c_str(), F_OK), 0);
    EXPECT_FALSE(device.SetClockScsi());
    auto warnings = ReportLog::Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].area, vxsys::DeviceArea::Clock);
    EXPECT_EQ(warnings[0].cause, vxsys::DeviceCause::ClockRefused);
    EXPECT_EQ(warnings[0].subject, DiskNode());
    EXPECT_NE(warnings[0].detail.find("not installed"), std::string::npos) << warnings[0].detail;
    EXPECT_NE(warnings[0].detail.find(ClockHelperPath()), std::string::npos) << warnings[0].detail;

    // Each refusal of the helper is told apart.
    const std::vector<std::pair<HelperStatus, std::string>> refusals = {
        {HelperStatus::NotMonitor, "supported monitor"},
        {HelperStatus::NoPrivilege, "cap_sys_rawio=ep"},
        {HelperStatus::NotSent, "did not take the clock command"},
    };
    for (const auto &[status, words] : refusals)
    {
        // Cleared each round, so exactly the one warning from this call is counted.
        ReportLog::Reports().clear();
        SetClockHelperRunner(
            [status = status](const std::string &, const std::string &) { return static_cast<int>(status); });
        EXPECT_FALSE(device.SetClockScsi());
        warnings = ReportLog::Warnings();
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].cause, vxsys::DeviceCause::ClockRefused);
        EXPECT_NE(warnings[0].detail.find(words), std::string::npos) << warnings[0].detail;
    }
}

TEST(MtpClockReportTest, AClockOperationTheMonitorRefusesIsReportedUntilTheClockIsSet)
{
    vxtest::ScopedTimeZone zone("UTC");
    vxsys::SetCurrentTimeSource([] { return kNewYearsEve; });
    vxtest::FakeUlvexLibrary lib;
    UlvexDevice device{lib.Path()};
    auto &state = lib.State();
    // The fake library reports an MTP interface at version "1.0"; with entry 3's ids, DetectType
    // then gives Mtp.
    state.mtpFound = true;
    std::strcpy(state.mtpVersion, "1.0");
    const SupportedDeviceEntry &entry = kSupportedDevices[3];
    device.SetIds(entry.szVendorId, entry.szProductId);
    device.DetectType();
    ASSERT_EQ(device.GetDeviceType(), DeviceType::Mtp);
    // Built after detection, so only reports from the clock calls below are counted.
    ReportLog log;

    // Each of the two operation codes is set in turn as the first refused entry.
    for (const std::uint16_t refused : {std::uint16_t{0x9D04}, std::uint16_t{0x9D03}})
    {
        ReportLog::Reports().clear();
        state.refusedMtpOps[0] = refused;
        // && stops at the first failure, so whichever call the refusal hits, exactly one
        // CommandFailed clock warning naming the product id must result.
        EXPECT_FALSE(device.ReadMtpInfo() && device.SetClockMtp()) << refused;
        const auto warnings = ReportLog::Warnings();
        ASSERT_EQ(warnings.size(), 1u) << refused;
        EXPECT_EQ(warnings[0].area, vxsys::DeviceArea::Clock);
        EXPECT_EQ(warnings[0].cause, vxsys::DeviceCause::CommandFailed);
        EXPECT_NE(warnings[0].subject.find(entry.szProductId), std::string::npos) << warnings[0].subject;
    }
    ReportLog::Reports().clear();
    // With no refused operation, both calls succeed and no warning is raised.
    state.refusedMtpOps[0] = 0;
    EXPECT_TRUE(device.ReadMtpInfo() && device.SetClockMtp());
    EXPECT_TRUE(ReportLog::Warnings().empty());
    // Clears the fixed clock for later tests.
    vxsys::SetCurrentTimeSource({});
}
