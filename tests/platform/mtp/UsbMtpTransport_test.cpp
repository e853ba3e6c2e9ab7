#include "platform/mtp/MtpDeviceManager.h"
#include "platform/mtp/UsbMtpTransport.h"
#include "tests/support/fake_sysfs/FakeSysfs.h"
#include "tests/support/sim_mtp/SimMtpMonitor.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <algorithm>
#include <filesystem>

using namespace vxmtp;

TEST(UsbMtpTransport, InterfaceClasses)
{
    struct Case
    {
        std::uint8_t cls, sub, proto;
        const char *name;
        bool mtp;
    } cases[] = {
        {6, 1, 1, "", true},
        {6, 1, 1, "anything", true},
        {6, 1, 0, "", false},
        {6, 2, 1, "", false},
        {0xFF, 0xFF, 0, "MTP", true},
        {0xFF, 0, 0, "MTP", true},
        {0xFF, 0xFF, 0, "mtp", false},
        {0xFF, 0xFF, 0, "MTP ", true},
        {0xFF, 0xFF, 0, "", false},
        {8, 6, 0x50, "MTP", false},
        {3, 0, 0, "", false},
        // libmtp takes a vendor-specific interface whose string contains "MTP" anywhere.
        {0xFF, 0xFF, 0, "Maker MTP", true},
        {0xFF, 0xFF, 0, "MTP Device", true},
        {0xFF, 0xFF, 0, "M T P", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsMtpInterfaceClass(c.cls, c.sub, c.proto, c.name), c.mtp)
            << int(c.cls) << "/" << int(c.sub) << "/" << int(c.proto) << " '" << c.name << "'";
    // A string read from the device ends at a NUL character, as the kernel shows it in sysfs and
    // libmtp reads it: the same interface counts the same whichever way its string was read.
    EXPECT_FALSE(IsMtpInterfaceClass(0xFF, 0xFF, 0, std::string("Sync\0MTP", 8)));
    EXPECT_TRUE(IsMtpInterfaceClass(0xFF, 0xFF, 0, std::string("MTP\0Sync", 8)));
    EXPECT_TRUE(NeedsInterfaceString(0xFF));
    EXPECT_FALSE(NeedsInterfaceString(6));
}

TEST(UsbMtpTransport, EndpointsOfAnInterface)
{
    libusb_endpoint_descriptor eps[4] = {};
    eps[0].bEndpointAddress = 0x81;
    eps[0].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    eps[0].wMaxPacketSize = 512;
    eps[1].bEndpointAddress = 0x02;
    eps[1].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    eps[1].wMaxPacketSize = 512;
    eps[2].bEndpointAddress = 0x83;
    eps[2].bmAttributes = LIBUSB_TRANSFER_TYPE_INTERRUPT;
    eps[2].wMaxPacketSize = 28;
    eps[3].bEndpointAddress = 0x84; // a second bulk-in is not ours
    eps[3].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    eps[3].wMaxPacketSize = 64;
    libusb_interface_descriptor alt = {};
    alt.bNumEndpoints = 4;
    alt.endpoint = eps;
    MtpEndpoints ep = FindMtpEndpoints(alt);
    EXPECT_TRUE(ep.Complete());
    EXPECT_EQ(ep.bulkIn, 0x81);
    EXPECT_EQ(ep.bulkOut, 0x02);
    EXPECT_EQ(ep.interruptIn, 0x83);
    EXPECT_EQ(ep.maxPacketSize, 512);

    // Without the interrupt endpoint the interface is not usable.
    alt.bNumEndpoints = 2;
    EXPECT_FALSE(FindMtpEndpoints(alt).Complete());
    // An interrupt-out endpoint does not count.
    eps[2].bEndpointAddress = 0x03;
    alt.bNumEndpoints = 3;
    EXPECT_FALSE(FindMtpEndpoints(alt).Complete());
}

// This machine has no USB bus: discovery, and the facade over it, find nothing and do not fail.
TEST(UsbMtpTransport, DiscoveryWithoutUsbFindsNothing)
{
    const bool noBus = !std::filesystem::exists("/dev/bus/usb");
    const std::vector<MtpDeviceCandidate> found = DiscoverUsbMtpDevices();
    for (const MtpDeviceCandidate &c : found)
    {
        EXPECT_TRUE(static_cast<bool>(c.open));
        EXPECT_NE(c.location.busNumber, 0);
    }
    if (!noBus)
        GTEST_SKIP() << "a USB bus is present; only the absence of failure was checked";
    EXPECT_TRUE(found.empty());
    SetDeviceSource({});
    EXPECT_TRUE(MtpDeviceManager::EnumerateDevices().empty());
    EXPECT_TRUE(MtpDeviceManager::EnumerateDevices(0x1234, 0x5678).empty());
}

namespace
{
// A device on a simulated bus: its descriptors, and what opening it would do, counted.
class FakeBusDevice : public UsbBusDevice
{
  public:
    FakeBusDevice(std::uint16_t vid, std::uint16_t pid, std::uint8_t port,
                  std::vector<UsbInterfaceSetting> settings, std::string interfaceName,
                  vxsim::SimMtpMonitor *sim = nullptr)
        : m_vid(vid), m_pid(pid), m_port(port), m_settings(std::move(settings)),
          m_name(std::move(interfaceName)), m_sim(sim)
    {
    }
    bool Ids(std::uint16_t &vendorId, std::uint16_t &productId) override
    {
        vendorId = m_vid;
        productId = m_pid;
        return true;
    }
    UsbLocation Location() override { return UsbLocation{m_vid, m_pid, 1, {m_port}}; }
    bool Interfaces(std::vector<UsbInterfaceSetting> &settings) override
    {
        settings = m_settings;
        return true;
    }
    std::string ReadString(std::uint8_t) override
    {
        ++opens;
        return m_name;
    }
    TransferStatus OpenInterface(const UsbInterfaceSetting &,
                                 std::unique_ptr<PtpTransport> &transport) override
    {
        ++opens;
        if (!m_sim)
            return TransferStatus::Error;
        transport = m_sim->Connect();
        return transport ? TransferStatus::Ok : TransferStatus::Busy;
    }

    int opens = 0;

  private:
    std::uint16_t m_vid, m_pid;
    std::uint8_t m_port;
    std::vector<UsbInterfaceSetting> m_settings;
    std::string m_name;
    vxsim::SimMtpMonitor *m_sim;
};

UsbInterfaceSetting Setting(std::uint8_t cls, std::uint8_t sub, std::uint8_t proto, std::uint8_t number = 0)
{
    UsbInterfaceSetting s;
    s.number = number;
    s.cls = cls;
    s.subClass = sub;
    s.protocol = proto;
    s.stringIndex = 4;
    s.endpoints = MtpEndpoints{0x81, 0x02, 0x83, 512};
    return s;
}

class ScopedUsbBus
{
  public:
    explicit ScopedUsbBus(UsbBus bus)
    {
        SetUsbBusSource([bus] { return bus; });
    }
    ~ScopedUsbBus() { SetUsbBusSource({}); }
};
} // namespace

// The monitor beside unrelated devices, some of them with a vendor-specific interface that calls
// itself MTP (a phone), a camera of the still-image class, a vendor-specific dongle: discovery for
// the monitor's IDs opens the monitor and nothing else. Asked for any device, it still finds every
// MTP interface.
TEST(UsbMtpTransport, DiscoveryOpensOnlyDevicesOfTheIdsAskedFor)
{
    constexpr std::uint16_t kVid = 0x3A7E, kPid = 0x5D01;
    vxsim::SimMtpMonitor monitor;
    monitor.Info().serialNumber = u"MONITOR1";
    auto phone =
        std::make_shared<FakeBusDevice>(0x18D1, 0x4EE1, 1, std::vector{Setting(0xFF, 0xFF, 0)}, "MTP");
    auto dongle =
        std::make_shared<FakeBusDevice>(0x0BDA, 0x8153, 2, std::vector{Setting(0xFF, 0xFF, 0)}, "Ethernet");
    auto camera = std::make_shared<FakeBusDevice>(0x04A9, 0x3218, 3, std::vector{Setting(6, 1, 1)}, "");
    // Same vendor, another product: not the one asked for either.
    auto sibling =
        std::make_shared<FakeBusDevice>(kVid, 0x1111, 4, std::vector{Setting(0xFF, 0xFF, 0)}, "MTP");
    auto mon = std::make_shared<FakeBusDevice>(
        kVid, kPid, 5, std::vector{Setting(8, 6, 0x50, 0), Setting(0xFF, 0xFF, 0, 1)}, "MTP", &monitor);
    const std::vector<std::shared_ptr<FakeBusDevice>> others = {phone, dongle, camera, sibling};
    ScopedUsbBus bus(UsbBus{phone, dongle, camera, sibling, mon});
    SetDeviceSource({});

    const auto devices = MtpDeviceManager::EnumerateDevices(kVid, kPid);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->SerialNumber(), u"MONITOR1");
    EXPECT_EQ(devices[0]->Location().portNumbers, (std::vector<std::uint8_t>{5}));
    for (const auto &other : others)
        EXPECT_EQ(other->opens, 0) << other->Location().SysfsName();
    EXPECT_EQ(mon->opens, 2) << "its interface string, then its interface";

    const auto any = DiscoverMtpDevices(UsbBus{phone, dongle, camera, sibling, mon}, 0, 0);
    std::vector<std::uint16_t> found;
    for (const auto &c : any)
        found.push_back(c.location.vendorId);
    EXPECT_EQ(found, (std::vector<std::uint16_t>{0x18D1, 0x04A9, kVid, kVid}));
}

namespace
{
constexpr std::uint16_t kMonitorVid = 0x3A7E, kMonitorPid = 0x5D01;

// The simulated monitor on a bus of its own at 1-1, with the vendor-specific interface as described.
struct MonitorOnBus
{
    vxsim::SimMtpMonitor sim;
    std::shared_ptr<vxsim::SimUsbDevice> usb;

    explicit MonitorOnBus(vxsim::SimUsbDescriptors d)
    {
        sim.Info().serialNumber = u"MONITOR1";
        d.vendorId = kMonitorVid;
        d.productId = kMonitorPid;
        d.ports = {1};
        usb = std::make_shared<vxsim::SimUsbDevice>(sim, std::move(d));
    }
    std::size_t Found(std::uint16_t vid = kMonitorVid, std::uint16_t pid = kMonitorPid)
    {
        ScopedUsbBus bus(UsbBus{usb});
        SetDeviceSource({});
        return MtpDeviceManager::EnumerateDevices(vid, pid).size();
    }
};
} // namespace

// A vendor-specific interface whose string names MTP among other words ("Maker MTP") is the monitor's
// MTP interface; one named otherwise is not.
TEST(UsbMtpTransport, AVendorInterfaceWhoseNameContainsMtpIsFound)
{
    const struct
    {
        const char *name;
        std::size_t found;
    } cases[] = {{"Maker MTP", 1}, {"MTP", 1}, {"Maker Sync", 0}, {"", 0}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        vxsim::SimUsbDescriptors d;
        d.strings[4] = c.name;
        MonitorOnBus m(d);
        EXPECT_EQ(m.Found(), c.found);
        EXPECT_EQ(m.usb->stringsRead, std::vector<std::uint8_t>{4});
    }
}

// Where sysfs shows the interface (the "interface" attribute the kernel read at enumeration), its
// string is taken from there and the device is opened only to claim the interface. sysfs counts
// only for the same device (its IDs) and the same interface; otherwise the device is asked.
TEST(UsbMtpTransport, TheInterfaceStringIsReadFromSysfs)
{
    const struct
    {
        const char *what;
        std::uint16_t sysfsPid;
        std::string sysfsName;
        std::size_t found;
        std::vector<std::uint8_t> stringsRead;
        int opens; // the string, the OS string descriptor, the interface
    } cases[] = {
        {"sysfs names it MTP", kMonitorPid, "Maker MTP", 1, {}, 1},
        {"sysfs names it otherwise", kMonitorPid, "Maker Sync", 0, {}, 1},
        {"sysfs shows no string for it", kMonitorPid, "", 0, {}, 1},
        {"another device at that place in sysfs", 0x1111, "Maker Sync", 1, {4}, 2},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        vxtest::FakeSysfs sysfs;
        sysfs.AddRootHub(1);
        vxtest::FakeUsbDevice spec = vxtest::UsbDevice(kMonitorVid, c.sysfsPid, "MONITOR1");
        spec.interfaceStrings = {c.sysfsName};
        ASSERT_EQ(sysfs.AddUsbDevice("usb1", 1, spec), "1-1");
        vxsim::SimUsbDescriptors d;
        d.strings[4] = "Maker MTP";
        MonitorOnBus m(d);
        EXPECT_EQ(m.Found(), c.found);
        EXPECT_EQ(m.usb->stringsRead, c.stringsRead);
        EXPECT_EQ(m.usb->opens, c.opens);
    }
}

// sysfs shows the interfaces of the active configuration only. An interface of another configuration
// with the same number, alternate setting and class is not the one sysfs names: its string is read
// from the device.
TEST(UsbMtpTransport, SysfsNamesOnlyTheActiveConfigurationsInterfaces)
{
    vxtest::FakeSysfs sysfs;
    sysfs.AddRootHub(1);
    vxtest::FakeUsbDevice spec = vxtest::UsbDevice(kMonitorVid, kMonitorPid, "MONITOR1");
    spec.interfaceStrings = {"Maker Sync"};
    ASSERT_EQ(sysfs.AddUsbDevice("usb1", 1, spec), "1-1");
    vxsim::SimUsbDescriptors d;
    UsbInterfaceSetting sync;
    sync.configuration = 1;
    sync.cls = 0xFF;
    sync.subClass = 0xFF;
    sync.stringIndex = 5;
    sync.endpoints = MtpEndpoints{0x81, 0x02, 0x83, 512};
    UsbInterfaceSetting mtp = sync;
    mtp.configuration = 2;
    mtp.stringIndex = 4;
    d.interfaces = {sync, mtp};
    d.strings[4] = "Maker MTP";
    d.strings[5] = "Maker Sync";
    MonitorOnBus m(d);
    EXPECT_EQ(m.Found(), 1u);
    EXPECT_EQ(m.usb->stringsRead, std::vector<std::uint8_t>{4}) << "the active one's string came from sysfs";
}

// An interface that does not name MTP still counts when the device's Microsoft OS descriptors (string
// 0xEE "MSFT100", then the extended compat ID through its vendor request) give "MTP" as the compatible
// ID of that interface's function. They are asked only of a device whose IDs were asked for.
TEST(UsbMtpTransport, TheMicrosoftOsDescriptorsCanNameTheInterfaceMtp)
{
    const struct
    {
        const char *what;
        std::vector<std::uint8_t> osString;
        std::vector<std::uint8_t> compatId;
        std::size_t found;
        std::vector<std::uint16_t> requests;
    } cases[] = {
        {"compatible ID MTP",
         vxsim::MsOsStringDescriptor(0x54),
         vxsim::CompatIdDescriptor({{0, "MTP"}}),
         1,
         {0x0600, 0x5404}},
        {"compatible ID PTP",
         vxsim::MsOsStringDescriptor(0x54),
         vxsim::CompatIdDescriptor({{0, "PTP"}}),
         0,
         {0x0600, 0x5404}},
        {"MTP for another interface",
         vxsim::MsOsStringDescriptor(0x54),
         vxsim::CompatIdDescriptor({{0, "WINUSB"}, {2, "MTP"}}),
         0,
         {0x0600, 0x5404}},
        {"no OS string", {}, vxsim::CompatIdDescriptor({{0, "MTP"}}), 0, {0x0600}},
        {"compat ID stalls", vxsim::MsOsStringDescriptor(0x54), {}, 0, {0x0600, 0x5404}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        vxsim::SimUsbDescriptors d;
        d.strings[4] = "Maker Sync";
        d.osString = c.osString;
        d.vendorCode = 0x54;
        d.compatId = c.compatId;
        MonitorOnBus m(d);
        EXPECT_EQ(m.Found(), c.found);
        EXPECT_EQ(m.usb->controlRequests, c.requests);
    }

    // Asked for any device, none is probed that way.
    vxsim::SimUsbDescriptors d;
    d.osString = vxsim::MsOsStringDescriptor(0x54);
    d.vendorCode = 0x54;
    d.compatId = vxsim::CompatIdDescriptor({{0, "MTP"}});
    MonitorOnBus m(d);
    EXPECT_EQ(m.Found(0, 0), 0u);
    EXPECT_TRUE(m.usb->controlRequests.empty());
}

// A device whose MTP interface is in a configuration other than the active one (a vendor-specific
// first configuration, MTP in the second, as some devices are built): every configuration is
// searched, the active one's interfaces first, and each setting names its configuration so that
// claiming it can select that configuration.
TEST(UsbMtpTransport, EveryConfigurationIsSearched)
{
    libusb_endpoint_descriptor mtpEps[3] = {};
    mtpEps[0].bEndpointAddress = 0x81;
    mtpEps[0].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    mtpEps[0].wMaxPacketSize = 512;
    mtpEps[1].bEndpointAddress = 0x02;
    mtpEps[1].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    mtpEps[1].wMaxPacketSize = 64;
    mtpEps[2].bEndpointAddress = 0x83;
    mtpEps[2].bmAttributes = LIBUSB_TRANSFER_TYPE_INTERRUPT;
    libusb_interface_descriptor storage = {};
    storage.bInterfaceClass = 8;
    storage.bInterfaceSubClass = 6;
    storage.bInterfaceProtocol = 0x50;
    libusb_interface_descriptor mtp = {};
    mtp.bInterfaceNumber = 0;
    mtp.bInterfaceClass = 6;
    mtp.bInterfaceSubClass = 1;
    mtp.bInterfaceProtocol = 1;
    mtp.bNumEndpoints = 3;
    mtp.endpoint = mtpEps;
    libusb_interface storageItf = {};
    storageItf.altsetting = &storage;
    storageItf.num_altsetting = 1;
    libusb_interface mtpItf = {};
    mtpItf.altsetting = &mtp;
    mtpItf.num_altsetting = 1;
    libusb_config_descriptor first = {};
    first.bConfigurationValue = 1;
    first.bNumInterfaces = 1;
    first.interface = &storageItf;
    libusb_config_descriptor second = {};
    second.bConfigurationValue = 2;
    second.bNumInterfaces = 1;
    second.interface = &mtpItf;
    const libusb_config_descriptor *configs[] = {&first, &second};

    for (const int active : {1, 2, 0})
    {
        SCOPED_TRACE(active);
        const std::vector<UsbInterfaceSetting> settings = InterfaceSettings(configs, active);
        ASSERT_EQ(settings.size(), 2u);
        EXPECT_EQ(settings[0].configuration, active == 2 ? 2 : 1) << "the active configuration first";
        const auto found = std::find_if(settings.begin(), settings.end(),
                                        [](const UsbInterfaceSetting &s) { return s.cls == 6; });
        ASSERT_NE(found, settings.end());
        EXPECT_EQ(found->configuration, 2);
        EXPECT_TRUE(found->endpoints.Complete());
        EXPECT_EQ(found->endpoints.maxPacketSize, 512);
    }
    EXPECT_TRUE(InterfaceSettings({}, 1).empty());
}

// Discoveries share the process's one libusb context instead of starting one each.
TEST(UsbMtpTransport, OneLibusbContextForTheProcess)
{
    SetUsbBusSource({});
    DiscoverUsbMtpDevices();
    void *first = UsbContextHandle();
    DiscoverUsbMtpDevices(0x1234, 0x5678);
    DiscoverUsbMtpDevices();
    if (first == nullptr)
        GTEST_SKIP() << "libusb cannot start on this machine";
    EXPECT_EQ(UsbContextHandle(), first);
    EXPECT_EQ(UsbContextStarts(), 1u);
}

// An interface whose bulk endpoints differ in packet size keeps both sizes.
TEST(UsbMtpTransport, EachBulkEndpointKeepsItsPacketSize)
{
    libusb_endpoint_descriptor eps[3] = {};
    eps[0].bEndpointAddress = 0x81;
    eps[0].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    eps[0].wMaxPacketSize = 512;
    eps[1].bEndpointAddress = 0x02;
    eps[1].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    eps[1].wMaxPacketSize = 64;
    eps[2].bEndpointAddress = 0x83;
    eps[2].bmAttributes = LIBUSB_TRANSFER_TYPE_INTERRUPT;
    libusb_interface_descriptor alt = {};
    alt.bNumEndpoints = 3;
    alt.endpoint = eps;
    const MtpEndpoints ep = FindMtpEndpoints(alt);
    EXPECT_EQ(ep.maxPacketSize, 512);
    EXPECT_EQ(ep.outMaxPacketSize, 64);
}

namespace
{
// An opened device's configuration and claim calls, recorded: the active configuration changes only
// when the device (the kernel) takes the switch.
class RecordedClaimCalls : public UsbClaimCalls
{
  public:
    int active = 1;
    int switchAnswer = 0; // what SetConfiguration gives; 0 switches
    std::vector<std::string> calls;

    int GetConfiguration(int &value) override
    {
        calls.push_back("get");
        value = active;
        return 0;
    }
    int SetConfiguration(int value) override
    {
        calls.push_back("set " + std::to_string(value));
        if (switchAnswer == 0)
            active = value;
        return switchAnswer;
    }
    int ClaimInterface(int number) override
    {
        calls.push_back("claim " + std::to_string(number) + " in " + std::to_string(active));
        return 0;
    }
    int SetAltSetting(int number, int altSetting) override
    {
        calls.push_back("alt " + std::to_string(number) + "." + std::to_string(altSetting));
        return 0;
    }
    void ReleaseInterface(int number) override { calls.push_back("release " + std::to_string(number)); }
};
} // namespace

// The MTP interface is in configuration 2 while configuration 1 is active (a mass-storage interface
// whose volume is mounted, say). A switch the kernel refuses leaves configuration 1 active: claiming
// "interface 0" then would take configuration 1's interface 0 and set its driver (usb-storage under a
// mounted volume) aside. It is left alone, and the device counts as busy, saying why.
TEST(UsbMtpTransport, AnInterfaceOfAConfigurationThatCouldNotBeSelectedIsNotClaimed)
{
    UsbInterfaceSetting setting;
    setting.configuration = 2;
    setting.number = 0;
    for (const int refusal : {LIBUSB_ERROR_BUSY, LIBUSB_ERROR_IO, LIBUSB_ERROR_NOT_SUPPORTED})
    {
        SCOPED_TRACE(refusal);
        RecordedClaimCalls calls;
        calls.switchAnswer = refusal;
        std::string reason;
        EXPECT_EQ(ClaimInterfaceSetting(calls, setting, reason), TransferStatus::Busy);
        for (const std::string &call : calls.calls)
            EXPECT_EQ(call.rfind("claim", 0), std::string::npos) << call;
        EXPECT_NE(reason.find("configuration 2"), std::string::npos) << reason;
        EXPECT_NE(reason.find("configuration 1"), std::string::npos) << reason;
    }

    // Taken, the switch is followed by the claim in the configuration that has the interface.
    RecordedClaimCalls calls;
    setting.altSetting = 1;
    std::string reason;
    EXPECT_EQ(ClaimInterfaceSetting(calls, setting, reason), TransferStatus::Ok);
    EXPECT_EQ(calls.calls, (std::vector<std::string>{"get", "set 2", "get", "claim 0 in 2", "alt 0.1"}));
    EXPECT_TRUE(reason.empty()) << reason;

    // Already active: no switch.
    RecordedClaimCalls same;
    same.active = 2;
    EXPECT_EQ(ClaimInterfaceSetting(same, setting, reason), TransferStatus::Ok);
    EXPECT_EQ(same.calls, (std::vector<std::string>{"get", "claim 0 in 2", "alt 0.1"}));
}
