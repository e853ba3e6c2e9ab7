#include "tests/device/WorkoutImportTestSupport.h"

#include "device/DeviceSettingsWriter.h"
#include "platform/mtp/PtpCodec.h"

using namespace importtest;
using vxtest::WorkoutFileBuilder;

namespace
{
class MtpImport : public ImportFixture
{
  protected:
    MtpImport()
    {
        context.monitor.deviceType = DeviceType::Mtp;
        context.monitor.usbIds.SetFromHex("3A7E", "5D01");
        context.monitor.ownerIdentity = MtpMonitor::kIdentity;
        file = WorkoutFileBuilder()
                   .FirstName(u"Old")
                   .HeaderByte(206, 9)
                   .AddRecord(Workout(2012, 5, 1, 7, 15, 30, 100))
                   .AddRecord(Workout(2012, 5, 2, 7, 15, 30, 200))
                   .Build();
    }

    MtpMonitor monitor;
    Bytes file;
};

TEST_F(MtpImport, StoresTheRecordsAndWritesTheWholeFileBack)
{
    monitor.PutFile(file);
    ASSERT_EQ(Import(), kImportDone);

    EXPECT_EQ(StoredRuns().size(), 2u);
    const Bytes after = monitor.File();
    ASSERT_EQ(after.size(), file.size());
    EXPECT_EQ(after[206], 0);
    EXPECT_EQ(after[207], 0);
    EXPECT_EQ(vxtest::ImageSum(after), 0);
    EXPECT_EQ(HeaderName(after, 1), u"Anna");
    EXPECT_TRUE(std::equal(after.begin() + 208, after.end(), file.begin() + 208));
    const vxsim::SimObject *object =
        monitor.sim.Find(monitor.sim.FindChild(MtpMonitor::kStorage, monitor.workout, u"FR.DAT"));
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->hidden);
    EXPECT_FALSE(fs::exists(LocalCopy())) << "the local copy is deleted";
    EXPECT_FALSE(m_db.InTransaction());
}

TEST_F(MtpImport, AMissingFileIsAReadFailureAndLeavesNoLocalCopy)
{
    WriteFile(LocalCopy(), file); // a stale copy of an earlier import
    EXPECT_EQ(Import(), kImportReadFailed);
    EXPECT_FALSE(fs::exists(LocalCopy()));
    EXPECT_TRUE(StoredRuns().empty());
}

TEST_F(MtpImport, WithoutADataFolderNothingIsCopied)
{
    monitor.PutFile(file);
    context.dataFolder.clear();
    EXPECT_EQ(Import(), kImportReadFailed);
    EXPECT_FALSE(fs::exists("FR.TMP"));
    EXPECT_EQ(monitor.File(), file);
}

TEST_F(MtpImport, ARejectedFileStaysAndLeavesNoLocalCopy)
{
    const Bytes bad =
        WorkoutFileBuilder().AddRecord(Workout(2012, 5, 1, 0, 0, 0, 1)).WrongCheckByte().Build();
    monitor.PutFile(bad);
    EXPECT_EQ(Import(), kImportMalformed);
    EXPECT_EQ(monitor.File(), bad);
    EXPECT_FALSE(fs::exists(LocalCopy()));
    EXPECT_FALSE(m_db.InTransaction());
}

// Sending the emptied file fails on the bus: the monitor keeps its file and the runs come out again.
TEST_F(MtpImport, AFailedWriteBackKeepsTheMonitorsFileAndTakesTheRunsOut)
{
    monitor.PutFile(file);
    monitor.sim.InjectFailedSend(vxmtp::kOpSendObject);

    EXPECT_EQ(Import(), kImportWriteBackFailed);
    EXPECT_EQ(monitor.File(), file);
    EXPECT_TRUE(StoredRuns().empty());
    EXPECT_FALSE(fs::exists(LocalCopy()));
    EXPECT_FALSE(m_db.InTransaction());

    EXPECT_EQ(Import(), kImportDone);
    EXPECT_EQ(StoredRuns().size(), 2u);
}

// Both storages hold workout/FR.DAT. Reading the first storage's file fails once, so the import takes
// the second's. The emptied file goes back over exactly that object: the first storage's file, whose
// records were never imported, is left as it was.
TEST_F(MtpImport, TheWriteBackGoesToTheObjectThatWasRead)
{
    constexpr std::uint32_t kCard = 0x00020001;
    monitor.PutFile(file);
    monitor.sim.AddStorage(kCard, u"Card");
    const std::uint32_t cardWorkout = monitor.sim.AddFolder(kCard, 0, u"workout");
    const Bytes cardFile = WorkoutFileBuilder().AddRecord(Workout(2012, 6, 1, 9, 0, 0, 900)).Build();
    monitor.sim.AddFile(kCard, cardWorkout, u"FR.DAT", cardFile, true);
    monitor.sim.ScriptResponse(vxmtp::kOpGetObject, vxmtp::kRespGeneralError);

    ASSERT_EQ(Import(), kImportDone);
    EXPECT_EQ(monitor.File(), file) << "never imported, never written";
    const std::vector<StoredRun> runs = StoredRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].calories, 906);
    const vxsim::SimObject *written = monitor.sim.Find(monitor.sim.FindChild(kCard, cardWorkout, u"FR.DAT"));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->bytes.size(), cardFile.size());
    EXPECT_EQ(written->bytes[207], 0);
    EXPECT_EQ(vxtest::ImageSum(written->bytes), 0);
    EXPECT_FALSE(fs::exists(LocalCopy()));
}

// The monitor replaced its file by another object between the import's read and the write-back (the
// write-back's device lookup is the second). Neither the emptied image nor the import's copy of the
// original may land over a file whose records were never read: the monitor keeps it as it is, and the
// runs stay.
TEST_F(MtpImport, AFileReplacedSinceTheReadIsNotWrittenOver)
{
    monitor.PutFile(file);
    const Bytes newer = WorkoutFileBuilder()
                            .AddRecord(Workout(2012, 5, 1, 7, 15, 30, 100))
                            .AddRecord(Workout(2012, 5, 2, 7, 15, 30, 200))
                            .AddRecord(Workout(2012, 6, 2, 9, 0, 0, 500))
                            .Build();
    monitor.onLookup = [&](int lookup) {
        if (lookup != 2)
            return;
        monitor.sim.RemoveObject(monitor.sim.FindChild(MtpMonitor::kStorage, monitor.workout, u"FR.DAT"));
        monitor.PutFile(newer);
    };

    EXPECT_EQ(Import(), kImportWriteBackFailed);
    EXPECT_EQ(monitor.File(), newer);
    EXPECT_EQ(StoredRuns().size(), 2u);
    EXPECT_FALSE(fs::exists(LocalCopy()));
    EXPECT_FALSE(m_db.InTransaction());
}
} // namespace

// A monitor whose storage keeps only 8.3 names (a FAT volume without long names) refuses any name
// longer than that. The write-back's replacement travels under an 8.3 name, so the import completes.
TEST_F(MtpImport, AStorageWithoutLongNamesTakesTheWriteBack)
{
    for (const bool duplicates : {false, true})
    {
        SCOPED_TRACE(duplicates ? "takes a second object of a name" : "refuses a second object of a name");
        MtpMonitor shortNames;
        shortNames.sim.RequireShortNames(MtpMonitor::kStorage);
        shortNames.sim.AcceptDuplicateNames(duplicates);
        shortNames.PutFile(file);
        ExecOnSecondConnection(u"Delete from RunInfo");
        ExecOnSecondConnection(u"Delete from Run");

        ASSERT_EQ(Import(), kImportDone);
        EXPECT_EQ(StoredRuns().size(), 2u);
        const Bytes after = shortNames.File();
        ASSERT_EQ(after.size(), file.size());
        EXPECT_EQ(after[207], 0);
        EXPECT_EQ(shortNames.sim.Children(MtpMonitor::kStorage, shortNames.workout).size(), 1u);
    }
}

namespace
{
// The 33-byte records a file counts (208-byte header).
std::vector<Bytes> CountedRecords(const Bytes &file)
{
    std::vector<Bytes> records;
    if (file.size() < 208)
        return records;
    for (std::size_t i = 0; i < file[207] && 208 + 33 * (i + 1) <= file.size(); ++i)
        records.emplace_back(file.begin() + 208 + 33 * i, file.begin() + 208 + 33 * (i + 1));
    return records;
}

bool IsStored(const std::vector<StoredRun> &runs, const vxtest::WorkoutRecordSpec &r)
{
    return std::any_of(runs.begin(), runs.end(), [&](const StoredRun &run) {
        return run.date.year == r.year && run.date.month == r.month && run.date.day == r.day &&
               run.time.hour == r.hour && run.time.minute == r.minute && run.time.second == r.second &&
               run.calories == r.calories;
    });
}
} // namespace

// A settings write that keeps records never imported (sign-up after a failed import, Retry) is cut
// off at each of its commands in turn, before and after the monitor acts on it. Where the cut left no
// FR.DAT (the old file gone, the new one not yet named), the monitor starts a fresh FR.DAT and records
// two new workouts into it. Then the monitor imports, twice over. On every cut, each workout is in the
// store or still counted in a file on the monitor.
TEST_F(MtpImport, ACutSettingsWriteLosesNoRecordsWhenTheMonitorStartsAFreshFile)
{
    const std::vector<vxtest::WorkoutRecordSpec> kept = {Workout(2012, 5, 1, 7, 15, 30, 100),
                                                         Workout(2012, 5, 2, 7, 15, 30, 200),
                                                         Workout(2012, 5, 3, 7, 15, 30, 300)};
    const std::vector<vxtest::WorkoutRecordSpec> later = {Workout(2012, 6, 1, 8, 0, 0, 400),
                                                          Workout(2012, 6, 2, 8, 0, 0, 500)};
    WorkoutFileBuilder keptBuilder;
    keptBuilder.FirstName(u"Old");
    for (const auto &r : kept)
        keptBuilder.AddRecord(r);
    const Bytes keptFile = keptBuilder.Build();
    WorkoutFileBuilder laterBuilder;
    for (const auto &r : later)
        laterBuilder.AddRecord(r);
    const Bytes freshFile = laterBuilder.Build();

    DeviceSettingsWriteContext settings;
    settings.monitor.deviceType = DeviceType::Mtp;
    settings.monitor.usbIds.SetFromHex("3A7E", "5D01");
    settings.owner = context.owner;
    settings.dataFolder = context.dataFolder;
    settings.monitor.ownerIdentity = context.monitor.ownerIdentity;

    bool sawFreshFile = false;
    for (const bool afterActing : {false, true})
    {
        bool uncut = false;
        for (int cut = 1; !uncut && cut < 100; ++cut)
        {
            SCOPED_TRACE(testing::Message()
                         << (afterActing ? "after acting" : "before acting") << ", cut at command " << cut);
            MtpMonitor m;
            m.PutFile(keptFile);
            ExecOnSecondConnection(u"Delete from RunInfo");
            ExecOnSecondConnection(u"Delete from Run");

            m.sim.CutAtCommand(cut, afterActing);
            WriteDeviceSettings(settings, false);
            uncut = !m.sim.Unplugged();
            m.sim.CutAtCommand(0, false);
            m.sim.SetUnplugged(false);
            const bool fresh = m.sim.FindChild(MtpMonitor::kStorage, m.workout, u"FR.DAT") == 0;
            if (fresh)
            {
                m.PutFile(freshFile);
                sawFreshFile = true;
            }

            Import();
            Import();
            const std::vector<StoredRun> runs = StoredRuns();
            std::vector<Bytes> onMonitor;
            for (const vxsim::SimObject &o : m.sim.Children(MtpMonitor::kStorage, m.workout))
                for (Bytes &r : CountedRecords(o.bytes))
                    onMonitor.push_back(std::move(r));
            const auto check = [&](const std::vector<vxtest::WorkoutRecordSpec> &specs, const Bytes &from) {
                const std::vector<Bytes> records = CountedRecords(from);
                for (std::size_t i = 0; i < specs.size(); ++i)
                    EXPECT_TRUE(IsStored(runs, specs[i]) || std::find(onMonitor.begin(), onMonitor.end(),
                                                                      records.at(i)) != onMonitor.end())
                        << "workout of " << specs[i].day << "." << specs[i].month << " lost";
            };
            check(kept, keptFile);
            if (fresh)
                check(later, freshFile);
        }
        EXPECT_TRUE(uncut);
    }
    EXPECT_TRUE(sawFreshFile)
        << "some cut fell between the removal of the old file and the naming of the new";
}

namespace
{
// The monitor drops off the bus at each command of the import in turn, before or after acting on it,
// and is plugged in again. Whatever the cut left (the runs stored or not, the old file, the emptied one,
// or the emptied one under its replacement name), the next import ends with each record stored once,
// asks for no date, and leaves the monitor one emptied FR.DAT.
TEST_F(MtpImport, ACutAtEveryCommandThenTheNextPlugInStoresEachRecordOnce)
{
    const std::vector<vxtest::WorkoutRecordSpec> records = {Workout(2012, 5, 1, 7, 15, 30, 100),
                                                            Workout(2012, 5, 2, 7, 15, 30, 200)};
    for (const bool afterActing : {false, true})
    {
        bool uncut = false;
        for (int cut = 1; !uncut && cut < 200; ++cut)
        {
            SCOPED_TRACE(testing::Message()
                         << (afterActing ? "after acting" : "before acting") << ", cut at command " << cut);
            ExecOnSecondConnection(u"Delete from RunInfo");
            ExecOnSecondConnection(u"Delete from Run");
            for (const vxsim::SimObject &o : monitor.sim.Children(MtpMonitor::kStorage, monitor.workout))
                monitor.sim.RemoveObject(o.handle);
            monitor.PutFile(file);

            monitor.sim.CutAtCommand(cut, afterActing);
            const int first = Import();
            uncut = !monitor.sim.Unplugged();
            monitor.sim.CutAtCommand(0, false);
            monitor.sim.SetUnplugged(false);
            if (uncut)
            {
                EXPECT_EQ(first, kImportDone);
            }

            EXPECT_EQ(Import(), kImportDone) << "the cut import gave " << first;
            const std::vector<StoredRun> runs = StoredRuns();
            ASSERT_EQ(runs.size(), records.size());
            for (std::size_t i = 0; i < runs.size(); ++i)
                ExpectRun(runs[i], records[i]);
            const std::vector<vxsim::SimObject> left =
                monitor.sim.Children(MtpMonitor::kStorage, monitor.workout);
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].name, u"FR.DAT");
            ASSERT_GT(left[0].bytes.size(), 207u);
            EXPECT_EQ(left[0].bytes[207], 0);
            EXPECT_FALSE(m_db.InTransaction());
        }
        EXPECT_TRUE(uncut);
    }
}
} // namespace
