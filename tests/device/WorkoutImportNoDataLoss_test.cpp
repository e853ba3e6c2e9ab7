// What the store and the monitor hold after the import failed at each point, on each of the three
// transports. Every test here is one row of the no-data-loss table in docs/architecture.md.

#include "tests/device/WorkoutImportTestSupport.h"

#include "device/DeviceCommandSession.h"
#include "platform/mtp/PtpCodec.h"
#include "platform/sys/Files.h"
#include "tests/support/sim_hid/SimHidMonitor.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

using namespace importtest;
using vxtest::WorkoutFileBuilder;
using vxtest::WorkoutRecordSpec;

namespace
{
constexpr std::uint8_t kHidReadRecords = 0x6E;
constexpr std::uint8_t kHidWriteRecords = 0x1C;

// One monitor behind one transport, with the faults the table needs.
class Transport
{
  public:
    virtual ~Transport() = default;
    virtual void Configure(WorkoutImportContext &context) = 0;
    // The monitor's file holding the records, as this kind of monitor keeps it.
    virtual Bytes FileWith(const std::vector<WorkoutRecordSpec> &records) const = 0;
    virtual void Put(const Bytes &file) = 0;
    // What the monitor holds now (empty: no file).
    virtual Bytes Held() const = 0;
    // The monitor goes away once its file has been read, and comes back.
    virtual void VanishAfterRead() = 0;
    virtual void ComeBack() = 0;
    // The emptied file does not go through; putting the original back does.
    virtual void RefuseWriteBack() = 0;
    // Neither the emptied file nor the original goes through.
    virtual void RefuseWriteBackAndRestore() = 0;
    // The write-back fails and the monitor still holds its file as it was read (for HID: it answers
    // busy from the write-back on, so neither block is taken).
    virtual void RefuseWriteBackKeepingTheFile() { RefuseWriteBackAndRestore(); }
    // Once the file has been read, the monitor reached under the same IDs is another one (the user's
    // swapped for someone else's), of the same model and with the same file; false when the transport
    // writes back through the very file it read, so no other monitor can be reached.
    virtual bool AnotherMonitorAfterRead() = 0;
};

class DriveTransport : public Transport
{
  public:
    void Configure(WorkoutImportContext &context) override
    {
        context.monitor.deviceType = DeviceType::MassStorage;
        context.monitor.driveLetter = m_drive.Letter();
        context.monitor.ownerIdentity = MonitorDrive::kIdentity;
    }
    Bytes FileWith(const std::vector<WorkoutRecordSpec> &records) const override
    {
        WorkoutFileBuilder builder;
        builder.FirstName(u"Old").HeaderByte(206, 0x5A);
        for (const WorkoutRecordSpec &r : records)
            builder.AddRecord(r);
        return builder.Trailing(3, 0xEE).Build();
    }
    void Put(const Bytes &file) override { WriteFile(m_drive.Path("FR.DAT"), file); }
    Bytes Held() const override { return ReadFile(m_drive.Path("FR.DAT")); }
    // Pulled out as the write-back starts: every call on the drive fails from then on.
    void VanishAfterRead() override
    {
        auto gone = std::make_shared<bool>(false);
        SetWorkoutFileSystemCalls(
            {[gone](int fd, void *data, std::size_t length, std::int64_t offset) -> std::int64_t {
                 if (*gone)
                     return Fail(ENODEV);
                 return ::pread(fd, data, length, offset);
             },
             [gone](int, const void *, std::size_t, std::int64_t) -> std::int64_t {
                 *gone = true;
                 return Fail(ENODEV);
             },
             [gone](int fd) { return *gone ? static_cast<int>(Fail(ENODEV)) : ::fsync(fd); },
             [gone](int fd) { return *gone ? static_cast<int>(Fail(ENODEV)) : vxsys::DropCachedPages(fd); }});
    }
    void ComeBack() override { SetWorkoutFileSystemCalls({}); }
    // The write-back's first part reaches the drive, then the drive is full; the original goes back.
    void RefuseWriteBack() override
    {
        auto writes = std::make_shared<int>(0);
        SetWorkoutFileSystemCalls(
            {{},
             [writes](int fd, const void *data, std::size_t length, std::int64_t offset) -> std::int64_t {
                 ++*writes;
                 if (*writes == 1)
                     return ::pwrite(fd, data, std::min<std::size_t>(length, 100), offset);
                 if (*writes == 2)
                     return Fail(ENOSPC);
                 return ::pwrite(fd, data, length, offset);
             },
             {},
             {}});
    }
    // Every flush fails: nothing written can be known to be on the drive, the original included.
    void RefuseWriteBackAndRestore() override
    {
        SetWorkoutFileSystemCalls({{}, {}, [](int) { return static_cast<int>(Fail(EIO)); }, {}});
    }
    // Once the file has been read, the disk behind the letter reports Bob's monitor.
    bool AnotherMonitorAfterRead() override
    {
        SetWorkoutFileSystemCalls({[this](int fd, void *data, std::size_t length, std::int64_t offset) {
                                       m_drive.ReportSerial("BOB7");
                                       return static_cast<std::int64_t>(::pread(fd, data, length, offset));
                                   },
                                   {},
                                   {},
                                   {}});
        return false;
    }

  private:
    static std::int64_t Fail(int error)
    {
        errno = error;
        return -1;
    }

    MonitorDrive m_drive;
};

class MtpTransport : public Transport
{
  public:
    void Configure(WorkoutImportContext &context) override
    {
        context.monitor.deviceType = DeviceType::Mtp;
        context.monitor.usbIds.SetFromHex("3A7E", "5D01");
        context.monitor.ownerIdentity = MtpMonitor::kIdentity;
    }
    Bytes FileWith(const std::vector<WorkoutRecordSpec> &records) const override
    {
        WorkoutFileBuilder builder;
        builder.FirstName(u"Old");
        for (const WorkoutRecordSpec &r : records)
            builder.AddRecord(r);
        return builder.Build();
    }
    // The monitor's file is replaced, as the monitor does when it adds a record.
    void Put(const Bytes &file) override
    {
        if (const std::uint32_t old =
                m_monitor.sim.FindChild(MtpMonitor::kStorage, m_monitor.workout, u"FR.DAT"))
            m_monitor.sim.RemoveObject(old);
        m_monitor.PutFile(file);
    }
    Bytes Held() const override { return m_monitor.File(); }
    // The read is the import's first device lookup; the write-back's is the second.
    void VanishAfterRead() override { m_monitor.VanishAfterLookups(1); }
    void ComeBack() override { m_monitor.ComeBack(); }
    // The emptied file fails on the bus. The transfer sends a new file before it removes the old one,
    // so the monitor keeps its file; the import then puts the original back over it all the same.
    void RefuseWriteBack() override { m_monitor.sim.InjectFailedSend(vxmtp::kOpSendObject); }
    // ...and the import's own attempt fails as well: the monitor still holds its original, but it
    // was never read back as such.
    void RefuseWriteBackAndRestore() override
    {
        RefuseWriteBack();
        m_monitor.sim.InjectFailedSend(vxmtp::kOpSendObject);
    }
    // From the write-back's device lookup on, the monitor found reports Bob's serial, which the system
    // lists as well.
    bool AnotherMonitorAfterRead() override
    {
        m_monitor.ListAlso("BOB7");
        m_monitor.onLookup = [this](int lookup) {
            if (lookup == 2)
                m_monitor.sim.Info().serialNumber = u"BOB7";
        };
        return true;
    }

  private:
    MtpMonitor m_monitor;
};

std::string Hex(std::uint16_t value)
{
    char text[5];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

vxtest::SimHidMonitor::Options HidOptions()
{
    vxtest::SimHidMonitor::Options options;
    options.vendorId = Hex(kVendor);
    options.productId = "5d03";
    return options;
}

class HidTransport : public Transport
{
  public:
    HidTransport() : m_monitor(HidOptions()) { m_session.SetIds(Hex(kVendor).c_str(), "5d03"); }
    void Configure(WorkoutImportContext &context) override
    {
        context.monitor.deviceType = DeviceType::Hid;
        context.monitor.hidSession = &m_session;
        context.monitor.ownerIdentity = kSimHidIdentity;
        context.monitor.extendedHeader = true;
        context.monitor.firmware = FirmwareVersion{2, 2, 6};
    }
    Bytes FileWith(const std::vector<WorkoutRecordSpec> &records) const override
    {
        WorkoutFileBuilder builder(true);
        builder.FirstName(u"Old");
        const std::uint8_t settings[] = {1, 80, 15, 2, 2, 9, 4, 0xAA, 0xBB, 0x10, 2, 2};
        for (std::size_t i = 0; i < sizeof settings; ++i)
            builder.HeaderByte(208 + i, settings[i]);
        for (const WorkoutRecordSpec &r : records)
            builder.AddRecord(r);
        return builder.Trailing(880 - 220 - 33 * records.size()).Build();
    }
    void Put(const Bytes &file) override { m_monitor.SetReadData(kHidReadRecords, file); }
    Bytes Held() const override { return m_monitor.RecordImage(); }
    void VanishAfterRead() override { m_monitor.PullOutAfter(kHidReadRecords); }
    void ComeBack() override
    {
        m_monitor.SetModeStatus(0);
        m_monitor.SetPresent(true);
    }
    // Its device information, the record read and the device information asked before the write-back
    // are answered; from the write-back's own mode step on the monitor is busy.
    void RefuseWriteBackKeepingTheFile() override
    {
        for (int i = 0; i < 3; ++i)
            m_monitor.QueueModeStatus(0);
        m_monitor.SetModeStatus(1);
    }
    // The monitor takes the emptied block and then reports a failure; the original block goes back.
    void RefuseWriteBack() override
    {
        m_monitor.QueueFinalStatus(0); // the read
        m_monitor.QueueFinalStatus(2); // the emptied block, taken and refused
    }
    // The same, and the monitor is gone before its own header block can go back: it holds the emptied
    // block, and the stored runs are the only copy of its records.
    void RefuseWriteBackAndRestore() override
    {
        RefuseWriteBack();
        m_monitor.PullOutAfter(kHidWriteRecords);
    }
    // Once the record read has been asked for, the monitor answering gives Bob's identity.
    bool AnotherMonitorAfterRead() override
    {
        m_monitor.SetObserver([this](const std::vector<std::uint8_t> &report) {
            if (report.size() > 5 && report[1] == 0xAB && report[5] == kHidReadRecords)
            {
                std::array<std::uint8_t, 16> bob{};
                bob.fill(0xB0);
                m_monitor.SetReadData(0x05, vxtest::SimHidMonitor::DeviceInfoBlock(0, 2, 2, 6, 0, bob));
            }
        });
        return true;
    }

  private:
    vxtest::SimHidMonitor m_monitor;
    DeviceCommandSession m_session;
};

enum class Kind
{
    Mtp,
    Drive,
    Hid,
};

std::string KindText(Kind kind)
{
    switch (kind)
    {
    case Kind::Mtp:
        return "Mtp";
    case Kind::Drive:
        return "MassStorage";
    case Kind::Hid:
        return "Hid";
    }
    return "?";
}

std::string KindName(const ::testing::TestParamInfo<Kind> &info)
{
    return KindText(info.param);
}

void PrintTo(Kind kind, std::ostream *out)
{
    *out << KindText(kind);
}

std::unique_ptr<Transport> MakeTransport(Kind kind)
{
    switch (kind)
    {
    case Kind::Mtp:
        return std::make_unique<MtpTransport>();
    case Kind::Drive:
        return std::make_unique<DriveTransport>();
    case Kind::Hid:
        return std::make_unique<HidTransport>();
    }
    return nullptr;
}

class NoDataLoss : public ImportFixture, public ::testing::WithParamInterface<Kind>
{
  protected:
    NoDataLoss() : transport(MakeTransport(GetParam()))
    {
        transport->Configure(context);
        records = {Workout(2012, 5, 1, 7, 15, 30, 100), Workout(2012, 5, 3, 18, 0, 0, 200),
                   Workout(2012, 6, 14, 21, 45, 59, 300)};
        file = transport->FileWith(records);
        transport->Put(file);
    }
    ~NoDataLoss() override { SetWorkoutFileSystemCalls({}); }

    // The context as the transport gives it: the user's own monitor.
    void Configure() { transport->Configure(context); }

    void ExpectAllStored() { ExpectStored(records); }

    // The user's runs are exactly these, each once, in start order.
    void ExpectStored(const std::vector<WorkoutRecordSpec> &expected, const std::u16string &user = u"anna")
    {
        const std::vector<StoredRun> runs = StoredRuns(user);
        ASSERT_EQ(runs.size(), expected.size());
        for (std::size_t i = 0; i < runs.size(); ++i)
            ExpectRun(runs[i], expected[i]);
    }

    // Stores the records as runs of a user, committed, as an earlier import stored them.
    void StoreAsRuns(const std::u16string &user, const std::vector<WorkoutRecordSpec> &stored)
    {
        if (stored.empty())
            return;
        ASSERT_EQ(1, m_db.Login(user.c_str(), u"pw"));
        for (const WorkoutRecordSpec &r : stored)
        {
            RunRecord run{};
            run.date = DateParts{static_cast<std::uint8_t>(r.day), static_cast<std::uint8_t>(r.month),
                                 static_cast<std::uint16_t>(r.year)};
            run.time = TimeParts{static_cast<std::uint8_t>(r.hour), static_cast<std::uint8_t>(r.minute),
                                 static_cast<std::uint8_t>(r.second)};
            run.duration = r.duration;
            run.walkSteps = r.walkingSteps;
            run.runSteps = r.runningSteps;
            run.runDistance = r.runningDistance;
            run.walkDistance = r.walkingDistance;
            run.calories = r.calories;
            run.heartRateBefore = r.heartRateBefore;
            run.heartRateAfter = r.heartRateAfter;
            ASSERT_EQ(1, m_db.AddRun(&run));
        }
        ASSERT_EQ(1, m_db.Commit());
        ASSERT_EQ(1, m_db.Login(u"anna", u"pw"));
    }

    // The same records and two more that the monitor recorded since.
    std::vector<WorkoutRecordSpec> WithNewer() const
    {
        std::vector<WorkoutRecordSpec> more = records;
        more.push_back(Workout(2012, 6, 14, 22, 30, 0, 400));
        more.push_back(Workout(2012, 6, 15, 6, 0, 0, 500));
        return more;
    }

    // The emptied file: the new owner, a record count of 0, and an image that still sums to zero.
    static void ExpectEmptied(const Bytes &held)
    {
        ASSERT_GT(held.size(), 207u);
        EXPECT_EQ(held[207], 0);
        EXPECT_EQ(vxtest::ImageSum(held), 0);
        EXPECT_EQ(HeaderName(held, 1), u"Anna");
    }

    std::unique_ptr<Transport> transport;
    std::vector<WorkoutRecordSpec> records;
    Bytes file;
};

INSTANTIATE_TEST_SUITE_P(Transports, NoDataLoss, ::testing::Values(Kind::Mtp, Kind::Drive, Kind::Hid),
                         KindName);

// Row "import completes": every run stored, the monitor's file emptied.
TEST_P(NoDataLoss, ACompleteImportStoresEveryRunAndEmptiesTheMonitor)
{
    ASSERT_EQ(Import(), kImportDone);
    ExpectAllStored();
    ExpectEmptied(transport->Held());
    EXPECT_FALSE(m_db.InTransaction());
}

// Row "the latest stored run cannot be read": the store holds a run newer than every record on the
// monitor, and reading run times fails while the statement runs. Taken as "no runs", the records
// would pass as new, be stored a second time and be erased from the monitor.
TEST_P(NoDataLoss, AStoreReadFailureImportsNothingAndLeavesTheMonitor)
{
    RunRecord stored{};
    stored.date = DateParts{14, 6, 2012};
    stored.time = TimeParts{22, 0, 0};
    stored.calories = 77;
    ASSERT_EQ(1, m_db.AddRun(&stored));
    ASSERT_EQ(1, m_db.Commit());
    // Run times are read through a view whose every row overflows; runs are still written through it.
    ExecOnSecondConnection(u"Alter table RunInfo rename to RunInfoRows");
    ExecOnSecondConnection(
        u"Create view RunInfo as select RunID, RunDateTime + abs( -9223372036854775807 - 1 ) "
        u"as RunDateTime, RunDuration, RunStepWalk, RunStepRun, RunDistanceRun, "
        u"RunDistanceWalk, RunCalories, RunTemperature, RunHeartBeatBeforeRun, "
        u"RunHeartBeatAfterRun from RunInfoRows");
    ExecOnSecondConnection(
        u"Create trigger RunInfoWrite instead of insert on RunInfo begin insert into "
        u"RunInfoRows values ( new.RunID, new.RunDateTime, new.RunDuration, new.RunStepWalk, "
        u"new.RunStepRun, new.RunDistanceRun, new.RunDistanceWalk, new.RunCalories, "
        u"new.RunTemperature, new.RunHeartBeatBeforeRun, new.RunHeartBeatAfterRun ); end");

    EXPECT_EQ(Import(), kImportStoreFailed);
    EXPECT_EQ(transport->Held(), file);
    EXPECT_FALSE(m_db.InTransaction());

    ExecOnSecondConnection(u"Drop view RunInfo");
    ExecOnSecondConnection(u"Alter table RunInfoRows rename to RunInfo");
    const std::vector<StoredRun> runs = StoredRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].calories, 77);
}

// Row "a run cannot be stored": the second insert is refused; the first is rolled back with it.
TEST_P(NoDataLoss, AStoreWriteFailureImportsNothingAndLeavesTheMonitor)
{
    ExecOnSecondConnection(u"Create trigger refuse_second before insert on RunInfo when ( select count(*) "
                           u"from RunInfo ) >= 1 begin select raise(abort, 'store refused'); end");
    EXPECT_EQ(Import(), kImportStoreFailed);
    EXPECT_TRUE(StoredRuns().empty());
    EXPECT_EQ(transport->Held(), file);
    EXPECT_FALSE(m_db.InTransaction());

    // The next plug-in, with the store taking runs again.
    ExecOnSecondConnection(u"Drop trigger refuse_second");
    ASSERT_EQ(Import(), kImportDone);
    ExpectAllStored();
    ExpectEmptied(transport->Held());
}

// Row "COMMIT refused": another connection reads the file, so the engine cannot commit. The runs
// were never stored, so the monitor keeps them; once the lock is gone the same file imports.
TEST_P(NoDataLoss, ARefusedCommitImportsNothingAndLeavesTheMonitor)
{
    SQLiteDatabase reader;
    ASSERT_EQ(1, reader.Open(m_db.GetPath().c_str()));
    CellTable table;
    ASSERT_EQ(1, reader.Query(u"BEGIN", &table));
    ASSERT_EQ(1, reader.Query(u"Select count(*) from Run", &table));

    EXPECT_EQ(Import(), kImportStoreFailed);
    EXPECT_FALSE(m_db.InTransaction());
    EXPECT_EQ(transport->Held(), file);
    ASSERT_EQ(1, reader.Query(u"ROLLBACK", &table));
    EXPECT_TRUE(StoredRuns().empty());

    ASSERT_EQ(Import(), kImportDone);
    ExpectAllStored();
}

// Row "monitor gone between COMMIT and write-back": the runs are committed first, so they stay, and
// the monitor never saw a write. At the next plug-in the store is found to hold the same records: none
// is stored again, no date is asked for, and the monitor's file is emptied.
TEST_P(NoDataLoss, AMonitorGoneBeforeTheWriteBackKeepsTheRunsAndTheMonitorsFile)
{
    transport->VanishAfterRead();
    EXPECT_EQ(Import(), kImportWriteBackFailed);
    ExpectAllStored();
    EXPECT_EQ(transport->Held(), file);
    EXPECT_FALSE(m_db.InTransaction());

    transport->ComeBack();
    EXPECT_EQ(Import(), kImportDone);
    EXPECT_EQ(context.validation.recordCount, 0);
    ExpectAllStored();
    ExpectEmptied(transport->Held());
    EXPECT_FALSE(m_db.InTransaction());
}

// Row "next plug-in after a failed write-back, new workouts recorded since": the records stored before
// are recognised, the new ones behind them validated and stored, each run once.
TEST_P(NoDataLoss, TheNextPlugInAfterAFailedWriteBackStoresOnlyTheNewRecords)
{
    transport->VanishAfterRead();
    EXPECT_EQ(Import(), kImportWriteBackFailed);
    transport->ComeBack();
    const std::vector<WorkoutRecordSpec> more = WithNewer();
    transport->Put(transport->FileWith(more));

    EXPECT_EQ(Import(), kImportDone);
    EXPECT_EQ(context.validation.recordCount, 2);
    ExpectStored(more);
    ExpectEmptied(transport->Held());
    EXPECT_FALSE(m_db.InTransaction());
}

// Row "the program ends between COMMIT and write-back" (a crash, a power cut): what survives is the
// committed runs and the monitor's untouched file; nothing of the import's own state. The program
// that starts next, with a connection of its own, stores nothing twice and empties the monitor.
TEST_P(NoDataLoss, AProgramEndedBetweenTheCommitAndTheWriteBackStoresNothingTwiceAfterwards)
{
    {
        KvtDatabase earlier(vxsys::Utf8ToUtf16(m_dir));
        ASSERT_EQ(1, earlier.Login(u"anna", u"pw"));
        WorkoutImportContext ended = context;
        ended.database = &earlier;
        transport->VanishAfterRead();
        EXPECT_EQ(ImportWorkouts(ended), kImportWriteBackFailed);
    }
    transport->ComeBack();
    ExpectAllStored();
    EXPECT_EQ(transport->Held(), file);

    KvtDatabase next(vxsys::Utf8ToUtf16(m_dir));
    ASSERT_EQ(1, next.Login(u"anna", u"pw"));
    context.database = &next;
    EXPECT_EQ(Import(), kImportDone);
    ExpectAllStored();
    ExpectEmptied(transport->Held());
    EXPECT_FALSE(next.InTransaction());
}

// Which records count as stored already: the same start and the same figures, in the logged-in user's
// runs, one stored run for one record. Anything else meets the validation as usual; where it rejects,
// the monitor's file stays untouched.
TEST_P(NoDataLoss, RecordsTheStoreHoldsAlreadyAreRecognisedOnePerStoredRun)
{
    const std::vector<WorkoutRecordSpec> pool = {
        Workout(2012, 5, 1, 7, 15, 30, 100),
        Workout(2012, 5, 3, 18, 0, 0, 200),
        Workout(2012, 6, 14, 21, 45, 59, 300),
        Workout(2012, 6, 14, 22, 30, 0, 400),
        Workout(2012, 6, 15, 6, 0, 0, 500),
        Workout(2012, 5, 3, 18, 0, 0, 900), // record 1's start, other figures
    };
    struct Case
    {
        const char *name;
        std::vector<int> annaHolds, benHolds, file;
        int expected;
        std::vector<int> annaAfter;
    };
    const Case cases[] = {
        {"every record stored already", {0, 1, 2}, {}, {0, 1, 2}, kImportDone, {0, 1, 2}},
        {"the stored ones, then newer ones", {0, 1, 2}, {}, {0, 1, 2, 3, 4}, kImportDone, {0, 1, 2, 3, 4}},
        {"the same start with other figures", {0, 1}, {}, {0, 5}, kImportDatesRejected, {0, 1}},
        {"a record the store lacks between stored ones",
         {0, 2},
         {},
         {0, 1, 2, 3},
         kImportDatesRejected,
         {0, 2}},
        {"another account's identical runs", {}, {0, 1, 2}, {0, 1, 2}, kImportDone, {0, 1, 2}},
        {"a record twice in the file and twice in the store",
         {0, 1, 1},
         {},
         {0, 1, 1, 3},
         kImportDone,
         {0, 1, 1, 3}},
        {"a record twice in the file, once in the store",
         {0, 1},
         {},
         {0, 1, 1},
         kImportDatesRejected,
         {0, 1}},
    };
    const auto pick = [&](const std::vector<int> &indexes) {
        std::vector<WorkoutRecordSpec> out;
        for (int i : indexes)
            out.push_back(pool[static_cast<std::size_t>(i)]);
        return out;
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        ExecOnSecondConnection(u"Delete from RunInfo");
        ExecOnSecondConnection(u"Delete from Run");
        transport.reset();
        transport = MakeTransport(GetParam());
        transport->Configure(context);
        StoreAsRuns(u"anna", pick(c.annaHolds));
        StoreAsRuns(u"ben", pick(c.benHolds));
        const Bytes onMonitor = transport->FileWith(pick(c.file));
        transport->Put(onMonitor);

        EXPECT_EQ(Import(), c.expected);
        ExpectStored(pick(c.annaAfter));
        ExpectStored(pick(c.benHolds), u"ben");
        if (c.expected == kImportDone)
            ExpectEmptied(transport->Held());
        else
            EXPECT_EQ(transport->Held(), onMonitor);
        EXPECT_FALSE(m_db.InTransaction());
    }
}

// Row "write-back fails, original put back": the monitor holds its own file again (read back from
// it), so the runs come out and the next import finds the same records.
TEST_P(NoDataLoss, AWriteBackThatIsUndoneTakesTheRunsOutAgain)
{
    transport->RefuseWriteBack();
    EXPECT_EQ(Import(), kImportWriteBackFailed);
    EXPECT_EQ(transport->Held(), file);
    EXPECT_TRUE(StoredRuns().empty());
    EXPECT_FALSE(m_db.InTransaction());

    ASSERT_EQ(Import(), kImportDone);
    ExpectAllStored();
    ExpectEmptied(transport->Held());
}

// Row "write-back fails, original cannot be put back": whatever the monitor now holds (the original
// unconfirmed, nothing, or the emptied file), the stored runs stay: they may be the only copy.
TEST_P(NoDataLoss, AFailedRestoreKeepsTheRuns)
{
    transport->RefuseWriteBackAndRestore();
    EXPECT_EQ(Import(), kImportWriteBackFailed);
    ExpectAllStored();
    EXPECT_FALSE(m_db.InTransaction());
    const Bytes held = transport->Held();
    switch (GetParam())
    {
    case Kind::Mtp:
        EXPECT_EQ(held, file) << "the old file goes only once a new one is on the monitor";
        break;
    case Kind::Drive:
        EXPECT_EQ(held, file) << "written, but never known to be on the drive";
        break;
    case Kind::Hid:
        ExpectEmptied(held);
        break;
    }

    // The next plug-in: whatever the monitor kept is stored already, so nothing is stored twice and the
    // file is emptied.
    transport->ComeBack();
    EXPECT_EQ(Import(), kImportDone);
    ExpectAllStored();
    ExpectEmptied(transport->Held());
}

// Row "re-dating": the date prompt's entered date moves every record, none dropped, and the file is
// emptied only once every one of them is stored. A clock never set writes the same instant for each.
TEST_P(NoDataLoss, RedatingStoresEveryRecordOfTheFile)
{
    const std::vector<WorkoutRecordSpec> unset = {Workout(1970, 1, 1, 0, 0, 5, 100),
                                                  Workout(1970, 1, 1, 0, 0, 5, 200),
                                                  Workout(1970, 1, 1, 0, 0, 5, 300)};
    transport->Put(transport->FileWith(unset));
    context.validation.userDateSet = true;
    context.validation.userDate = DateParts{15, 6, 2012};

    EXPECT_EQ(Import(), kImportDone);
    const std::vector<StoredRun> runs = StoredRuns();
    ASSERT_EQ(runs.size(), unset.size());
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        EXPECT_EQ(runs[i].calories, unset[i].calories) << "each record keeps its place";
        EXPECT_EQ(runs[i].date.day, 15);
        EXPECT_EQ(runs[i].time.hour, 10);
        EXPECT_EQ(runs[i].time.minute, i + 1 < runs.size() ? 29 : 30);
        EXPECT_EQ(runs[i].time.second, i + 1 < runs.size() ? 58 + static_cast<int>(i) : 0);
    }
    ExpectEmptied(transport->Held());
}

// Row "re-dated import, then the write-back does not happen": the monitor (its clock never set) keeps
// its records under the dates it recorded while the store holds them under the entered date. Whatever
// kept the write-back from the monitor (it failed, the monitor was pulled out after the COMMIT, the
// program ended in between), the next plug-in knows those records as stored: none is stored twice, no
// date is asked for, the workouts recorded since (the clock set by then) are stored, and the file is
// emptied. Another account's import does not take them for its own.
TEST_P(NoDataLoss, ARedatedImportLeftOnTheMonitorIsStoredOnceAtTheNextPlugIn)
{
    const std::vector<WorkoutRecordSpec> unset = {Workout(1970, 1, 1, 0, 0, 5, 100),
                                                  Workout(1970, 1, 1, 0, 20, 5, 200),
                                                  Workout(1970, 1, 1, 1, 0, 5, 300)};
    // The entered date with the time of day of now for the newest, the others at their gaps before it.
    const std::vector<WorkoutRecordSpec> moved = {Workout(2012, 6, 15, 9, 30, 0, 100),
                                                  Workout(2012, 6, 15, 9, 50, 0, 200),
                                                  Workout(2012, 6, 15, 10, 30, 0, 300)};
    const std::vector<WorkoutRecordSpec> since = {Workout(2012, 6, 15, 10, 45, 0, 400),
                                                  Workout(2012, 6, 15, 11, 30, 0, 500)};
    enum class Cut
    {
        WriteBackFails,
        MonitorGoneAfterTheCommit,
        ProgramEndsBeforeTheWriteBack,
    };
    const struct
    {
        const char *name;
        Cut cut;
    } cases[] = {
        {"the write-back fails", Cut::WriteBackFails},
        {"the monitor is gone after the COMMIT", Cut::MonitorGoneAfterTheCommit},
        {"the program ends between the COMMIT and the write-back", Cut::ProgramEndsBeforeTheWriteBack},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(1, m_db.Login(u"anna", u"pw"));
        ASSERT_EQ(1, m_db.DeleteRunsAbove(-1));
        transport.reset();
        transport = MakeTransport(GetParam());
        transport->Configure(context);
        const Bytes recorded = transport->FileWith(unset);
        transport->Put(recorded);

        context.validation = WorkoutValidationContext{};
        context.validation.userDateSet = true;
        context.validation.userDate = DateParts{15, 6, 2012};
        if (c.cut == Cut::ProgramEndsBeforeTheWriteBack)
        {
            // What survives the program is the committed store and the monitor's file, nothing else.
            KvtDatabase earlier(vxsys::Utf8ToUtf16(m_dir));
            ASSERT_EQ(1, earlier.Login(u"anna", u"pw"));
            WorkoutImportContext ended = context;
            ended.database = &earlier;
            transport->VanishAfterRead();
            EXPECT_EQ(ImportWorkouts(ended), kImportWriteBackFailed);
        }
        else
        {
            if (c.cut == Cut::WriteBackFails)
                transport->RefuseWriteBackKeepingTheFile();
            else
                transport->VanishAfterRead();
            EXPECT_EQ(Import(), kImportWriteBackFailed);
        }
        transport->ComeBack();
        ExpectStored(moved);
        ASSERT_EQ(transport->Held(), recorded);

        // The monitor, its clock set since, adds two workouts behind the ones it kept.
        std::vector<WorkoutRecordSpec> onMonitor = unset;
        onMonitor.insert(onMonitor.end(), since.begin(), since.end());
        const Bytes later = transport->FileWith(onMonitor);
        transport->Put(later);
        context.validation = WorkoutValidationContext{};

        // Another account's runs, the same ones, are not the records of this account.
        KvtDatabase next(vxsys::Utf8ToUtf16(m_dir));
        ASSERT_EQ(1, next.Login(u"ben", u"pw"));
        context.database = &next;
        EXPECT_EQ(Import(), kImportDatesRejected);
        EXPECT_TRUE(StoredRuns(u"ben").empty());
        EXPECT_EQ(transport->Held(), later);

        ASSERT_EQ(1, next.Login(u"anna", u"pw"));
        context.validation = WorkoutValidationContext{};
        EXPECT_EQ(Import(), kImportDone) << "no date prompt for records already stored";
        EXPECT_EQ(context.validation.recordCount, 2);
        std::vector<WorkoutRecordSpec> expected = moved;
        expected.insert(expected.end(), since.begin(), since.end());
        ExpectStored(expected);
        ExpectEmptied(transport->Held());
        EXPECT_FALSE(next.InTransaction());
        context.database = &m_db;
    }
}

// Row "re-dating impossible": the entered date is the last stored run's, which leaves no room for the
// records before the newest. Nothing is stored and the monitor keeps its file.
TEST_P(NoDataLoss, RedatingThatCannotPlaceEveryRecordLeavesTheMonitorsFile)
{
    StoreAsRuns(u"anna", {Workout(2012, 6, 13, 19, 0, 0, 700)});
    const Bytes fast =
        transport->FileWith({Workout(2012, 6, 16, 7, 0, 0, 100), Workout(2012, 6, 16, 18, 0, 0, 200),
                             Workout(2012, 6, 17, 8, 0, 0, 300)});
    transport->Put(fast);
    context.validation.userDateSet = true;
    context.validation.userDate = DateParts{13, 6, 2012};

    EXPECT_EQ(Import(), kImportRedatingImpossible);
    ASSERT_EQ(StoredRuns().size(), 1u);
    EXPECT_EQ(transport->Held(), fast);
    EXPECT_FALSE(m_db.InTransaction());
}
} // namespace

// Row "another monitor opened at the read": the monitor the transfer opens (the MTP device's serial, the
// USB device of the disk behind the drive letter, the HID monitor's own identity) is not the user's,
// whatever the device check had found before: nothing of it is read into the account, nothing written.
TEST_P(NoDataLoss, AnotherMonitorOpenedForTheReadIsNeitherReadNorWritten)
{
    for (const char *owner : {"SOMEONE-ELSE", "", "O'NEIL\"7\"'--"})
    {
        SCOPED_TRACE(owner);
        context.monitor.ownerIdentity = owner;
        EXPECT_EQ(Import(), kImportWrongMonitor);
        EXPECT_TRUE(StoredRuns().empty());
        EXPECT_EQ(transport->Held(), file);
        EXPECT_FALSE(m_db.InTransaction());
    }
    // The user's own monitor under the same IDs is imported as ever.
    Configure();
    ASSERT_EQ(Import(), kImportDone);
    ExpectAllStored();
}

// Row "another monitor answers the write-back": the user's records were read and committed, then the
// monitor reached for the write-back is someone else's: it is not emptied (nor given the old file), and
// the runs stay stored, the user's monitor still holding them as well. A drive's file is written back
// through the very file the read opened, whatever disk the letter names by then.
TEST_P(NoDataLoss, AnotherMonitorAnsweringTheWriteBackIsNotWritten)
{
    if (!transport->AnotherMonitorAfterRead())
    {
        EXPECT_EQ(Import(), kImportDone);
        ExpectAllStored();
        ExpectEmptied(transport->Held());
        return;
    }
    EXPECT_EQ(Import(), kImportWriteBackFailed);
    ExpectAllStored();
    EXPECT_EQ(transport->Held(), file);
    EXPECT_FALSE(m_db.InTransaction());
}
