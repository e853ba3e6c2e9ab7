/*
 * Drives DeviceCommandSession against SimHidMonitor, a simulated HID monitor that records each
 * exchange as transcript lines, and checks both the bytes sent and the state the session keeps.
 * Each command runs as one exchange: a mode byte, the monitor's mode status, an eight-byte command
 * frame, data in or out, and for most commands a final status; only a mode status of 0 lets the
 * command go ahead. GetState reports the last outcome (kReady, kBusy, kBadModeStatus,
 * kFailedAfterData), while the return value also demands the expected data. The session's ids must
 * match the monitor's before anything is opened, each command opens the monitor once, and every
 * report goes out with DeviceMutex held.
 */
#include "device/DeviceCommandSession.h"

#include "device/DeviceMutex.h"
#include "platform/sys/LocalTime.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/sim_hid/SimHidMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace
{
using vxtest::SimHidMonitor;
using Transcript = std::vector<std::string>;

// A status with which the simulated monitor answers by sending nothing, so the session has to time
// out.
constexpr auto kSilent = SimHidMonitor::kSilent;
// Long enough for the monitor thread to answer on a loaded machine, short enough that
// the cases that wait for silence stay quick.
constexpr int kShortTimeoutMs = 300;

class SessionTest : public ::testing::Test
{
  protected:
    // The simulated monitor's ids, so commands reach it unless a test overrides them.
    SessionTest() { session.SetIds("3a7e", "0001"); }

    // What the monitor saw, once the session has closed the device.
    Transcript Seen()
    {
        // Waits for the close first: the monitor answers on its own thread, and reading earlier
        // could miss the last lines.
        EXPECT_TRUE(monitor.WaitUntilAllClosed());
        return monitor.Transcript();
    }

    // Declared before the session, so the monitor exists before the session is built and outlives
    // it.
    SimHidMonitor monitor;
    DeviceCommandSession session;
};

TEST(DeviceCommandSessionIds, NewSessionHasNothingDoneAndNoIds)
{
    DeviceCommandSession session;
    // A new session has no ids, so GetIds fails.
    EXPECT_EQ(session.GetState(), DeviceCommandSession::kNothingDone);
    char vendor[5], product[5];
    EXPECT_FALSE(session.GetIds(vendor, product));
}

TEST(DeviceCommandSessionIds, IdsOfFourCharactersRoundTrip)
{
    DeviceCommandSession session;
    // The hex text is kept as given, lower and upper case alike, and handed back with its
    // terminating null in five-char buffers.
    session.SetIds("3a7e", "00AB");
    char vendor[5] = "xxxx", product[5] = "xxxx";
    ASSERT_TRUE(session.GetIds(vendor, product));
    EXPECT_STREQ(vendor, "3a7e");
    EXPECT_STREQ(product, "00AB");
    // A null output buffer makes GetIds fail.
    EXPECT_FALSE(session.GetIds(nullptr, product));

    // Without both texts nothing changes.
    session.SetIds(nullptr, "0002");
    ASSERT_TRUE(session.GetIds(vendor, product));
    EXPECT_STREQ(product, "00AB");
}

TEST(DeviceCommandSessionIds, IdsOfOtherLengthsAreInvalid)
{
    // Three and five characters on either side, and an empty vendor; each is set over valid ids
    // and GetIds then fails, so a bad pair clears the ids that were there, unlike the null text in
    // the test above, which changes nothing.
    const std::pair<const char *, const char *> cases[] = {
        {"3a7", "0001"}, {"3a7e", "001"}, {"3a7e0", "0001"}, {"3a7e", "00010"}, {"", "0001"}};
    for (const auto &[vendor, product] : cases)
    {
        DeviceCommandSession session;
        session.SetIds("3a7e", "0001");
        session.SetIds(vendor, product);
        char v[5], p[5];
        EXPECT_FALSE(session.GetIds(v, p)) << vendor << " " << product;
    }
}

TEST_F(SessionTest, LongIdReachesNoDevice)
{
    // "3a7e0" must not be cut to the monitor's "3a7e".
    session.SetIds("3a7e0", "0001");
    std::vector<std::uint8_t> image;
    std::size_t length = 1;
    // Fails with kBusy and no open at all, as for a monitor that is not present.
    EXPECT_FALSE(session.ReadRecordBlock(image, length));
    EXPECT_EQ(session.GetState(), DeviceCommandSession::kBusy);
    EXPECT_EQ(monitor.Opens(), 0);
}

TEST_F(SessionTest, WriteRecordBlockPadsTo220Bytes)
{
    // Bytes 1 through 208; the session pads them to a 220-byte record block.
    std::vector<std::uint8_t> block(208);
    std::iota(block.begin(), block.end(), 1);
    ASSERT_TRUE(session.WriteRecordBlock(block.data(), block.size()));
    EXPECT_EQ(session.GetState(), DeviceCommandSession::kReady);
    EXPECT_EQ(Seen(), (Transcript{"mode 01", "mode-status 00", "command 1c send 220", "data-in 220",
                                  "final-status 00"}));

    const auto commands = monitor.Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].frame, (std::array<std::uint8_t, 8>{0xAB, 0x00, 0xDC, 0x00, 0x1C, 0, 0, 0}));
    const std::vector<std::uint8_t> &data = commands[0].received;
    // 208 given bytes, 12 zero bytes up to 220, then 36 more to fill the fourth report: 48 zeros
    // after the data.
    ASSERT_EQ(data.size(), 256u); // four reports of 64
    EXPECT_TRUE(std::equal(block.begin(), block.end(), data.begin()));
    EXPECT_EQ(std::count(data.begin() + 208, data.end(), 0), 48); // 12 zero bytes, then padding

    // Every report went out with report ID 0 and the full report length.
    for (const auto &report : monitor.OutputReports())
    {
        // A leading report ID byte plus 64 bytes of report.
        EXPECT_EQ(report.size(), 65u);
        EXPECT_EQ(report[0], 0);
    }
    // The mode step: its frame, then the mode byte alone in a report.
    const auto reports = monitor.OutputReports();
    // The first report holds ID 0 and then the mode step's frame; the second holds the mode byte
    // 0x01 at [1] with its other 64 bytes zero.
    EXPECT_EQ(std::vector<std::uint8_t>(reports[0].begin(), reports[0].begin() + 9),
              (std::vector<std::uint8_t>{0, 0xAB, 0x00, 0x01, 0x00, 0x01, 0, 0, 0}));
    EXPECT_EQ(reports[1][1], 0x01);
    EXPECT_EQ(std::count(reports[1].begin(), reports[1].end(), 0), 64);
    // Exactly one pause, of 50, per command; the mode-status test shows it is recorded even when
    // no command follows.
    EXPECT_EQ(monitor.Pauses(), std::vector<unsigned>{50});
}

TEST_F(SessionTest, WriteRecordBlockRejectsBadBlocksWithoutTouchingTheDevice)
{
    std::vector<std::uint8_t> block(221, 1);
    // Null data, zero length and more than 220 bytes fail before any open, leaving kNothingDone;
    // 220 itself is accepted.
    EXPECT_FALSE(session.WriteRecordBlock(nullptr, 10));
    EXPECT_FALSE(session.WriteRecordBlock(block.data(), 0));
    EXPECT_FALSE(session.WriteRecordBlock(block.data(), 221));
    EXPECT_EQ(session.GetState(), DeviceCommandSession::kNothingDone);
    EXPECT_EQ(monitor.Opens(), 0);
    EXPECT_TRUE(session.WriteRecordBlock(block.data(), 220));
}

// The simulated monitor keeps what it is written: the header block lands over its image (also when
// the monitor then refuses it), the records behind stay, and the whole image sums to zero again.
TEST_F(SessionTest, AWrittenBlockIsWhatTheMonitorThenHolds)
{
    // 880 bytes counting up from 3 and wrapping at 256.
    std::vector<std::uint8_t> image(880);
    std::iota(image.begin(), image.end(), 3);
    monitor.SetReadData(0x6E, image);
    std::vector<std::uint8_t> block(220, 0x11);
    // Final status 0 then 2: the write returns true only for 0, yet in both rounds the read shows
    // the block in place.
    for (const int status : {0, 2})
    {
        SCOPED_TRACE(status);
        // Byte 5 differs between rounds, so the second round cannot pass on the first round's
        // write.
        block[5] = static_cast<std::uint8_t>(status + 1);
        monitor.QueueFinalStatus(status);
        EXPECT_EQ(session.WriteRecordBlock(block.data(), block.size()), status == 0);

        std::vector<std::uint8_t> read;
        std::size_t length = 0;
        ASSERT_TRUE(session.ReadRecordBlock(read, length));
        ASSERT_EQ(read, monitor.RecordImage());
        // Byte 0 is left out; bytes 1 to 219 are the block's, 220 to 879 are the untouched
        // records, and the 880-byte sum modulo 256 is 0.
        EXPECT_TRUE(std::equal(block.begin() + 1, block.end(), read.begin() + 1));
        EXPECT_TRUE(std::equal(image.begin() + 220, image.end(), read.begin() + 220));
        EXPECT_EQ(std::accumulate(read.begin(), read.end(), 0u) % 256, 0u);
    }
}

TEST_F(SessionTest, ReadRecordBlockGivesTheImage)
{
    std::vector<std::uint8_t> image(880);
    std::iota(image.begin(), image.end(), 3);
    monitor.SetReadData(0x6E, image);
    std::vector<std::uint8_t> out;
    std::size_t length = 0;
    // Returns all 880 bytes with kReady; this command's mode byte is 0.
    ASSERT_TRUE(session.ReadRecordBlock(out, length));
    EXPECT_EQ(length, 880u);
    EXPECT_EQ(out, image);
    EXPECT_EQ(session.GetState(), DeviceCommandSession::kReady);
    EXPECT_EQ(Seen(), (Transcript{"mode 00", "mode-status 00", "command 6e read 880", "data-out 880",
                                  "final-status 00"}));
    EXPECT_EQ(monitor.Commands()[0].frame,
              (std::array<std::uint8_t, 8>{0xAB, 0x01, 0x70, 0x03, 0x6E, 0, 0, 0}));
}

TEST_F(SessionTest, ModeStatusDecidesWhetherTheCommandRuns)
{
    struct Case
    {
        int status;
        std::int32_t state;
        const char *seen;
    };
    // Mode status 1 means busy; any other non-zero value or silence is a bad mode status, and
    // either way the command is not sent.
    const Case cases[] = {
        {1, DeviceCommandSession::kBusy, "mode-status 01"},
        {5, DeviceCommandSession::kBadModeStatus, "mode-status 05"},
        {2, DeviceCommandSession::kBadModeStatus, "mode-status 02"},
        {kSilent, DeviceCommandSession::kBadModeStatus, "mode-status silent"},
    };
    // Short timeout, as the silent case waits out the whole of it.
    monitor.SetReportTimeoutMs(kShortTimeoutMs);
    for (const Case &c : cases)
    {
        monitor.ClearRecords();
        monitor.SetModeStatus(c.status);
        // The outputs start non-empty so the test sees failure clear them.
        std::vector<std::uint8_t> image(5);
        std::size_t length = 9;
        EXPECT_FALSE(session.ReadRecordBlock(image, length)) << c.status;
        EXPECT_TRUE(image.empty());
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(session.GetState(), c.state) << c.status;
        // No command after a mode status other than 0, and the device is closed.
        EXPECT_EQ(Seen(), (Transcript{"mode 00", c.seen})) << c.status;
        // One pause even though no command follows the mode step.
        EXPECT_EQ(monitor.Pauses(), std::vector<unsigned>{50});
    }
}

TEST_F(SessionTest, FinalStatusDecidesTheResult)
{
    struct Case
    {
        int status;
        bool ok;
        std::int32_t state;
    };
    // Only 0 succeeds with 880 bytes; 1 is busy, and any other value or silence after the data is
    // kFailedAfterData.
    const Case cases[] = {
        {0, true, DeviceCommandSession::kReady},
        {1, false, DeviceCommandSession::kBusy},
        {2, false, DeviceCommandSession::kFailedAfterData},
        {7, false, DeviceCommandSession::kFailedAfterData},
        {kSilent, false, DeviceCommandSession::kFailedAfterData},
    };
    monitor.SetReportTimeoutMs(kShortTimeoutMs);
    for (const Case &c : cases)
    {
        // SetFinalStatus stays in force across calls, so the read and the write below both meet
        // it.
        monitor.SetFinalStatus(c.status);
        std::vector<std::uint8_t> image;
        std::size_t length = 0;
        EXPECT_EQ(session.ReadRecordBlock(image, length), c.ok) << c.status;
        EXPECT_EQ(length, c.ok ? 880u : 0u);
        EXPECT_EQ(session.GetState(), c.state) << c.status;

        // Three bytes suffice for a write, which pads them, and it must end in the same state as
        // the read.
        const std::uint8_t block[3] = {1, 2, 3};
        EXPECT_EQ(session.WriteRecordBlock(block, 3), c.ok) << c.status;
        EXPECT_EQ(session.GetState(), c.state) << c.status;
    }
    EXPECT_TRUE(monitor.WaitUntilAllClosed());
}

TEST_F(SessionTest, ShortImageFailsThoughTheMonitorEndsReady)
{
    monitor.SetReportTimeoutMs(kShortTimeoutMs);
    // 440 of the 880 bytes the command asks for.
    monitor.SetReadData(0x6E, std::vector<std::uint8_t>(440, 0x11));
    std::vector<std::uint8_t> image;
    std::size_t length = 0;
    EXPECT_FALSE(session.ReadRecordBlock(image, length));
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(length, 0u);
    // The state follows the monitor's final status of 0, while the result fails on the short data
    // and clears the outputs.
    EXPECT_EQ(session.GetState(), DeviceCommandSession::kReady);
    EXPECT_EQ(Seen(), (Transcript{"mode 00", "mode-status 00", "command 6e read 880", "data-out 440",
                                  "final-status 00"}));
}

TEST_F(SessionTest, BusyMonitorThenReadyMonitor)
{
    // Queued statuses apply to the next exchange only, so the second read finds the monitor ready.
    monitor.QueueModeStatus(1);
    std::vector<std::uint8_t> image;
    std::size_t length = 0;
    EXPECT_FALSE(session.ReadRecordBlock(image, length));
    EXPECT_EQ(session.GetState(), DeviceCommandSession::kBusy);
    EXPECT_TRUE(session.ReadRecordBlock(image, length));
    EXPECT_EQ(session.GetState(), DeviceCommandSession::kReady);
}

TEST_F(SessionTest, MissingDeviceLeavesTheStateBusy)
{
    // With the monitor absent, both a read and the clock leave kBusy.
    monitor.SetPresent(false);
    std::vector<std::uint8_t> image;
    std::size_t length = 0;
    EXPECT_FALSE(session.ReadRecordBlock(image, length));
    EXPECT_EQ(session.GetState(), DeviceCommandSession::kBusy);
    EXPECT_FALSE(session.SetClock());
    EXPECT_EQ(session.GetState(), DeviceCommandSession::kBusy);

    monitor.SetPresent(true);
    // The node is present but will not open: the language list reports state 1 and the transcript
    // stays empty, since nothing was exchanged.
    monitor.SetOpenFails(true);
    std::uint16_t state = 9;
    DeviceLanguageList list;
    EXPECT_FALSE(session.ReadLanguageList(state, list));
    EXPECT_EQ(state, 1);
    EXPECT_TRUE(monitor.Transcript().empty());
}

TEST_F(SessionTest, SetClockSendsTheLocalTime)
{
    struct Case
    {
        const char *tz;
        std::array<std::uint8_t, 7> data;
    };
    // 2010-12-31 23:59:30 UTC.
    vxsys::SetCurrentTimeSource([] { return int64_t{1293839970}; });
    // POSIX zone strings: JST-9 is nine hours ahead of UTC, so 23:59:30 on 31 December there
    // becomes 08:59:30 on 1 January.
    const Case cases[] = {
        {"UTC0", {0xDA, 0x07, 12, 31, 23, 59, 30}},
        {"JST-9", {0xDB, 0x07, 1, 1, 8, 59, 30}}, // already the next year there
    };
    for (const Case &c : cases)
    {
        vxtest::ScopedTimeZone zone(c.tz);
        monitor.ClearRecords();
        ASSERT_TRUE(session.SetClock()) << c.tz;
        EXPECT_EQ(Seen(), (Transcript{"mode 02", "mode-status 00", "command 01 send 7", "data-in 7",
                                      "final-status 00"}));
        const auto commands = monitor.Commands();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].frame, (std::array<std::uint8_t, 8>{0xAB, 0x00, 0x07, 0x00, 0x01, 0, 0, 0}));
        // Only the first seven received bytes, the local date and time, are compared.
        EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), commands[0].received.begin())) << c.tz;
    }
    // Clears the fixed time for later tests.
    vxsys::SetCurrentTimeSource({});
}

// Every open of a hidraw node costs the kernel tens of milliseconds: a command opens the monitor
// once, not once to see it is there, once to find it and once to use it.
TEST_F(SessionTest, EveryCommandOpensTheMonitorOnce)
{
    struct Case
    {
        const char *name;
        std::function<bool()> command;
    };
    std::vector<std::uint8_t> image;
    std::size_t length = 0;
    std::uint16_t state = 0, value = 0;
    std::uint8_t major = 0, minor = 0, build = 0;
    // 32 hex characters plus the null, as ReadDeviceInfo fills it.
    char id[33];
    DeviceLanguageList list;
    const std::vector<std::uint8_t> block(220, 0);
    // Each case must open exactly once, at the monitor's interface path; ClearRecords resets the
    // counts between cases.
    const Case cases[] = {
        {"record read", [&] { return session.ReadRecordBlock(image, length); }},
        {"record write", [&] { return session.WriteRecordBlock(block.data(), block.size()); }},
        {"clock", [&] { return session.SetClock(); }},
        {"device information", [&] { return session.ReadDeviceInfo(state, major, minor, build, value, id); }},
        {"language list", [&] { return session.ReadLanguageList(state, list); }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        monitor.ClearRecords();
        EXPECT_TRUE(c.command());
        EXPECT_TRUE(monitor.WaitUntilAllClosed());
        EXPECT_EQ(monitor.OpenedPaths(), std::vector<std::u16string>{monitor.InterfacePath()});
        EXPECT_EQ(monitor.Opens(), 1);
    }
}

TEST_F(SessionTest, SetClockFailsWhenTheMonitorEndsBusy)
{
    // A final busy status fails SetClock and leaves kBusy, even after the data has been sent.
    monitor.SetFinalStatus(1);
    EXPECT_FALSE(session.SetClock());
    EXPECT_EQ(session.GetState(), DeviceCommandSession::kBusy);
}

TEST_F(SessionTest, ReadDeviceInfoGivesVersionAndIdentityHighByteFirst)
{
    std::array<std::uint8_t, 16> identity;
    std::iota(identity.begin(), identity.end(), 0);
    // A block with status 0, major 2, minor 2, build 7, value 0x1234, and identity bytes 0 to 15.
    monitor.SetReadData(0x05, SimHidMonitor::DeviceInfoBlock(0, 2, 2, 7, 0x1234, identity));

    std::uint16_t state = 9, value = 9;
    std::uint8_t major = 9, minor = 9, build = 9;
    char id[33];
    ASSERT_TRUE(session.ReadDeviceInfo(state, major, minor, build, value, id));
    EXPECT_EQ(state, 0);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 2);
    EXPECT_EQ(build, 7);
    EXPECT_EQ(value, 0x1234);
    // The 16 identity bytes come out last first, each as two upper-case hex digits: byte 15 starts
    // the text with "0F", byte 0 ends it with "00".
    EXPECT_STREQ(id, "0F0E0D0C0B0A09080706050403020100");
    // No closing exchange: the block carries the status.
    EXPECT_EQ(Seen(), (Transcript{"mode 1f", "mode-status 00", "command 05 read 38", "data-out 38"}));
}

TEST_F(SessionTest, ReadDeviceInfoFailuresTable)
{
    struct Case
    {
        const char *name;
        int modeStatus;
        std::vector<std::uint8_t> block;
        std::uint16_t state;
    };
    std::array<std::uint8_t, 16> identity;
    identity.fill(0xAA);
    // Block status 1 gives 1, while 2, unknown values and a missing block give 2; a mode status of
    // 1 gives 1 and one of 4 gives 3. In each case the state output and GetState agree.
    const Case cases[] = {
        {"busy block", 0, SimHidMonitor::DeviceInfoBlock(1, 2, 2, 7, 1, identity), 1},
        {"error in block", 0, SimHidMonitor::DeviceInfoBlock(2, 2, 2, 7, 1, identity), 2},
        {"unknown status in block", 0, SimHidMonitor::DeviceInfoBlock(9, 2, 2, 7, 1, identity), 2},
        {"no block", 0, {}, 2},
        {"busy mode status", 1, SimHidMonitor::DeviceInfoBlock(0, 2, 2, 7, 1, identity), 1},
        {"bad mode status", 4, SimHidMonitor::DeviceInfoBlock(0, 2, 2, 7, 1, identity), 3},
    };
    monitor.SetReportTimeoutMs(kShortTimeoutMs);
    for (const Case &c : cases)
    {
        monitor.SetModeStatus(c.modeStatus);
        monitor.SetReadData(0x05, c.block);
        std::uint16_t state = 9, value = 9;
        std::uint8_t major = 9, minor = 9, build = 9;
        char id[33];
        // Prefilled, so the test sees failure write an empty string.
        std::fill(std::begin(id), std::end(id), 'x');
        EXPECT_FALSE(session.ReadDeviceInfo(state, major, minor, build, value, id)) << c.name;
        EXPECT_EQ(state, c.state) << c.name;
        EXPECT_EQ(session.GetState(), c.state) << c.name;
        // All four are unsigned, so a sum of 0 means each was zeroed.
        EXPECT_EQ(major + minor + build + value, 0) << c.name;
        EXPECT_STREQ(id, "") << c.name;
        EXPECT_TRUE(monitor.WaitUntilAllClosed()) << c.name;
    }
}

TEST_F(SessionTest, ReadLanguageListTurnsFlagsIntoCodes)
{
    // Flags set for codes 0, 1 and 4 give exactly those codes, and count is rewritten from 7 to 3.
    monitor.SetReadData(0x0F, SimHidMonitor::LanguageBlock(0, {0, 1, 4}));
    std::uint16_t state = 9;
    DeviceLanguageList list;
    list.count = 7;
    ASSERT_TRUE(session.ReadLanguageList(state, list));
    EXPECT_EQ(state, 0);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.codes, (std::vector<std::uint8_t>{0, 1, 4}));
    EXPECT_EQ(Seen(), (Transcript{"mode 03", "mode-status 00", "command 0f read 118", "data-out 118"}));

    // Only a flag of exactly 1 counts, and the last position gives code 116.
    std::vector<std::uint8_t> block = SimHidMonitor::LanguageBlock(0, {116});
    // One flag byte set to 2 must not add a code.
    block[3] = 2;
    monitor.SetReadData(0x0F, block);
    ASSERT_TRUE(session.ReadLanguageList(state, list));
    EXPECT_EQ(list.codes, (std::vector<std::uint8_t>{116}));
}

TEST_F(SessionTest, ReadLanguageListFailures)
{
    struct Case
    {
        const char *name;
        std::vector<std::uint8_t> block;
        std::uint16_t state;
    };
    const Case cases[] = {
        // A status up to 2 in the block becomes the state, as the device information's does: a busy
        // monitor reads as busy, never as ready. Only 0 gives a list.
        {"busy block", SimHidMonitor::LanguageBlock(1, {0, 1}), 1},
        {"failed block", SimHidMonitor::LanguageBlock(2, {0, 1}), 2},
        {"error block", SimHidMonitor::LanguageBlock(5, {0, 1}), 2},
        {"short block", std::vector<std::uint8_t>(64, 0), 2},
    };
    monitor.SetReportTimeoutMs(kShortTimeoutMs);
    for (const Case &c : cases)
    {
        monitor.SetReadData(0x0F, c.block);
        std::uint16_t state = 9;
        DeviceLanguageList list;
        // Starts filled, so the test sees failure empty the list and zero its count.
        list.count = 2;
        list.codes = {0, 1};
        EXPECT_FALSE(session.ReadLanguageList(state, list)) << c.name;
        EXPECT_EQ(state, c.state) << c.name;
        EXPECT_EQ(session.GetState(), c.state) << c.name;
        EXPECT_EQ(list.count, 0) << c.name;
        EXPECT_TRUE(list.codes.empty()) << c.name;
    }
}

TEST_F(SessionTest, EveryExchangeHappensUnderTheDeviceMutex)
{
    std::atomic<int> reports{0}, unguarded{0};
    // Runs for every report the monitor gets; a report during which try_lock succeeds is counted
    // as unguarded, and the test expects none.
    monitor.SetObserver([&](const std::vector<std::uint8_t> &) {
        ++reports;
        if (DeviceMutex().try_lock())
        {
            ++unguarded;
            DeviceMutex().unlock();
        }
    });
    std::uint16_t state;
    std::uint8_t major, minor, build;
    std::uint16_t value;
    char id[33];
    ASSERT_TRUE(session.ReadDeviceInfo(state, major, minor, build, value, id));
    const std::uint8_t block[1] = {1};
    ASSERT_TRUE(session.WriteRecordBlock(block, 1));
    EXPECT_TRUE(session.SetClock());
    // More than ten reports shows the observer really ran across the three commands.
    EXPECT_GT(reports.load(), 10);
    EXPECT_EQ(unguarded.load(), 0);

    // The mutex is recursive: a caller may hold it around several operations.
    DeviceLock lock(DeviceMutex());
    // The test thread holds the recursive lock around the call, and the session takes it again
    // without blocking.
    EXPECT_TRUE(session.WriteRecordBlock(block, 1));
}
} // namespace
