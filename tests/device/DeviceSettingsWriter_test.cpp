/*
 * Tests WriteDeviceSettings over three transports: a simulated HID monitor, a drive with a monitor
 * folder, and a simulated MTP monitor. A shared fixture fills a DeviceSettingsWriteContext with a
 * new owner, profile and settings, and each transport fixture points the context at its monitor,
 * seeded with an old file from MonitorFile. Each test then calls Write and checks the stored
 * bytes. The names and personal bytes must be patched, and so must the extended settings at
 * 208..219. Byte 206 must be kept, and byte 207 kept or zeroed for a fresh header. ImageSum must
 * come to zero. A failure, or another monitor's identity, must leave the monitor's file untouched,
 * and the identity case must also set wrongMonitor.
 */
#include "device/DeviceSettingsWriter.h"

#include "platform/sys/Files.h"
#include "tests/device/WorkoutImportTestSupport.h"
#include "tests/support/sim_hid/SimHidMonitor.h"

#include <array>
#include <cstdio>

using namespace importtest;
using vxtest::SimHidMonitor;
using vxtest::WorkoutFileBuilder;

namespace
{
// Command bytes the simulated HID monitor logs for the image read and the header write; CommandsOf
// filters the log by them, and the observer in AnotherMonitorIsNotWritten looks for the read one
// at report byte 5.
constexpr std::uint8_t kReadRecords = 0x6E;
constexpr std::uint8_t kWriteRecords = 0x1C;

// Formats an ID as four lowercase hex digits, the form the simulated monitor's options and the
// session both take; 0x5D03 gives "5d03". The five-char buffer holds the four digits plus the
// terminator.
std::string Hex(std::uint16_t value)
{
    char text[5];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// The monitor's file: its own settings and owner, a reserved byte, two records and some trailing bytes.
Bytes MonitorFile(bool extended)
{
    WorkoutFileBuilder builder(extended);
    // The old owner's values sit at the offsets ExpectPatchedHeader checks, so a pass proves they
    // were overwritten; byte 206 is set to 3 so the tests can see it kept.
    builder.FirstName(u"Old").LastName(u"Owner").Profile(20, 0, 150, 50).HeaderByte(206, 3);
    if (extended)
    {
        // Old settings at 208..219: they differ from the expected ones except at 208, 211, 218 and
        // 219, and 0x2F at 217 has bit 4 clear.
        const std::uint8_t settings[] = {1, 80, 15, 2, 2, 9, 4, 0xAA, 0xBB, 0x2F, 2, 2};
        for (std::size_t i = 0; i < sizeof settings; ++i)
            builder.HeaderByte(208 + i, settings[i]);
    }
    // With two records here, a patched header that keeps its records must still hold 2 at byte
    // 207.
    builder.AddRecord(Workout(2012, 5, 1, 7, 15, 30, 100)).AddRecord(Workout(2012, 6, 1, 8, 0, 0, 200));
    // Seven trailing bytes follow the records, so the tests can check that everything past the
    // header comes back byte for byte.
    return builder.Trailing(7, 0x5A).Build();
}

class SettingsWriteFixture : public ::testing::Test
{
  protected:
    // The temporary directory is the data folder where an MTP write may place its local copy,
    // FR.TMP.
    SettingsWriteFixture() : m_dir(vxtest::MakeTempDir("settings"))
    {
        // These owner values are the ones ExpectPatchedHeader expects: 34 at 201, 1 at 202, 172 as
        // a two-byte value at 203..204, and 64 at 205.
        context.owner = WorkoutProfile{u"Anna", u"Berg", 34, 1, 172, 64};
        context.dataFolder = vxsys::Utf8ToUtf16(m_dir);
        // An inch user: bit 4 of byte 217 must stay clear, and profile.metric is expected to come
        // back as 0.
        context.metricUnits = false;
        context.profile = UserProfileSettings{1, 1, 1, 2, 76, 101};
        context.settings = DeviceSettings{1, 0, 1, 0, 2, 3, 0x11, 0x22};
        context.monitor.firmware = FirmwareVersion{2, 3, 4};
    }
    // Restores the default file system calls, so failures injected by one test never reach the
    // next.
    ~SettingsWriteFixture() override { SetWorkoutFileSystemCalls({}); }

    // With fresh set, the write builds a new header that counts no records instead of patching the
    // monitor's own header.
    bool Write(bool fresh = false) { return WriteDeviceSettings(context, fresh); }
    std::string LocalCopy() const { return m_dir + "/FR.TMP"; }

    // What the write should have made of a header: the owner and the context's settings.
    void ExpectPatchedHeader(const Bytes &image, bool extended) const
    {
        // Guards the indexing below: 220 bytes for an extended header, 208 for a plain one.
        ASSERT_GE(image.size(), extended ? 220u : 208u);
        EXPECT_EQ(HeaderName(image, 1), u"Anna");
        EXPECT_EQ(HeaderName(image, 101), u"Berg");
        EXPECT_EQ(image[201], 34);
        EXPECT_EQ(image[202], 1);
        // Little-endian: 172 fits the low byte at 203, so byte 204 must be 0.
        EXPECT_EQ(image[203] | (image[204] << 8), 172);
        EXPECT_EQ(image[205], 64);
        if (!extended)
            return;
        // Byte 217 is 0x25 here; a metric user gets 0x25 | 0x10 = 0x35, as
        // AFreshHeaderIsNotReadAndCountsNoRecords checks.
        const std::uint8_t settings[] = {1, 76, 25, 2, 3, 4, 3, 0x11, 0x22, 0x25, 2, 2};
        EXPECT_EQ(Bytes(image.begin() + 208, image.begin() + 220), Bytes(settings, settings + 12))
            << "bit 4 (units) clear for an inch user, whatever the profile record said";
    }

    std::string m_dir;
    DeviceSettingsWriteContext context;
};

// ---- HID ----

class HidSettingsWrite : public SettingsWriteFixture
{
  protected:
    static SimHidMonitor::Options Options()
    {
        SimHidMonitor::Options options;
        // The simulated monitor answers under the same vendor and product IDs the session is given
        // below, so the write reaches it.
        options.vendorId = Hex(kVendor);
        options.productId = Hex(0x5D03);
        return options;
    }

    HidSettingsWrite() : monitor(Options())
    {
        session.SetIds(Hex(kVendor).c_str(), Hex(0x5D03).c_str());
        context.monitor.deviceType = DeviceType::Hid;
        context.monitor.hidSession = &session;
        context.monitor.ownerIdentity = kSimHidIdentity;
        context.monitor.extendedHeader = true;
        image = MonitorFile(true);
        // The monitor answers the read command with this 880-byte image, zero-padded past the
        // built file.
        image.resize(880, 0);
        monitor.SetReadData(kReadRecords, image);
    }

    std::vector<SimHidMonitor::Command> CommandsOf(std::uint8_t command)
    {
        // Waits until every handle is closed, so the command log is complete before it is
        // filtered.
        EXPECT_TRUE(monitor.WaitUntilAllClosed());
        std::vector<SimHidMonitor::Command> found;
        for (const SimHidMonitor::Command &c : monitor.Commands())
            if (c.command == command)
                found.push_back(c);
        return found;
    }

    static Bytes Block(const SimHidMonitor::Command &write)
    {
        // The first 220 bytes of the sent payload, or all of it if shorter; ExpectPatchedHeader's
        // size assertion then fails on a short block.
        return Bytes(write.received.begin(),
                     write.received.begin() + std::min<std::size_t>(220, write.received.size()));
    }

    SimHidMonitor monitor;
    DeviceCommandSession session;
    Bytes image;
};

TEST_F(HidSettingsWrite, ReadsTheImageAndSendsBackItsHeaderWithANewCheckByte)
{
    ASSERT_TRUE(Write());
    EXPECT_EQ(context.profile.metric, 0u) << "the units flag is copied into the profile record";

    EXPECT_EQ(CommandsOf(kReadRecords).size(), 1u);
    const auto writes = CommandsOf(kWriteRecords);
    ASSERT_EQ(writes.size(), 1u);
    // Only the 220-byte extended header goes back, not the whole 880-byte image that was read.
    EXPECT_EQ(writes[0].length, 220);
    const Bytes block = Block(writes[0]);
    ExpectPatchedHeader(block, true);
    EXPECT_EQ(block[206], 3) << "the reserved byte is kept";
    EXPECT_EQ(block[207], 2) << "the records still count";
    // The recomputed check byte is expected to bring the sum of the patched block to zero.
    EXPECT_EQ(vxtest::ImageSum(block), 0);
}

TEST_F(HidSettingsWrite, AFreshHeaderIsNotReadAndCountsNoRecords)
{
    context.metricUnits = true;
    // A fresh write with metric units: no read, records counted as 0, and bit 4 of byte 217 set.
    ASSERT_TRUE(Write(true));
    EXPECT_EQ(context.profile.metric, 1u);

    EXPECT_TRUE(CommandsOf(kReadRecords).empty());
    const auto writes = CommandsOf(kWriteRecords);
    ASSERT_EQ(writes.size(), 1u);
    const Bytes block = Block(writes[0]);
    EXPECT_EQ(HeaderName(block, 1), u"Anna");
    EXPECT_EQ(block[206], 0);
    EXPECT_EQ(block[207], 0);
    EXPECT_EQ(block[217], 0x35) << "bit 4 set for a metric user";
    EXPECT_EQ(vxtest::ImageSum(block), 0);
}

TEST_F(HidSettingsWrite, AFailedReadOrWriteIsAFailure)
{
    // A final status of 2 fails the read; the write must then stop before sending anything.
    monitor.QueueFinalStatus(2); // the read
    EXPECT_FALSE(Write());
    EXPECT_TRUE(CommandsOf(kWriteRecords).empty()) << "nothing is sent without the monitor's header";

    // Clears the command log, then lets the read pass and fails the write instead.
    monitor.ClearRecords();
    monitor.QueueFinalStatus(0); // the read
    monitor.QueueFinalStatus(2); // the write
    EXPECT_FALSE(Write());

    // With no session, even a fresh write, which skips the read, must fail.
    context.monitor.hidSession = nullptr;
    EXPECT_FALSE(Write(true));
}

// Another monitor answers under the same IDs (its own identity in its device information), at the start
// or once its block has been read: nothing is written to it, and the write says it was another's.
TEST_F(HidSettingsWrite, AnotherMonitorIsNotWritten)
{
    // Sixteen bytes of 0xB0 serve as the other monitor's identity.
    std::array<std::uint8_t, 16> bob{};
    bob.fill(0xB0);
    for (const bool fresh : {false, true})
        for (const bool afterRead : {false, true})
        {
            if (fresh && afterRead)
                continue; // a fresh header reads nothing
            SCOPED_TRACE(std::string(fresh ? "fresh" : "kept records") +
                         (afterRead ? ", after the read" : ""));
            // Each pass starts from the default device information, the same one under which the
            // closing Write succeeds.
            monitor.SetReadData(0x05, SimHidMonitor::DeviceInfoBlock(0, 2, 3, 4, 0, {}));
            monitor.SetObserver([&](const std::vector<std::uint8_t> &report) {
                // Watches outgoing reports; once a report carrying the read command passes, the
                // device information switches to the other identity, so only a check made after
                // the read can catch it.
                if (afterRead && report.size() > 5 && report[1] == 0xAB && report[5] == kReadRecords)
                    monitor.SetReadData(0x05, SimHidMonitor::DeviceInfoBlock(0, 2, 3, 4, 0, bob));
            });
            if (!afterRead)
                monitor.SetReadData(0x05, SimHidMonitor::DeviceInfoBlock(0, 2, 3, 4, 0, bob));
            monitor.ClearRecords();
            context.wrongMonitor = false;
            EXPECT_FALSE(Write(fresh));
            EXPECT_TRUE(context.wrongMonitor);
            EXPECT_TRUE(CommandsOf(kWriteRecords).empty());
            // The read count shows where the write stopped: one read when the identity changed
            // afterwards, none when it was wrong from the start.
            EXPECT_EQ(CommandsOf(kReadRecords).size(), afterRead ? 1u : 0u);
            monitor.SetObserver({});
        }
    // The user's own monitor is written as ever, and the flag stays clear.
    monitor.SetReadData(0x05, SimHidMonitor::DeviceInfoBlock(0, 2, 3, 4, 0, {}));
    context.wrongMonitor = false;
    EXPECT_TRUE(Write());
    EXPECT_FALSE(context.wrongMonitor);
}

// ---- mass storage ----

class DriveSettingsWrite : public SettingsWriteFixture
{
  protected:
    DriveSettingsWrite()
    {
        context.monitor.deviceType = DeviceType::MassStorage;
        context.monitor.ownerIdentity = MonitorDrive::kIdentity;
    }

    void SetUp() override
    {
        // Done in SetUp rather than the constructor, so a failed assertion stops the test before
        // it runs with no drive letter.
        ASSERT_NE(drive.Letter(), 0);
        context.monitor.driveLetter = drive.Letter();
    }

    MonitorDrive drive;
};

// The file is found where the monitor keeps it, and keeps its length, records and record count: only the
// header and the check byte change.
TEST_F(DriveSettingsWrite, RewritesTheHeaderWhereverTheFileLies)
{
    // The file is tried both at the drive root and in the workout folder.
    for (const char *where : {"FR.DAT", "workout/FR.DAT"})
    {
        SCOPED_TRACE(where);
        for (bool extended : {false, true})
        {
            context.monitor.extendedHeader = extended;
            const Bytes file = MonitorFile(extended);
            WriteFile(drive.Path(where), file);
            ASSERT_TRUE(Write());
            const Bytes now = ReadFile(drive.Path(where));
            ASSERT_EQ(now.size(), file.size());
            ExpectPatchedHeader(now, extended);
            EXPECT_EQ(now[206], 3);
            EXPECT_EQ(now[207], 2);
            // Past the header, whose length depends on the extended flag, the file must match the
            // original exactly.
            const std::size_t h = extended ? 220 : 208;
            EXPECT_EQ(Bytes(now.begin() + h, now.end()), Bytes(file.begin() + h, file.end()));
            EXPECT_EQ(vxtest::ImageSum(now), 0) << "the check byte covers the whole file";
        }
        // Removed so that only one copy of the file exists for the next location.
        fs::remove(drive.Path(where));
    }
}

TEST_F(DriveSettingsWrite, AFreshHeaderKeepsTheFileButCountsNoRecords)
{
    context.monitor.extendedHeader = true;
    WriteFile(drive.Path("FR.DAT"), MonitorFile(true));
    ASSERT_TRUE(Write(true));
    const Bytes now = ReadFile(drive.Path("FR.DAT"));
    // The fresh header replaces only the header: the length stays the same while byte 207 drops to
    // 0.
    EXPECT_EQ(now.size(), MonitorFile(true).size());
    EXPECT_EQ(now[207], 0);
    EXPECT_EQ(vxtest::ImageSum(now), 0);
}

TEST_F(DriveSettingsWrite, AMissingFileIsCreatedInTheWorkoutFolderOnly)
{
    context.monitor.extendedHeader = true;
    // Neither the root nor the workout folder has a file and there is no workout folder, so the
    // write fails and creates nothing.
    EXPECT_FALSE(Write()) << "without a workout folder there is nowhere to put it";
    EXPECT_FALSE(fs::exists(drive.Path("FR.DAT")));
    EXPECT_FALSE(fs::exists(drive.Path("workout")));

    fs::create_directories(drive.Path("workout"));
    ASSERT_TRUE(Write());
    const Bytes made = ReadFile(drive.Path("workout/FR.DAT"));
    // A created file holds only the 220-byte extended header, with no records.
    ASSERT_EQ(made.size(), 220u);
    ExpectPatchedHeader(made, true);
    EXPECT_EQ(made[207], 0);
    EXPECT_EQ(vxtest::ImageSum(made), 0);
    EXPECT_FALSE(fs::exists(drive.Path("FR.DAT")));
}

TEST_F(DriveSettingsWrite, AFileShorterThanItsHeaderIsLeftAlone)
{
    for (bool extended : {false, true})
    {
        context.monitor.extendedHeader = extended;
        // One byte shorter than the header, 219 or 207 bytes, so it must neither be patched nor be
        // replaced.
        const Bytes file(extended ? 219 : 207, 0x41);
        WriteFile(drive.Path("FR.DAT"), file);
        EXPECT_FALSE(Write());
        EXPECT_EQ(ReadFile(drive.Path("FR.DAT")), file);
    }
}

// The drive takes part of a write, or refuses the flush, or gives a short read: a failure every time.
TEST_F(DriveSettingsWrite, AnyFailedStepOfTheDriveIsAFailure)
{
    context.monitor.extendedHeader = true;
    // Each case replaces one of the four file system hooks; the empty entries keep the defaults.
    const struct
    {
        const char *what;
        WorkoutFileSystemCalls calls;
    } cases[] = {
        {"short read",
         {[](int fd, void *data, std::size_t length, std::int64_t offset) -> std::int64_t {
              // Reads half of the requested length at offset 0 and returns 0 at any later offset.
              return offset > 0 ? 0 : vxsys::ReadFileAt(fd, data, length / 2, offset);
          },
          {},
          {},
          {}}},
        {"drive full half-way",
         {{},
          [](int fd, const void *data, std::size_t length, std::int64_t offset) -> std::int64_t {
              // Writes half of the requested length at offset 0 and returns 0 at any later offset,
              // as a drive filling up would.
              return offset > 0 ? 0 : vxsys::WriteFileAt(fd, data, length / 2, offset);
          },
          {},
          {}}},
        {"failed write",
         {{}, [](int, const void *, std::size_t, std::int64_t) -> std::int64_t { return -1; }, {}, {}}},
        {"failed flush", {{}, {}, [](int) { return -1; }, {}}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteFile(drive.Path("FR.DAT"), MonitorFile(true));
        // Installed only around this case's Write and reset afterwards, so the next case starts
        // from the defaults.
        SetWorkoutFileSystemCalls(c.calls);
        EXPECT_FALSE(Write());
        SetWorkoutFileSystemCalls({});
    }
}

// The disk behind the letter is another monitor's: its file is neither rewritten nor created.
TEST_F(DriveSettingsWrite, AnotherMonitorsDriveIsNotWritten)
{
    for (const bool fresh : {false, true})
        for (const char *where : {"FR.DAT", ""})
        {
            SCOPED_TRACE(std::string(fresh ? "fresh" : "kept records") +
                         (*where ? ", with its file" : ", no file"));
            // Each pass starts with no root file and a workout folder present, so a wrongly
            // created file would show up at workout/FR.DAT.
            fs::remove(drive.Path("FR.DAT"));
            fs::create_directories(drive.Path("workout"));
            const Bytes file = MonitorFile(false);
            if (*where)
                WriteFile(drive.Path(where), file);
            // Any identity other than the drive's kIdentity marks the drive as another monitor's.
            context.monitor.ownerIdentity = "SOMEONE-ELSE";
            context.wrongMonitor = false;
            EXPECT_FALSE(Write(fresh));
            EXPECT_TRUE(context.wrongMonitor);
            if (*where)
            {
                EXPECT_EQ(ReadFile(drive.Path(where)), file);
            }
            EXPECT_FALSE(fs::exists(drive.Path("workout/FR.DAT")));
        }
    context.monitor.ownerIdentity = MonitorDrive::kIdentity;
    context.wrongMonitor = false;
    EXPECT_TRUE(Write());
    EXPECT_FALSE(context.wrongMonitor);
}

TEST_F(DriveSettingsWrite, ADriveWithoutALetterIsAFailure)
{
    // A drive letter of 0 must fail before any file is looked for.
    context.monitor.driveLetter = 0;
    EXPECT_FALSE(Write());
}

// ---- MTP ----

class MtpSettingsWrite : public SettingsWriteFixture
{
  protected:
    MtpSettingsWrite()
    {
        context.monitor.deviceType = DeviceType::Mtp;
        context.monitor.extendedHeader = true;
        // The IDs under which the write looks for the simulated MTP monitor.
        context.monitor.usbIds.SetFromHex(Hex(kVendor).c_str(), Hex(MtpMonitor::kProduct).c_str());
        context.monitor.ownerIdentity = MtpMonitor::kIdentity;
        file = MonitorFile(true);
    }

    bool FileHidden() const
    {
        // Looks up FR.DAT in the storage's workout folder; a missing file, or a handle that cannot
        // be resolved, counts as not hidden.
        const std::uint32_t handle = monitor.sim.FindChild(MtpMonitor::kStorage, monitor.workout, u"FR.DAT");
        const vxsim::SimObject *object = handle ? monitor.sim.Find(handle) : nullptr;
        return object && object->hidden;
    }

    MtpMonitor monitor;
    Bytes file;
};

TEST_F(MtpSettingsWrite, RewritesTheHeaderAndKeepsTheRecords)
{
    monitor.PutFile(file);
    ASSERT_TRUE(Write());
    const Bytes now = monitor.File();
    ASSERT_EQ(now.size(), file.size());
    ExpectPatchedHeader(now, true);
    EXPECT_EQ(now[206], 3);
    EXPECT_EQ(now[207], 2);
    EXPECT_EQ(Bytes(now.begin() + 220, now.end()), Bytes(file.begin() + 220, file.end()));
    EXPECT_EQ(vxtest::ImageSum(now), 0);
    // After the upload the file is hidden on the monitor, and the local copy has been removed.
    EXPECT_TRUE(FileHidden());
    EXPECT_FALSE(fs::exists(LocalCopy()));
}

TEST_F(MtpSettingsWrite, AMissingFileInTheWorkoutFolderIsCreated)
{
    ASSERT_TRUE(Write());
    const Bytes made = monitor.File();
    ASSERT_EQ(made.size(), 220u);
    ExpectPatchedHeader(made, true);
    EXPECT_EQ(made[207], 0);
    EXPECT_EQ(vxtest::ImageSum(made), 0);
    EXPECT_TRUE(FileHidden());
    EXPECT_FALSE(fs::exists(LocalCopy()));
}

// A file that could not be downloaded is not a missing one: a fresh header over it would wipe the
// monitor's records.
TEST_F(MtpSettingsWrite, ADownloadErrorWritesNothing)
{
    monitor.PutFile(file);
    // The download of the monitor's file fails with a general error, which must not be taken as a
    // missing file.
    monitor.sim.ScriptResponse(vxmtp::kOpGetObject, vxmtp::kRespGeneralError);
    EXPECT_FALSE(Write());
    EXPECT_EQ(monitor.File(), file);
    EXPECT_FALSE(fs::exists(LocalCopy()));
}

TEST_F(MtpSettingsWrite, AFailedUploadIsAFailureAndKeepsTheMonitorsFile)
{
    monitor.PutFile(file);
    // The upload fails, so the monitor must keep its old file.
    monitor.sim.InjectFailedSend(vxmtp::kOpSendObject);
    EXPECT_FALSE(Write());
    EXPECT_EQ(monitor.File(), file);
    EXPECT_FALSE(fs::exists(LocalCopy()));
}

TEST_F(MtpSettingsWrite, AFileShorterThanItsHeaderOrAGoneMonitorIsAFailure)
{
    const Bytes shortFile(100, 0x41);
    monitor.PutFile(shortFile);
    EXPECT_FALSE(Write());
    EXPECT_EQ(monitor.File(), shortFile);
    EXPECT_FALSE(fs::exists(LocalCopy()));

    // With the monitor unplugged the write fails and leaves no local copy behind.
    monitor.sim.SetUnplugged(true);
    EXPECT_FALSE(Write());
    EXPECT_FALSE(fs::exists(LocalCopy()));
}

// The MTP device found under the IDs reports another serial: nothing of it is read, nothing written.
TEST_F(MtpSettingsWrite, AnotherMonitorIsNotWritten)
{
    monitor.PutFile(file);
    for (const bool fresh : {false, true})
    {
        SCOPED_TRACE(fresh ? "fresh" : "kept records");
        // Another serial than the simulated monitor's, so the write must touch nothing, whether or
        // not it is fresh.
        context.monitor.ownerIdentity = "SER4";
        context.wrongMonitor = false;
        EXPECT_FALSE(Write(fresh));
        EXPECT_TRUE(context.wrongMonitor);
        EXPECT_EQ(monitor.File(), file);
        EXPECT_FALSE(fs::exists(LocalCopy()));
    }
    context.monitor.ownerIdentity = MtpMonitor::kIdentity;
    context.wrongMonitor = false;
    EXPECT_TRUE(Write());
    EXPECT_FALSE(context.wrongMonitor);
}

// An old local copy left by anything else is never sent to the monitor.
TEST_F(MtpSettingsWrite, AStaleLocalCopyIsNeverUsed)
{
    // A 300-byte stale file already sits at the local copy path; the download then fails, so
    // nothing may be uploaded, and the stale copy is expected to be gone afterwards.
    WriteFile(LocalCopy(), Bytes(300, 0x77));
    monitor.PutFile(file);
    monitor.sim.ScriptResponse(vxmtp::kOpGetObject, vxmtp::kRespGeneralError);
    EXPECT_FALSE(Write());
    EXPECT_EQ(monitor.File(), file);
    EXPECT_FALSE(fs::exists(LocalCopy()));
}
} // namespace
