/*
 * Tests the MTP half of the ulvex library against simulated monitors. UlvexMtpTest feeds the
 * library device candidates through ScopedDeviceSource and a fake sysfs bus.
 * GetVersionStringbyMtpInfo picks the candidate whose MTP serial also appears on the bus under the
 * asked IDs and can hand back a reference-counted device. SendMTPCmd runs vendor operations on
 * that device, which each SimMtpMonitor answers from a script while logging what it received. The
 * SendCustomCommand tests leave USB out and check the fixed-size input and output records through
 * a control callback. The last tests cover GetMtpDeviceInfo, which lists only monitors with
 * supported IDs, while CountingTransport lets tests check through live that every USB interface
 * opened during a call is closed again.
 */
#include "usbaccess/MonitorVendor.h"
#include "usbaccess/UlvexMtp.h"
#include "usbaccess/ulvex_api.h"

#include "platform/mtp/MtpCustomCommand.h"
#include "platform/mtp/PtpCodec.h"
#include "platform/mtp/UsbMtpTransport.h"
#include "platform/sys/DeviceReport.h"
#include "tests/support/fake_sysfs/FakeSysfs.h"
#include "tests/support/sim_mtp/SimMtpMonitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using vxmtp::DataPhase;
using vxmtp::kRespOk;
using vxsim::SimMtpMonitor;
using Bytes = std::vector<std::uint8_t>;

namespace
{
// The IDs and operation codes are the values the simulated monitors are scripted with; kUntouched
// fills outputs so a test can tell whether a call wrote them.
constexpr unsigned short kVid = 0x3a7e;
constexpr unsigned short kPid = 0x0001;
constexpr unsigned short kOpWrite = 0x9D03;
constexpr unsigned short kOpNone = 0x9D04;
constexpr unsigned short kOpRead = 0x9D05;
constexpr unsigned int kUntouched = 0xCDCDCDCD;

// Counts the transports that are open, so a test sees when a device's USB interface is let go.
class CountingTransport : public vxsim::PassThroughTransport
{
  public:
    // The counter is shared by the fixture and every wrapped transport. Construction adds one and
    // the destructor takes one away, so *live is the number of transports still open.
    CountingTransport(std::unique_ptr<vxmtp::PtpTransport> inner, std::shared_ptr<std::atomic<int>> live)
        : PassThroughTransport(std::move(inner)), m_live(std::move(live))
    {
        ++*m_live;
    }
    ~CountingTransport() override { --*m_live; }

  private:
    std::shared_ptr<std::atomic<int>> m_live;
};

// A device reference given back when the test ends.
struct DeviceRef
{
    ULVEX_MTP_DEVICE *device = nullptr;
    // Releasing nullptr returns 0 (see TheDeviceReferenceIsCounted), so a failed lookup leaves
    // nothing to undo.
    ~DeviceRef() { UlvexMtpDeviceRelease(device); }
};

// A bus with a root hub; monitors are simulated MTP devices, each also on the bus in sysfs unless
// told otherwise.
class UlvexMtpTest : public ::testing::Test
{
  protected:
    // Every device added through AddUsb hangs under the root hub usb1 made here.
    UlvexMtpTest() { sysfs.AddRootHub(1, 8); }

    // A nullopt sysfsSerial keeps the monitor off the fake bus. It can then be reached as an MTP
    // candidate, but its serial can never be matched. A sysfsSerial may differ from the MTP serial
    // in letter case.
    SimMtpMonitor &AddMonitor(unsigned short vid, unsigned short pid, std::u16string serial,
                              std::optional<std::string> sysfsSerial,
                              std::u16string manufacturer = u"Maker Co", std::u16string version = u"FW 2.01")
    {
        auto sim = std::make_unique<SimMtpMonitor>();
        sim->Info().serialNumber = std::move(serial);
        sim->Info().manufacturer = std::move(manufacturer);
        sim->Info().deviceVersion = std::move(version);
        // The candidate and its sysfs entry share one port number, so both describe the same place
        // on the bus.
        const int port = nextPort++;
        candidates.push_back(
            vxsim::WrapTransports(sim->Candidate(vid, pid, 1, {static_cast<std::uint8_t>(port)}),
                                  [live = live](std::unique_ptr<vxmtp::PtpTransport> inner) {
                                      return std::make_unique<CountingTransport>(std::move(inner), live);
                                  }));
        if (sysfsSerial)
            AddUsb(vid, pid, sysfsSerial, port);
        // The monitor lives on the heap, so the returned reference stays valid when sims grows.
        sims.push_back(std::move(sim));
        return *sims.back();
    }

    void AddUsb(unsigned short vid, unsigned short pid, std::optional<std::string> serial, int port = 0)
    {
        // Port 0 means the next free port; a monitor passes its own port so its entry lines up
        // with its candidate.
        sysfs.AddUsbDevice("usb1", port != 0 ? port : nextPort++,
                           vxtest::UsbDevice(vid, pid, std::move(serial)));
    }

    // The device reference of the monitor with kVid/kPid; the monitor's logs start empty.
    ULVEX_MTP_DEVICE *Open(SimMtpMonitor &sim)
    {
        // Fails the test unless the lookup succeeds. Clearing the logs after it means later checks
        // see only the test's own commands, not the lookup's traffic.
        char version[32];
        ULVEX_MTP_DEVICE *device = nullptr;
        EXPECT_EQ(GetVersionStringbyMtpInfo(kVid, kPid, nullptr, version, sizeof version, &device), 1);
        sim.ClearLogs();
        return device;
    }

    vxtest::FakeSysfs sysfs;
    int nextPort = 1;
    std::shared_ptr<std::atomic<int>> live = std::make_shared<std::atomic<int>>(0);
    std::vector<std::unique_ptr<SimMtpMonitor>> sims;
    std::vector<vxmtp::MtpDeviceCandidate> candidates;
    // Declared last, so it is built after candidates and destroyed before it; the lambda hands the
    // library a fresh copy of candidates on every call.
    vxmtp::ScopedDeviceSource source{[this] { return candidates; }};
};

struct Lookup
{
    int ok = 0;
    std::string manufacturer;
    std::string version;
};

Lookup Ask(unsigned short vid, unsigned short pid)
{
    // Both outputs start as unchanged so a failed lookup can be shown to leave them alone; the
    // null device argument asks for no reference.
    Lookup r;
    char manufacturer[ULVEX_MANUFACTURER_SIZE] = "unchanged";
    char version[32] = "unchanged";
    r.ok = GetVersionStringbyMtpInfo(vid, pid, manufacturer, version, sizeof version, nullptr);
    r.manufacturer = manufacturer;
    r.version = version;
    return r;
}

vxmtp::ContainerHeader Header(const Bytes &transfer)
{
    vxmtp::ContainerHeader h;
    // If decoding fails, the test is marked failed and a default header is returned, so the checks
    // after it still run.
    EXPECT_TRUE(vxmtp::DecodeHeader(transfer, h));
    return h;
}
} // namespace

// ---- Finding the device ----

TEST_F(UlvexMtpTest, FindsTheMonitorWhoseSerialIsOnTheBus)
{
    // A device with other IDs and another serial is on the bus too and must be passed over.
    AddUsb(0x1111, 0x2222, "OTHER");
    AddMonitor(kVid, kPid, u"SER42abc", "ser42ABC"); // compared without regard to case

    const Lookup r = Ask(kVid, kPid);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.manufacturer, "Maker Co");
    EXPECT_EQ(r.version, "FW 2.01");
    EXPECT_EQ(*live, 0); // every device of the call was let go
}

TEST_F(UlvexMtpTest, ChoosesTheDeviceWhoseSerialIsOnTheBus)
{
    // FIRST comes first but has no sysfs entry, so only SECOND's serial is on the bus and SECOND's
    // texts must come back.
    AddMonitor(kVid, kPid, u"FIRST", std::nullopt, u"First Co", u"1.0");
    AddMonitor(kVid, kPid, u"SECOND", "SECOND", u"Second Co", u"2.0");

    const Lookup r = Ask(kVid, kPid);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.manufacturer, "Second Co");
    EXPECT_EQ(r.version, "2.0");
}

TEST_F(UlvexMtpTest, OnlyDevicesWithTheAskedIdsCount)
{
    // A monitor with another product ID, on the bus with its own serial.
    AddMonitor(kVid, 0x0002, u"SER1", "SER1");
    // A monitor whose serial is on the bus only under other IDs.
    AddMonitor(kVid, kPid, u"SER2", std::nullopt);
    AddUsb(kVid, 0x0003, "SER2");
    // A device on the bus with the asked IDs but another serial.
    AddUsb(kVid, kPid, "SER3");

    // Neither the asked IDs nor 0/0 match: SER2 is on the bus only with product 0x0003, and SER3
    // belongs to no monitor. Every output keeps its value.
    for (const auto &ids : {std::pair{kVid, kPid}, std::pair<unsigned short, unsigned short>{0, 0}})
    {
        const Lookup r = Ask(ids.first, ids.second);
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.manufacturer, "unchanged");
        EXPECT_EQ(r.version, "unchanged");
    }
    // The monitor with product 0x0002 can itself be found, so the failures above come from the IDs
    // and serials.
    EXPECT_EQ(Ask(kVid, 0x0002).ok, 1);
}

TEST_F(UlvexMtpTest, AMonitorWithoutASerialIsNotMatched)
{
    // An empty MTP serial and a bus entry without a serial do not count as a match.
    AddMonitor(kVid, kPid, u"", std::nullopt);
    AddUsb(kVid, kPid, std::nullopt);
    EXPECT_EQ(Ask(kVid, kPid).ok, 0);
}

TEST_F(UlvexMtpTest, NoDeviceGivesNoReference)
{
    // On failure the device out-parameter is set to nullptr and the version buffer is left as it
    // was.
    char version[8] = "keep";
    char letter = 'Q';
    auto *device = reinterpret_cast<ULVEX_MTP_DEVICE *>(&letter);
    EXPECT_EQ(GetVersionStringbyMtpInfo(kVid, kPid, nullptr, version, sizeof version, &device), 0);
    EXPECT_EQ(device, nullptr);
    EXPECT_STREQ(version, "keep");
}

TEST_F(UlvexMtpTest, AnEmptyFirmwareVersionStillSucceeds)
{
    AddMonitor(kVid, kPid, u"SER", "SER", u"Maker Co", u"");
    const Lookup r = Ask(kVid, kPid);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.version, "");
    EXPECT_EQ(r.manufacturer, "Maker Co");
}

TEST_F(UlvexMtpTest, TextsAreCutToTheirBuffers)
{
    // The manufacturer output has a fixed size, while the version size comes from the caller. The
    // 200-character name is cut to 127 M plus the NUL. With 8 given, FW 2.01 (7 characters and the
    // NUL) fills exactly 8 bytes and the other 8 stay x.
    const std::u16string longName(200, u'M');
    AddMonitor(kVid, kPid, u"SER", "SER", longName, u"FW 2.01-beta\u263A");

    // The manufacturer output holds 128 bytes; the bytes beyond it stay as they were.
    unsigned char manufacturer[160];
    std::memset(manufacturer, 0x7F, sizeof manufacturer);
    char version[16];
    std::memset(version, 'x', sizeof version);
    ASSERT_EQ(
        GetVersionStringbyMtpInfo(kVid, kPid, reinterpret_cast<char *>(manufacturer), version, 8, nullptr),
        1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(manufacturer)), std::string(127, 'M'));
    EXPECT_EQ(manufacturer[127], 0);
    for (std::size_t i = 128; i < sizeof manufacturer; ++i)
        ASSERT_EQ(manufacturer[i], 0x7F) << i;
    EXPECT_STREQ(version, "FW 2.01");
    EXPECT_EQ(std::string(version + 8, 8), std::string(8, 'x'));

    // A character outside Latin-1 becomes '?'.
    ASSERT_EQ(GetVersionStringbyMtpInfo(kVid, kPid, nullptr, version, sizeof version, nullptr), 1);
    // With room for 16, the whole 13-character version fits, with U+263A shown as ?.
    EXPECT_STREQ(version, "FW 2.01-beta?");
}

TEST_F(UlvexMtpTest, TheDeviceReferenceIsCounted)
{
    // Only SER is on the bus, so the transport of the OTHER candidate is closed during the lookup
    // and only the chosen one stays open.
    AddMonitor(kVid, kPid, u"OTHER", std::nullopt);
    AddMonitor(kVid, kPid, u"SER", "SER");

    char version[16];
    ULVEX_MTP_DEVICE *device = nullptr;
    ASSERT_EQ(GetVersionStringbyMtpInfo(kVid, kPid, nullptr, version, sizeof version, &device), 1);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(*live, 1); // the chosen device holds its interface, the other was let go

    // AddRef and Release return the new count, 1 to 2 and back to 1. The interface stays open and
    // the device can still run the command that follows.
    EXPECT_EQ(UlvexMtpDeviceAddRef(device), 2u);
    EXPECT_EQ(UlvexMtpDeviceRelease(device), 1u);
    EXPECT_EQ(*live, 1);
    unsigned int returned[ULVEX_MTP_MAX_PARAMS];
    unsigned int count = 0;
    sims[1]->ScriptVendorOperation(kOpNone, {});
    EXPECT_EQ(
        SendMTPCmd(device, kOpNone, nullptr, 0, ULVEX_MTP_PHASE_NONE, returned, &count, nullptr, nullptr), 1);

    // Release through the object's own table acts like UlvexMtpDeviceRelease: the last release
    // closes the interface, and releasing nullptr returns 0.
    EXPECT_EQ(device->vtbl->Release(device), 0u);
    EXPECT_EQ(*live, 0);
    EXPECT_EQ(UlvexMtpDeviceRelease(nullptr), 0u);
}

TEST_F(UlvexMtpTest, AForeignDeviceObjectIsRefused)
{
    SimMtpMonitor &sim = AddMonitor(kVid, kPid, u"SER", "SER");
    sim.ScriptVendorOperation(kOpNone, {});
    // A table with working AddRef and Release is not enough: SendMTPCmd refuses an object the
    // library did not hand out, and a null device as well, before anything reaches the monitor.
    const ULVEX_MTP_DEVICE_VTBL table = {[](ULVEX_MTP_DEVICE *) { return 1ul; },
                                         [](ULVEX_MTP_DEVICE *) { return 0ul; }};
    ULVEX_MTP_DEVICE foreign{&table};
    unsigned int returned[ULVEX_MTP_MAX_PARAMS];
    unsigned int count = 0;
    EXPECT_EQ(
        SendMTPCmd(&foreign, kOpNone, nullptr, 0, ULVEX_MTP_PHASE_NONE, returned, &count, nullptr, nullptr),
        0);
    EXPECT_EQ(
        SendMTPCmd(nullptr, kOpNone, nullptr, 0, ULVEX_MTP_PHASE_NONE, returned, &count, nullptr, nullptr),
        0);
    EXPECT_TRUE(sim.VendorLog().empty());
}

// ---- Custom commands on the simulated monitor ----

TEST_F(UlvexMtpTest, AWriteOf36BytesIsOneCommandAndOneDataContainer)
{
    // The write is scripted to take data out, answer OK and return the one parameter 7.
    SimMtpMonitor &sim = AddMonitor(kVid, kPid, u"SER", "SER");
    sim.ScriptVendorOperation(kOpWrite, {DataPhase::Out, kRespOk, {7}, {}});
    DeviceRef ref{Open(sim)};
    ASSERT_NE(ref.device, nullptr);

    // Bytes 1 to 36, so any reordering or cut shows in the logged data.
    Bytes record(36);
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<std::uint8_t>(i + 1);
    unsigned int length = 36;
    unsigned int returned[ULVEX_MTP_MAX_PARAMS];
    unsigned int count = kUntouched;
    ASSERT_EQ(SendMTPCmd(ref.device, kOpWrite, nullptr, 0, ULVEX_MTP_PHASE_WRITE, returned, &count,
                         record.data(), &length),
              1);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(returned[0], 7u);
    EXPECT_EQ(length, 36u);

    const auto out = sim.OutTransfers();
    ASSERT_EQ(out.size(), 2u);
    const vxmtp::ContainerHeader command = Header(out[0]);
    const vxmtp::ContainerHeader data = Header(out[1]);
    // Container headers are 12 bytes. The command container carries no parameters here, and the
    // data container is 12 + 36 = 48 bytes long and carries the command's transaction id, as MTP
    // requires.
    EXPECT_EQ(command.length, 12u);
    EXPECT_EQ(command.type, vxmtp::kContainerCommand);
    EXPECT_EQ(command.code, kOpWrite);
    EXPECT_EQ(data.length, 48u);
    EXPECT_EQ(data.type, vxmtp::kContainerData);
    EXPECT_EQ(data.transactionId, command.transactionId);
    ASSERT_EQ(sim.VendorLog().size(), 1u);
    EXPECT_EQ(sim.VendorLog()[0].dataOut, record);
}

TEST_F(UlvexMtpTest, AWriteLongerThanTheRecordIsRefusedBeforeSending)
{
    SimMtpMonitor &sim = AddMonitor(kVid, kPid, u"SER", "SER");
    sim.ScriptVendorOperation(kOpWrite, {DataPhase::Out, kRespOk, {}, {}});
    DeviceRef ref{Open(sim)};
    ASSERT_NE(ref.device, nullptr);

    // One byte over the 1024-byte data area is refused before any transfer and leaves count
    // unwritten; exactly 1024 goes through.
    Bytes data(1025, 0xAB);
    unsigned int length = 1025;
    unsigned int returned[ULVEX_MTP_MAX_PARAMS];
    unsigned int count = kUntouched;
    EXPECT_EQ(SendMTPCmd(ref.device, kOpWrite, nullptr, 0, ULVEX_MTP_PHASE_WRITE, returned, &count,
                         data.data(), &length),
              0);
    EXPECT_TRUE(sim.OutTransfers().empty());
    EXPECT_EQ(count, kUntouched);

    length = 1024; // the whole data area
    EXPECT_EQ(SendMTPCmd(ref.device, kOpWrite, nullptr, 0, ULVEX_MTP_PHASE_WRITE, returned, &count,
                         data.data(), &length),
              1);
    ASSERT_EQ(sim.VendorLog().size(), 1u);
    EXPECT_EQ(sim.VendorLog()[0].dataOut, Bytes(1024, 0xAB));
}

TEST_F(UlvexMtpTest, ACommandWithoutDataNeedsNoDataPointer)
{
    SimMtpMonitor &sim = AddMonitor(kVid, kPid, u"SER", "SER");
    sim.ScriptVendorOperation(kOpNone, {DataPhase::None, kRespOk, {}, {}});
    DeviceRef ref{Open(sim)};
    ASSERT_NE(ref.device, nullptr);

    // Five parameters, the most accepted (see BadArgumentsSendNothing), go into the command
    // container: 12 + 5 × 4 = 32 bytes. With no data phase the data pointers may be null, and no
    // parameters come back.
    const unsigned int params[5] = {10, 20, 30, 40, 50};
    unsigned int returned[ULVEX_MTP_MAX_PARAMS];
    unsigned int count = kUntouched;
    ASSERT_EQ(
        SendMTPCmd(ref.device, kOpNone, params, 5, ULVEX_MTP_PHASE_NONE, returned, &count, nullptr, nullptr),
        1);
    EXPECT_EQ(count, 0u);
    const auto log = sim.VendorLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].params, (std::vector<std::uint32_t>{10, 20, 30, 40, 50}));
    EXPECT_TRUE(log[0].dataOut.empty());
    ASSERT_EQ(sim.OutTransfers().size(), 1u);
    EXPECT_EQ(Header(sim.OutTransfers()[0]).length, 32u);
}

TEST_F(UlvexMtpTest, BadArgumentsSendNothing)
{
    SimMtpMonitor &sim = AddMonitor(kVid, kPid, u"SER", "SER");
    sim.ScriptVendorOperation(kOpRead, {DataPhase::In, kRespOk, {}, Bytes(4, 1)});
    DeviceRef ref{Open(sim)};
    ASSERT_NE(ref.device, nullptr);

    // Each case makes one argument bad and keeps the rest valid. Phase 1 is read and 2 is write,
    // as the case names say, while 0 and 4 are refused. More than five parameters, a count without
    // a parameter array, and a missing return array or count are refused too. None of these cases
    // reaches the device or changes length.
    const unsigned int params[6] = {1, 2, 3, 4, 5, 6};
    unsigned int returned[ULVEX_MTP_MAX_PARAMS];
    unsigned int count = 0;
    unsigned char data[16];
    unsigned int length = sizeof data;
    struct Case
    {
        const char *what;
        const unsigned int *params;
        unsigned int paramCount;
        unsigned int phase;
        unsigned int *returned;
        unsigned int *count;
        unsigned char *data;
        unsigned int *length;
    };
    const Case cases[] = {
        {"no return parameters", nullptr, 0, 1, nullptr, &count, data, &length},
        {"no return count", nullptr, 0, 1, returned, nullptr, data, &length},
        {"six parameters", params, 6, 1, returned, &count, data, &length},
        {"a count without parameters", nullptr, 2, 1, returned, &count, data, &length},
        {"phase 0", nullptr, 0, 0, returned, &count, data, &length},
        {"phase 4", nullptr, 0, 4, returned, &count, data, &length},
        {"read without data", nullptr, 0, 1, returned, &count, nullptr, &length},
        {"read without a length", nullptr, 0, 1, returned, &count, data, nullptr},
        {"write without data", nullptr, 0, 2, returned, &count, nullptr, &length},
        {"write without a length", nullptr, 0, 2, returned, &count, data, nullptr},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(SendMTPCmd(ref.device, kOpRead, c.params, c.paramCount, c.phase, c.returned, c.count,
                             c.data, c.length),
                  0)
            << c.what;
    }
    EXPECT_TRUE(sim.OutTransfers().empty());
    EXPECT_EQ(length, sizeof data);
}

TEST_F(UlvexMtpTest, ARefusalByTheDeviceGivesZero)
{
    SimMtpMonitor &sim = AddMonitor(kVid, kPid, u"SER", "SER");
    // The script would give data and a parameter, but the response is then overridden to busy.
    sim.ScriptVendorOperation(kOpRead, {DataPhase::In, kRespOk, {9}, Bytes(8, 0x55)});
    sim.ScriptResponse(kOpRead, vxmtp::kRespDeviceBusy);
    DeviceRef ref{Open(sim)};
    ASSERT_NE(ref.device, nullptr);

    unsigned int returned[ULVEX_MTP_MAX_PARAMS] = {kUntouched};
    unsigned int count = kUntouched;
    unsigned char data[16] = {};
    unsigned int length = sizeof data;
    EXPECT_EQ(
        SendMTPCmd(ref.device, kOpRead, nullptr, 0, ULVEX_MTP_PHASE_READ, returned, &count, data, &length),
        0);
    // On a refusal, count, the returned parameters and length keep their values even though the
    // operation reached the device, as VendorLog shows.
    EXPECT_EQ(count, kUntouched);
    EXPECT_EQ(returned[0], kUntouched);
    EXPECT_EQ(length, sizeof data);
    EXPECT_EQ(sim.VendorLog().size(), 1u);

    // An operation the device does not know is refused the same way.
    EXPECT_EQ(
        SendMTPCmd(ref.device, 0x9DFF, nullptr, 0, ULVEX_MTP_PHASE_NONE, returned, &count, nullptr, nullptr),
        0);
    // And a device that is gone.
    sim.SetUnplugged(true);
    EXPECT_EQ(
        SendMTPCmd(ref.device, kOpRead, nullptr, 0, ULVEX_MTP_PHASE_READ, returned, &count, data, &length),
        0);
    EXPECT_EQ(count, kUntouched);
}

TEST_F(UlvexMtpTest, ARefusalLeavesTheOperationAndTheResponseCodeForTheCaller)
{
    SimMtpMonitor &sim = AddMonitor(kVid, kPid, u"SER", "SER");
    sim.ScriptVendorOperation(kOpNone, {DataPhase::None, kRespOk, {}, {}});
    sim.ScriptResponse(kOpNone, vxmtp::kRespDeviceBusy);
    DeviceRef ref{Open(sim)};
    ASSERT_NE(ref.device, nullptr);
    unsigned int returned[ULVEX_MTP_MAX_PARAMS] = {};
    unsigned int count = 0;

    // Cleared first, so the report checked below can only come from this call.
    vxsys::ClearLastDeviceReport();
    EXPECT_EQ(
        SendMTPCmd(ref.device, kOpNone, nullptr, 0, ULVEX_MTP_PHASE_NONE, returned, &count, nullptr, nullptr),
        0);
    auto why = vxsys::LastDeviceReport();
    ASSERT_TRUE(why.has_value());
    EXPECT_EQ(why->area, vxsys::DeviceArea::Mtp);
    // The report carries the device's response code and names the operation in 0x%04X form.
    EXPECT_EQ(why->code, vxmtp::kRespDeviceBusy);
    char operation[16];
    std::snprintf(operation, sizeof operation, "0x%04X", kOpNone);
    EXPECT_NE(why->detail.find(operation), std::string::npos) << why->detail;

    // Answered, nothing is left behind.
    vxsys::ClearLastDeviceReport();
    // A successful call adds no report after the clear.
    EXPECT_EQ(
        SendMTPCmd(ref.device, kOpNone, nullptr, 0, ULVEX_MTP_PHASE_NONE, returned, &count, nullptr, nullptr),
        1);
    EXPECT_FALSE(vxsys::LastDeviceReport().has_value());
}

TEST_F(UlvexMtpTest, AReadFillsAtMostTheCallersBuffer)
{
    SimMtpMonitor &sim = AddMonitor(kVid, kPid, u"SER", "SER");
    Bytes sent(100);
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<std::uint8_t>(0x80 + i);
    // 100 bytes counting up from 0x80 and five return parameters are scripted.
    sim.ScriptVendorOperation(kOpRead, {DataPhase::In, kRespOk, {1, 2, 3, 4, 5}, sent});
    DeviceRef ref{Open(sim)};
    ASSERT_NE(ref.device, nullptr);

    unsigned int returned[8];
    std::fill(std::begin(returned), std::end(returned), kUntouched);
    unsigned int count = 0;

    // Room for all of it: the data, its length and the five return parameters.
    unsigned char data[128];
    std::memset(data, 0xEE, sizeof data);
    unsigned int length = sizeof data;
    // length goes in as the buffer size and comes back as the 100 bytes received; byte 100 and
    // returned[5] keep their fill.
    ASSERT_EQ(
        SendMTPCmd(ref.device, kOpRead, nullptr, 0, ULVEX_MTP_PHASE_READ, returned, &count, data, &length),
        1);
    EXPECT_EQ(length, 100u);
    EXPECT_EQ(Bytes(data, data + 100), sent);
    EXPECT_EQ(data[100], 0xEE);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::vector<unsigned int>(returned, returned + 5), (std::vector<unsigned int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(returned[5], kUntouched);

    // Room for less: nothing is copied.
    std::memset(data, 0xEE, sizeof data);
    // A 64-byte buffer cannot take 100 bytes, so the call fails without a partial copy, and length
    // and count keep their values.
    length = 64;
    count = kUntouched;
    EXPECT_EQ(
        SendMTPCmd(ref.device, kOpRead, nullptr, 0, ULVEX_MTP_PHASE_READ, returned, &count, data, &length),
        0);
    EXPECT_EQ(length, 64u);
    EXPECT_EQ(count, kUntouched);
    EXPECT_TRUE(std::all_of(std::begin(data), std::end(data), [](unsigned char b) { return b == 0xEE; }));
}

TEST_F(UlvexMtpTest, AReadLongerThanTheRecordFails)
{
    SimMtpMonitor &sim = AddMonitor(kVid, kPid, u"SER", "SER");
    DeviceRef ref{Open(sim)};
    ASSERT_NE(ref.device, nullptr);

    Bytes data(4096, 0);
    unsigned int returned[ULVEX_MTP_MAX_PARAMS];
    unsigned int count = 0;
    // The buffer holds 4096 bytes, and the device sends 2048 and then 2049. 2048 is taken and 2049
    // fails, so the limit comes from the record, not from the caller; on failure length stays
    // 4096.
    for (const auto &[sent, ok] :
         {std::pair<std::size_t, int>{2048, 1}, std::pair<std::size_t, int>{2049, 0}})
    {
        sim.ScriptVendorOperation(kOpRead, {DataPhase::In, kRespOk, {}, Bytes(sent, 0x31)});
        unsigned int length = static_cast<unsigned int>(data.size());
        EXPECT_EQ(SendMTPCmd(ref.device, kOpRead, nullptr, 0, ULVEX_MTP_PHASE_READ, returned, &count,
                             data.data(), &length),
                  ok)
            << sent;
        EXPECT_EQ(length, ok ? sent : data.size());
    }
}

// ---- The command records ----

TEST(UlvexCustomCommandTest, TheInputRecordIsByteExact)
{
    // The control callback gets the whole input record and an output area. Here it copies the
    // input, notes the size of the area and answers OK in a zeroed output record.
    std::vector<Bytes> inputs;
    std::vector<std::size_t> outputSizes;
    const ulvex::CustomCommandControl control = [&](std::span<const std::uint8_t> in,
                                                    std::span<std::uint8_t> out) {
        inputs.emplace_back(in.begin(), in.end());
        outputSizes.push_back(out.size());
        vxmtp::MtpCommandDataOut answer{};
        answer.responseCode = kRespOk;
        std::memcpy(out.data(), &answer, sizeof answer);
        return true;
    };

    const unsigned int params[2] = {0x11223344, 0x55667788};
    unsigned int returned[ULVEX_MTP_MAX_PARAMS];
    unsigned int count = 0;
    ASSERT_EQ(ulvex::SendCustomCommand(control, 0x9D04, params, 2, ULVEX_MTP_PHASE_NONE, returned, &count,
                                       nullptr, nullptr),
              1);
    unsigned char data[3] = {0xA1, 0xA2, 0xA3};
    unsigned int length = 3;
    ASSERT_EQ(ulvex::SendCustomCommand(control, 0x9D03, nullptr, 0, ULVEX_MTP_PHASE_WRITE, returned, &count,
                                       data, &length),
              1);

    // The no-data command is the 34-byte header alone. The write record always carries its full
    // 1024-byte data area after the header, 34 + 1024 = 1058 bytes, even for 3 bytes of data. Both
    // output areas are 2078 bytes.
    ASSERT_EQ(inputs.size(), 2u);
    Bytes none(34, 0);
    // The expected bytes are written out in full, so any change in a field's position, width or
    // byte order shows here.
    const std::uint8_t noneHead[] = {0x04, 0x9D, 2,    0,    0, 0, 0x44, 0x33, 0x22, 0x11,
                                     0x88, 0x77, 0x66, 0x55, 0, 0, 0,    0,    0,    0,
                                     0,    0,    0,    0,    0, 0, 3,    0,    0,    0};
    std::copy(std::begin(noneHead), std::end(noneHead), none.begin());
    EXPECT_EQ(inputs[0], none);

    Bytes write(1058, 0);
    write[0] = 0x03;
    write[1] = 0x9D;
    write[26] = 2; // next phase
    write[30] = 3; // write-data size
    write[34] = 0xA1;
    write[35] = 0xA2;
    write[36] = 0xA3;
    EXPECT_EQ(inputs[1], write);
    EXPECT_EQ(outputSizes, (std::vector<std::size_t>{2078, 2078}));
}

TEST(UlvexCustomCommandTest, TheReturnCountIsCappedAtFive)
{
    const ulvex::CustomCommandControl control = [](std::span<const std::uint8_t>,
                                                   std::span<std::uint8_t> out) {
        vxmtp::MtpCommandDataOut answer{};
        answer.responseCode = kRespOk;
        // The record claims nine return parameters, but SendCustomCommand copies at most five and
        // leaves returned[5] unwritten.
        answer.numReturnParams = 9;
        for (std::uint32_t i = 0; i < 5; ++i)
            answer.returnParams[i] = 100 + i;
        std::memcpy(out.data(), &answer, sizeof answer);
        return true;
    };
    unsigned int returned[8];
    std::fill(std::begin(returned), std::end(returned), kUntouched);
    unsigned int count = 0;
    ASSERT_EQ(ulvex::SendCustomCommand(control, 0x9D04, nullptr, 0, ULVEX_MTP_PHASE_NONE, returned, &count,
                                       nullptr, nullptr),
              1);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::vector<unsigned int>(returned, returned + 5),
              (std::vector<unsigned int>{100, 101, 102, 103, 104}));
    EXPECT_EQ(returned[5], kUntouched);
}

TEST(UlvexCustomCommandTest, AnOutputRecordClaimingMoreThanItsAreaIsRefused)
{
    const ulvex::CustomCommandControl control = [](std::span<const std::uint8_t>,
                                                   std::span<std::uint8_t> out) {
        vxmtp::MtpCommandDataOut answer{};
        answer.responseCode = kRespOk;
        // The record claims 3000 bytes, more than a read may bring (see
        // AReadLongerThanTheRecordFails) though the caller's 4096 would hold them. The call fails
        // and leaves the caller's buffer, length and count as they were.
        answer.readDataSize = 3000;
        std::memcpy(out.data(), &answer, sizeof answer);
        return true;
    };
    Bytes data(4096, 0x5A);
    unsigned int length = static_cast<unsigned int>(data.size());
    unsigned int returned[ULVEX_MTP_MAX_PARAMS];
    unsigned int count = kUntouched;
    EXPECT_EQ(ulvex::SendCustomCommand(control, 0x9D05, nullptr, 0, ULVEX_MTP_PHASE_READ, returned, &count,
                                       data.data(), &length),
              0);
    EXPECT_EQ(length, 4096u);
    EXPECT_EQ(count, kUntouched);
    EXPECT_EQ(data, Bytes(4096, 0x5A));
}

TEST(UlvexCustomCommandTest, AFailedControlCallGivesZero)
{
    // The callback counts its calls to show that a failed control call is not retried.
    int calls = 0;
    const ulvex::CustomCommandControl control = [&](std::span<const std::uint8_t>,
                                                    std::span<std::uint8_t> out) {
        ++calls;
        vxmtp::MtpCommandDataOut answer{};
        answer.responseCode = kRespOk; // whatever the record holds, the call failed
        std::memcpy(out.data(), &answer, sizeof answer);
        return false;
    };
    unsigned int returned[ULVEX_MTP_MAX_PARAMS];
    unsigned int count = kUntouched;
    EXPECT_EQ(ulvex::SendCustomCommand(control, 0x9D04, nullptr, 0, ULVEX_MTP_PHASE_NONE, returned, &count,
                                       nullptr, nullptr),
              0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(count, kUntouched);
}

// ---- The list of MTP devices ----

// Only a supported monitor is listed (see UlvexMtpListTest): the monitor here has such IDs.
TEST_F(UlvexMtpTest, ListsTheOneMtpDeviceAmongThree)
{
    // The two other devices on the bus have unsupported IDs and are not listed.
    AddUsb(0x1111, 0x2222, "A1");
    AddMonitor(kVid, 0x5D01, u"SER42", "SER42", u"Maker Co", u"FW 2.01");
    AddUsb(0x5555, 0x6666, "B2");

    // Two slots are filled with markers: only slot 0 is written, and slot 1 keeps v1, p1, m1 and
    // r1. IDs come back as four upper-case hex digits.
    char ids[2][2][ULVEX_ID_TEXT_SIZE] = {{"v0", "p0"}, {"v1", "p1"}};
    char manufacturers[2][ULVEX_MANUFACTURER_SIZE] = {"m0", "m1"};
    char versions[2][16] = {"r0", "r1"};
    char *vendorIds[2] = {ids[0][0], ids[1][0]};
    char *productIds[2] = {ids[0][1], ids[1][1]};
    char *manufacturerOuts[2] = {manufacturers[0], manufacturers[1]};
    char *versionOuts[2] = {versions[0], versions[1]};

    // 16 is the size of each version buffer and 2 the most devices to list.
    ASSERT_EQ(GetMtpDeviceInfo(vendorIds, productIds, manufacturerOuts, versionOuts, 16, 2), 1);
    EXPECT_STREQ(vendorIds[0], "3A7E");
    EXPECT_STREQ(productIds[0], "5D01");
    EXPECT_STREQ(manufacturers[0], "Maker Co");
    EXPECT_STREQ(versions[0], "FW 2.01");
    EXPECT_STREQ(vendorIds[1], "v1");
    EXPECT_STREQ(productIds[1], "p1");
    EXPECT_STREQ(manufacturers[1], "m1");
    EXPECT_STREQ(versions[1], "r1");
    // Listing leaves no transport open.
    EXPECT_EQ(*live, 0);

    // Without manufacturer and version outputs the IDs still come.
    EXPECT_EQ(GetMtpDeviceInfo(vendorIds, productIds, nullptr, nullptr, 0, 2), 1);
}

TEST_F(UlvexMtpTest, TheListStopsAtTheMaximum)
{
    SimMtpMonitor &first = AddMonitor(kVid, 0x5D01, u"SER1", "SER1");
    SimMtpMonitor &second = AddMonitor(kVid, 0x5D02, u"SER2", "SER2");

    char vendor[ULVEX_ID_TEXT_SIZE] = "v";
    char product[ULVEX_ID_TEXT_SIZE] = "p";
    char *vendorIds[1] = {vendor};
    char *productIds[1] = {product};
    char manufacturer[ULVEX_MANUFACTURER_SIZE] = "m";
    char *manufacturers[1] = {manufacturer};

    // A maximum of 0 returns 0 without writing any output or sending any operation to either
    // monitor.
    EXPECT_EQ(GetMtpDeviceInfo(vendorIds, productIds, manufacturers, nullptr, 0, 0), 0);
    EXPECT_STREQ(vendor, "v");
    EXPECT_STREQ(manufacturer, "m");
    EXPECT_TRUE(first.OperationLog().empty());
    EXPECT_TRUE(second.OperationLog().empty());

    // With a maximum of 1, the first monitor is asked and listed, and the walk stops before the
    // second.
    EXPECT_EQ(GetMtpDeviceInfo(vendorIds, productIds, manufacturers, nullptr, 0, 1), 1);
    EXPECT_STREQ(product, "5D01");
    EXPECT_FALSE(first.OperationLog().empty());
    EXPECT_TRUE(second.OperationLog().empty()); // never asked

    // A null vendor ID array gives 0.
    EXPECT_EQ(GetMtpDeviceInfo(nullptr, productIds, manufacturers, nullptr, 0, 1), 0);
}

// The clock sequence looks the monitor up twice, each time sending one vendor operation: a monitor
// that keeps one session from plug-in to removal and refuses an id that does not rise is found
// both times, and its two operations carry rising ids within the one session.
TEST_F(UlvexMtpTest, TwoLookupsShareTheMonitorsSession)
{
    // CheckTransactionIds makes the monitor refuse any transaction id that does not rise.
    SimMtpMonitor &sim = AddMonitor(kVid, kPid, u"SER", "SER");
    sim.CheckTransactionIds(true);
    sim.ScriptVendorOperation(kOpNone, {});
    sim.ScriptVendorOperation(kOpWrite, {DataPhase::Out, kRespOk, {}, {}});
    unsigned int returned[ULVEX_MTP_MAX_PARAMS];
    unsigned int count = 0;
    char version[32];
    const auto lookUp = [&] {
        ULVEX_MTP_DEVICE *device = nullptr;
        EXPECT_EQ(GetVersionStringbyMtpInfo(kVid, kPid, nullptr, version, sizeof version, &device), 1);
        return device;
    };
    {
        // The first reference is released at the closing brace before the second lookup, so the
        // rising ids must carry across that release.
        DeviceRef ref{lookUp()};
        ASSERT_NE(ref.device, nullptr);
        EXPECT_EQ(SendMTPCmd(ref.device, kOpNone, nullptr, 0, ULVEX_MTP_PHASE_NONE, returned, &count, nullptr,
                             nullptr),
                  1);
    }
    {
        DeviceRef ref{lookUp()};
        ASSERT_NE(ref.device, nullptr);
        Bytes record(36, 0);
        unsigned int length = 36;
        EXPECT_EQ(SendMTPCmd(ref.device, kOpWrite, nullptr, 0, ULVEX_MTP_PHASE_WRITE, returned, &count,
                             record.data(), &length),
                  1);
    }
    const auto vendor = sim.VendorLog();
    ASSERT_EQ(vendor.size(), 2u);
    EXPECT_LT(vendor[0].transactionId, vendor[1].transactionId);
    // Every operation the monitor saw, the lookups' own included, passed the id check.
    for (const auto &o : sim.OperationLog())
        EXPECT_NE(o.response, vxmtp::kRespInvalidTransactionId);
}

// The list walks every USB device present, but a phone (or any other device) is none of the library's
// business: it is not opened, gets no session and no vendor request, even when it would answer them.
// Only devices with the IDs of a supported monitor are asked.
TEST(UlvexMtpListTest, OnlySupportedMonitorsAreOpenedOrAsked)
{
    // Devices come from the bus source set below, with the device source emptied. BusGuard resets
    // the bus source on every exit, including the early return of a failed ASSERT.
    vxtest::FakeSysfs sysfs;
    sysfs.AddRootHub(1, 8);
    vxmtp::SetDeviceSource({});
    struct BusGuard
    {
        ~BusGuard() { vxmtp::SetUsbBusSource({}); }
    } guard;

    // A phone whose vendor-specific interface has no string but whose Microsoft OS descriptors name
    // MTP, and a phone whose interface calls itself MTP; both would open a session.
    vxsim::SimMtpMonitor phoneA, phoneB, monitor;
    for (vxsim::SimMtpMonitor *sim : {&phoneA, &phoneB, &monitor})
    {
        sim->Info().serialNumber = u"SER";
        sim->Info().deviceVersion = u"VMA1 2.01";
    }
    vxsim::SimUsbDescriptors a;
    a.vendorId = 0x18D1;
    a.productId = 0x4EE1;
    a.ports = {1};
    // The OS string and vendorCode carry the same code, which a host uses to fetch the compat ID
    // that names MTP.
    a.osString = vxsim::MsOsStringDescriptor(0x42);
    a.vendorCode = 0x42;
    a.compatId = vxsim::CompatIdDescriptor({{0, "MTP"}});
    vxsim::SimUsbDescriptors b;
    b.vendorId = 0x04E8;
    b.productId = 0x6860;
    b.ports = {2};
    b.strings[4] = "MTP";
    // The monitor's vendor with a product the program does not support.
    vxsim::SimUsbDescriptors c = b;
    c.vendorId = VORMATIK_MONITOR_VENDOR_ID;
    c.productId = 0x0001;
    c.ports = {3};
    // c and m copy b, so both also call their interface MTP; only the product ID separates the
    // unsupported c from the supported m.
    vxsim::SimUsbDescriptors m = b;
    m.vendorId = VORMATIK_MONITOR_VENDOR_ID;
    m.productId = 0x5D01;
    m.ports = {4};
    vxsim::SimMtpMonitor sibling;
    // The sibling has the serial SER too, so only its product ID keeps it out.
    sibling.Info().serialNumber = u"SER";
    const std::vector<std::shared_ptr<vxsim::SimUsbDevice>> foreign = {
        std::make_shared<vxsim::SimUsbDevice>(phoneA, a), std::make_shared<vxsim::SimUsbDevice>(phoneB, b),
        std::make_shared<vxsim::SimUsbDevice>(sibling, c)};
    auto mon = std::make_shared<vxsim::SimUsbDevice>(monitor, m);
    // The bus is rebuilt on each call with the three foreign devices first and the monitor last,
    // so the walk passes every one of them.
    vxmtp::SetUsbBusSource([&] {
        vxmtp::UsbBus bus(foreign.begin(), foreign.end());
        bus.push_back(mon);
        return bus;
    });
    int port = 1;
    // Each device also gets a sysfs entry on ports 1 to 4 in order, with the serial SER and its
    // interface string, empty where it has none.
    for (const vxsim::SimUsbDescriptors &d : {a, b, c, m})
    {
        vxtest::FakeUsbDevice spec = vxtest::UsbDevice(d.vendorId, d.productId, "SER");
        spec.interfaceStrings = {d.strings.count(4) ? d.strings.at(4) : std::string()};
        sysfs.AddUsbDevice("usb1", port++, spec);
    }

    char ids[4][2][ULVEX_ID_TEXT_SIZE] = {};
    char *vendorIds[4] = {ids[0][0], ids[1][0], ids[2][0], ids[3][0]};
    char *productIds[4] = {ids[0][1], ids[1][1], ids[2][1], ids[3][1]};
    // There is room for four, but only the monitor is listed, in slot 0.
    ASSERT_EQ(GetMtpDeviceInfo(vendorIds, productIds, nullptr, nullptr, 0, 4), 1);
    EXPECT_STREQ(productIds[0], "5D01");
    // The counters and logs show that the foreign devices were never opened, sent control requests
    // or asked for strings, and that no MTP session started on them.
    EXPECT_GT(mon->opens, 0);
    for (const auto &device : foreign)
    {
        SCOPED_TRACE(device->Location().SysfsName());
        EXPECT_EQ(device->opens, 0);
        EXPECT_TRUE(device->controlRequests.empty());
        EXPECT_TRUE(device->stringsRead.empty());
    }
    for (vxsim::SimMtpMonitor *sim : {&phoneA, &phoneB, &sibling})
    {
        EXPECT_TRUE(sim->OperationLog().empty());
        EXPECT_FALSE(sim->SessionOpen());
    }

    // IDs of 0 name no device: nothing is asked either.
    char version[32] = {};
    // A zero in either ID makes the lookup fail without opening any device, even when the other ID
    // matches a phone.
    for (const auto &[vendor, product] :
         {std::pair<unsigned short, unsigned short>{0, 0}, {0, 0x4EE1}, {0x18D1, 0}})
        EXPECT_EQ(GetVersionStringbyMtpInfo(vendor, product, nullptr, version, sizeof version, nullptr), 0);
    for (const auto &device : foreign)
        EXPECT_EQ(device->opens, 0) << device->Location().SysfsName();
}
