// Discovery filter. `UsbMtpTransport` finds MTP interfaces in bus/port order over a `UsbBus` of
// `UsbBusDevice`s (libusb's device list; `SetUsbBusSource` puts a simulated bus behind it in tests,
// `vxsim::SimUsbDevice` puts the simulated monitor on it). An interface counts as libmtp counts it: class
// 6/1/1, or vendor-specific (0xFF) with a string that contains "MTP" ("MTP", "Maker MTP"; a NUL character
// ends the string, as the kernel reads it). The string is taken from sysfs where the kernel shows it
// (`interface` in `<dev>:<config>.<n>`, only when that folder's device has the IDs, the active configuration
// is the interface's own, and the interface has its number, alternate setting and class; no attribute: no
// string), so only a device sysfs does not show is opened to read it. When no interface names MTP and both
// IDs were asked for, the device is asked for its Microsoft OS descriptors as libmtp asks: string 0xEE must
// be "MSFT100" (`ParseMsOsStringDescriptor`, `MsOsDescriptor.h`), its vendor code then fetches the extended
// compat ID descriptor (index 4), and a vendor-specific interface counts when its function's compatible ID is
// "MTP" (`CompatIdNamesMtp`: the section of that interface number, or the only one). Both readers check every
// length and count against the bytes received (`ms_os_descriptor_fuzz`). `EnumerateDevices(vid, pid)` hands
// its IDs down (`DiscoverUsbMtpDevices(vid, pid)`): the device descriptor's IDs, which the system holds and
// which are read without opening the device, are compared first, so a device check (one per
// `WM_DEVICECHANGE`) never opens, and so never wakes or disturbs, a device of other IDs; the callers ask only
// for IDs of the supported-device table (`device/SupportedDevices.h`). Only a candidate is opened: to read
// the string of a vendor-specific interface, then to claim the interface. 0 still matches any ID here, but no
// caller passes it: Ulvex's `GetVersionStringbyMtpInfo` answers 0 at once for an ID of 0, and
// `GetMtpDeviceInfo`, which walks every USB device present, looks up only those with the IDs of a supported
// monitor, so a phone plugged in beside the monitor is never opened, sessioned or sent the OS-descriptor
// request.
// Busy interface. A claim that fails with `LIBUSB_ERROR_BUSY` (a desktop MTP service holds the interface) is
// tried again up to 5 times, 250 ms apart (about a second in all), before the device counts as absent; the
// waits go through `PauseFor` (`MtpPause.h`), which tests replace.

#pragma once

#include "platform/mtp/MtpDeviceManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct libusb_interface_descriptor;
struct libusb_config_descriptor;

namespace vxmtp
{
// Endpoints of an MTP interface, 0 when missing.
struct MtpEndpoints
{
    std::uint8_t bulkIn = 0;
    std::uint8_t bulkOut = 0;
    std::uint8_t interruptIn = 0;
    std::uint16_t maxPacketSize = 0;    // of the bulk-in endpoint
    std::uint16_t outMaxPacketSize = 0; // of the bulk-out endpoint (0: as the bulk-in one)

    bool Complete() const { return bulkIn != 0 && bulkOut != 0 && interruptIn != 0; }
};

// Still image class 6/1/1, or a vendor-specific interface (class 0xFF) whose string contains "MTP"
// ("MTP", "Maker MTP"; up to a NUL character, which ends the string), as libmtp reads it.
bool IsMtpInterfaceClass(std::uint8_t cls, std::uint8_t subClass, std::uint8_t protocol,
                         const std::string &interfaceString);
// True when the class is 0xFF and the interface's string must be read to decide.
bool NeedsInterfaceString(std::uint8_t cls);
MtpEndpoints FindMtpEndpoints(const libusb_interface_descriptor &alt);

// One alternate setting of an interface, as its descriptor gives it.
struct UsbInterfaceSetting
{
    std::uint8_t configuration = 0; // bConfigurationValue of the configuration that has it
    std::uint8_t number = 0;
    std::uint8_t altSetting = 0;
    std::uint8_t cls = 0, subClass = 0, protocol = 0;
    std::uint8_t stringIndex = 0; // iInterface
    MtpEndpoints endpoints;
};

// One device on the bus as discovery sees it. The IDs, the location and the interfaces come from
// descriptors the system already holds; only ReadString and OpenInterface open the device (and so
// may wake it from suspend or disturb its driver).
class UsbBusDevice
{
  public:
    virtual ~UsbBusDevice() = default;
    virtual bool Ids(std::uint16_t &vendorId, std::uint16_t &productId) = 0;
    virtual UsbLocation Location() = 0;
    // The interfaces of every configuration, the active one's first.
    virtual bool Interfaces(std::vector<UsbInterfaceSetting> &settings) = 0;
    // A string descriptor as ASCII; empty when there is none or it cannot be read.
    virtual std::string ReadString(std::uint8_t index) = 0;
    // An IN control transfer on the default pipe (opens the device); data's size is the length
    // asked for, and it is cut to what arrived. False when the device cannot be opened or answers
    // with an error (a stall). Only the Microsoft OS descriptors are asked this way.
    virtual bool ControlIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                           std::uint16_t index, std::vector<std::uint8_t> &data)
    {
        (void)requestType, (void)request, (void)value, (void)index, (void)data;
        return false;
    }
    virtual TransferStatus OpenInterface(const UsbInterfaceSetting &setting,
                                         std::unique_ptr<PtpTransport> &transport) = 0;
};

// The interface settings of the configurations, the active one's (activeValue, its
// bConfigurationValue; 0 when none is set) first, each naming its configuration.
std::vector<UsbInterfaceSetting> InterfaceSettings(std::span<const libusb_config_descriptor *const> configs,
                                                   int activeValue);

// The calls on an opened device that claiming one of its interfaces makes: libusb's in the program,
// a stand-in in tests. Each gives a libusb status (0, or a LIBUSB_ERROR_ value).
class UsbClaimCalls
{
  public:
    virtual ~UsbClaimCalls() = default;
    virtual int GetConfiguration(int &value) = 0; // the active bConfigurationValue, 0 unconfigured
    virtual int SetConfiguration(int value) = 0;
    virtual int ClaimInterface(int number) = 0; // with a kernel driver on it set aside
    virtual int SetAltSetting(int number, int altSetting) = 0;
    virtual void ReleaseInterface(int number) = 0;
};

// Claims the interface of a setting on an opened device, in the setting's alternate setting, after
// selecting the setting's configuration when another one is active. Ok, or why not; reason says
// why in words when the claim was not even tried.
TransferStatus ClaimInterfaceSetting(UsbClaimCalls &calls, const UsbInterfaceSetting &setting,
                                     std::string &reason);

using UsbBus = std::vector<std::shared_ptr<UsbBusDevice>>;
using UsbBusSource = std::function<UsbBus()>;
// Replaces the libusb device list for the whole process (tests); an empty source restores it.
void SetUsbBusSource(UsbBusSource source);

// The string of an interface as sysfs shows it (the "interface" attribute of the interface's folder,
// empty when the folder has none), read without opening the device; nothing when sysfs does not show
// that device with these IDs, or not that interface in that configuration and alternate setting.
std::optional<std::string> InterfaceStringFromSysfs(const UsbLocation &location,
                                                    const UsbInterfaceSetting &setting);

// The MTP interfaces of the bus's devices whose IDs match (0 matches any), in bus/port order.
// A device of other IDs is never opened. Of the rest, a vendor-specific interface counts when its
// string (from sysfs, else read from the device) contains "MTP"; failing that, when both IDs were
// asked for, when the device's Microsoft OS descriptors name "MTP" as its compatible ID.
std::vector<MtpDeviceCandidate> DiscoverMtpDevices(const UsbBus &bus, std::uint16_t vendorId,
                                                   std::uint16_t productId);

// The process's libusb context (null while libusb cannot start), and how many this copy of the code
// started (tests: at most one).
void *UsbContextHandle();
std::size_t UsbContextStarts();

// The same over the USB bus. Finds nothing, without failing, when there is no USB bus or libusb
// cannot start.
std::vector<MtpDeviceCandidate> DiscoverUsbMtpDevices(std::uint16_t vendorId = 0,
                                                      std::uint16_t productId = 0);
} // namespace vxmtp
