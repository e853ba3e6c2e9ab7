#include "platform/mtp/UsbMtpTransport.h"

#include "platform/dev/DevRoots.h"
#include "platform/dev/Sysfs.h"
#include "platform/mtp/MsOsDescriptor.h"
#include "platform/sys/DeviceReport.h"

#include <libusb.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <string_view>

// The process's libusb context, started at its first use and kept until the process ends (a
// context starts libusb's event handling and its watch of the bus: one is enough). Null while
// libusb cannot start; it is tried again at the next use.
extern "C" __attribute__((visibility("default"))) void *vxmtp_UsbContext(void);

namespace
{
std::atomic<std::size_t> g_contextStarts{0};
}

extern "C" void *vxmtp_UsbContext(void)
{
    static std::mutex mutex;
    static libusb_context *context = nullptr;
    std::lock_guard lock(mutex);
    if (context == nullptr)
    {
        if (libusb_init(&context) == 0)
            ++g_contextStarts;
        else
            context = nullptr;
    }
    return context;
}

namespace vxmtp
{
namespace
{
// The program and the Ulvex library it loads each hold a copy of this code; the program exports
// its context under its C name and every copy uses the one it finds there (libusb itself is one
// shared library), so the process has one context. Without one exported, a copy keeps its own.
libusb_context *ProcessContext()
{
    using ContextFn = void *(*)();
    static const ContextFn get = [] {
        void *shared = ::dlsym(RTLD_DEFAULT, "vxmtp_UsbContext");
        return shared ? reinterpret_cast<ContextFn>(shared) : &vxmtp_UsbContext;
    }();
    return static_cast<libusb_context *>(get());
}

struct UsbDeviceRef
{
    libusb_device *device = nullptr;
    ~UsbDeviceRef()
    {
        if (device)
            libusb_unref_device(device);
    }
};

TransferStatus FromLibusb(int rc)
{
    switch (rc)
    {
    case LIBUSB_SUCCESS:
        return TransferStatus::Ok;
    case LIBUSB_ERROR_TIMEOUT:
        return TransferStatus::Timeout;
    case LIBUSB_ERROR_PIPE:
        return TransferStatus::Stall;
    case LIBUSB_ERROR_NO_DEVICE:
        return TransferStatus::NoDevice;
    case LIBUSB_ERROR_BUSY:
        return TransferStatus::Busy;
    case LIBUSB_ERROR_ACCESS:
        return TransferStatus::AccessDenied;
    default:
        return TransferStatus::Error;
    }
}

// bmRequestType of the still-image class requests: class, to the interface, in either direction.
constexpr std::uint8_t kClassToInterface = 0x21;
constexpr std::uint8_t kClassFromInterface = 0xA1;

class UsbMtpTransport : public PtpTransport
{
  public:
    UsbMtpTransport(std::shared_ptr<UsbDeviceRef> ref, libusb_device_handle *handle, int interfaceNumber,
                    MtpEndpoints endpoints)
        : m_ref(std::move(ref)), m_handle(handle), m_interface(interfaceNumber), m_ep(endpoints)
    {
    }
    ~UsbMtpTransport() override
    {
        libusb_release_interface(m_handle, m_interface);
        libusb_close(m_handle);
    }

    TransferStatus bulkOut(std::span<const std::uint8_t> data, unsigned timeoutMs) override
    {
        std::size_t sent = 0;
        do
        {
            const int chunk = static_cast<int>(std::min<std::size_t>(data.size() - sent, 1u << 20));
            int done = 0;
            // A halted pipe stays halted: the session clears it once the device has said why.
            const int rc =
                libusb_bulk_transfer(m_handle, m_ep.bulkOut, const_cast<std::uint8_t *>(data.data() + sent),
                                     chunk, &done, timeoutMs);
            if (rc != 0)
                return FromLibusb(rc);
            sent += static_cast<std::size_t>(done);
            if (done == 0 && chunk > 0)
                return TransferStatus::Error;
        } while (sent < data.size());
        return TransferStatus::Ok;
    }

    TransferStatus bulkIn(std::span<std::uint8_t> buffer, std::size_t &received, unsigned timeoutMs) override
    {
        received = 0;
        const int length =
            static_cast<int>(std::min<std::size_t>(buffer.size(), std::numeric_limits<int>::max()));
        int done = 0;
        const int rc = libusb_bulk_transfer(m_handle, m_ep.bulkIn, buffer.data(), length, &done, timeoutMs);
        if (rc != 0)
            return FromLibusb(rc);
        received = static_cast<std::size_t>(done);
        return TransferStatus::Ok;
    }

    TransferStatus classRequestOut(std::uint8_t request, std::span<const std::uint8_t> data,
                                   unsigned timeoutMs) override
    {
        const int rc = libusb_control_transfer(
            m_handle, kClassToInterface, request, 0, static_cast<std::uint16_t>(m_interface),
            const_cast<std::uint8_t *>(data.data()),
            static_cast<std::uint16_t>(std::min<std::size_t>(data.size(), 0xFFFF)), timeoutMs);
        return rc < 0 ? FromLibusb(rc) : TransferStatus::Ok;
    }

    TransferStatus classRequestIn(std::uint8_t request, std::span<std::uint8_t> buffer, std::size_t &received,
                                  unsigned timeoutMs) override
    {
        received = 0;
        const int rc = libusb_control_transfer(
            m_handle, kClassFromInterface, request, 0, static_cast<std::uint16_t>(m_interface), buffer.data(),
            static_cast<std::uint16_t>(std::min<std::size_t>(buffer.size(), 0xFFFF)), timeoutMs);
        if (rc < 0)
            return FromLibusb(rc);
        received = static_cast<std::size_t>(rc);
        return TransferStatus::Ok;
    }

    TransferStatus clearHalt(bool bulkInEndpoint, unsigned) override
    {
        return FromLibusb(libusb_clear_halt(m_handle, bulkInEndpoint ? m_ep.bulkIn : m_ep.bulkOut));
    }

    TransferStatus interruptIn(std::span<std::uint8_t> buffer, std::size_t &received,
                               unsigned timeoutMs) override
    {
        received = 0;
        int done = 0;
        const int rc = libusb_interrupt_transfer(
            m_handle, m_ep.interruptIn, buffer.data(),
            static_cast<int>(std::min<std::size_t>(buffer.size(), std::numeric_limits<int>::max())), &done,
            timeoutMs);
        if (rc != 0)
            return FromLibusb(rc);
        received = static_cast<std::size_t>(done);
        return TransferStatus::Ok;
    }

    std::size_t maxPacketSize() const override { return m_ep.maxPacketSize ? m_ep.maxPacketSize : 512; }
    std::size_t maxPacketSizeOut() const override
    {
        return m_ep.outMaxPacketSize ? m_ep.outMaxPacketSize : maxPacketSize();
    }

  private:
    std::shared_ptr<UsbDeviceRef> m_ref;
    libusb_device_handle *m_handle;
    int m_interface;
    MtpEndpoints m_ep;
};

// bmRequestType of a standard and of a vendor request to the device, data from the device.
constexpr std::uint8_t kStandardFromDevice = 0x80;
constexpr std::uint8_t kVendorFromDevice = 0xC0;

// A descriptor request is answered by the device's firmware at once, or not at all.
constexpr unsigned kDescriptorTimeoutMs = 1000;

std::mutex g_busMutex;
UsbBusSource g_busSource;

class LibusbClaimCalls : public UsbClaimCalls
{
  public:
    explicit LibusbClaimCalls(libusb_device_handle *handle) : m_handle(handle) {}
    int GetConfiguration(int &value) override { return libusb_get_configuration(m_handle, &value); }
    int SetConfiguration(int value) override { return libusb_set_configuration(m_handle, value); }
    int ClaimInterface(int number) override { return libusb_claim_interface(m_handle, number); }
    int SetAltSetting(int number, int altSetting) override
    {
        return libusb_set_interface_alt_setting(m_handle, number, altSetting);
    }
    void ReleaseInterface(int number) override { libusb_release_interface(m_handle, number); }

  private:
    libusb_device_handle *m_handle;
};

class LibusbBusDevice : public UsbBusDevice
{
  public:
    explicit LibusbBusDevice(std::shared_ptr<UsbDeviceRef> ref) : m_ref(std::move(ref)) {}

    bool Ids(std::uint16_t &vendorId, std::uint16_t &productId) override
    {
        libusb_device_descriptor dd{};
        if (libusb_get_device_descriptor(m_ref->device, &dd) != 0)
            return false;
        vendorId = dd.idVendor;
        productId = dd.idProduct;
        return true;
    }

    UsbLocation Location() override
    {
        UsbLocation at;
        Ids(at.vendorId, at.productId);
        at.busNumber = libusb_get_bus_number(m_ref->device);
        at.deviceAddress = libusb_get_device_address(m_ref->device);
        std::uint8_t ports[8] = {};
        const int n = libusb_get_port_numbers(m_ref->device, ports, sizeof ports);
        if (n > 0)
            at.portNumbers.assign(ports, ports + n);
        return at;
    }

    bool Interfaces(std::vector<UsbInterfaceSetting> &settings) override
    {
        libusb_device_descriptor dd{};
        if (libusb_get_device_descriptor(m_ref->device, &dd) != 0)
            return false;
        int active = 0;
        libusb_config_descriptor *current = nullptr;
        if (libusb_get_active_config_descriptor(m_ref->device, &current) == 0)
        {
            active = current->bConfigurationValue;
            libusb_free_config_descriptor(current);
        }
        std::vector<libusb_config_descriptor *> configs;
        for (int i = 0; i < dd.bNumConfigurations; ++i)
        {
            libusb_config_descriptor *config = nullptr;
            if (libusb_get_config_descriptor(m_ref->device, static_cast<std::uint8_t>(i), &config) == 0)
                configs.push_back(config);
        }
        if (configs.empty())
            return false;
        settings = InterfaceSettings(
            std::span<const libusb_config_descriptor *const>(configs.data(), configs.size()), active);
        for (libusb_config_descriptor *config : configs)
            libusb_free_config_descriptor(config);
        return true;
    }

    std::string ReadString(std::uint8_t index) override
    {
        if (index == 0)
            return {};
        libusb_device_handle *h = nullptr;
        if (libusb_open(m_ref->device, &h) != 0)
            return {};
        unsigned char text[256] = {};
        const int n = libusb_get_string_descriptor_ascii(h, index, text, sizeof text);
        libusb_close(h);
        return n > 0 ? std::string(reinterpret_cast<char *>(text), static_cast<std::size_t>(n))
                     : std::string();
    }

    bool ControlIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                   std::vector<std::uint8_t> &data) override
    {
        libusb_device_handle *h = nullptr;
        if (libusb_open(m_ref->device, &h) != 0)
            return false;
        const int n = libusb_control_transfer(
            h, requestType, request, value, index, data.data(),
            static_cast<std::uint16_t>(std::min<std::size_t>(data.size(), 0xFFFF)), kDescriptorTimeoutMs);
        libusb_close(h);
        if (n < 0)
            return false;
        data.resize(static_cast<std::size_t>(n));
        return true;
    }

    TransferStatus OpenInterface(const UsbInterfaceSetting &setting,
                                 std::unique_ptr<PtpTransport> &transport) override
    {
        libusb_device_handle *h = nullptr;
        int rc = libusb_open(m_ref->device, &h);
        if (rc != 0)
            return FromLibusb(rc);
        // A kernel driver on the interface is set aside while we hold it; a desktop daemon that has
        // claimed it keeps it, and the device counts as busy.
        libusb_set_auto_detach_kernel_driver(h, 1);
        LibusbClaimCalls calls(h);
        std::string reason;
        const TransferStatus claimed = ClaimInterfaceSetting(calls, setting, reason);
        if (claimed != TransferStatus::Ok)
        {
            libusb_close(h);
            // Said as a step; the caller words the cause (busy) once it gives up.
            if (!reason.empty())
                vxsys::ReportDevice(vxsys::DeviceArea::Mtp, vxsys::DeviceCause::Step, 0,
                                    "USB device " + Location().SysfsName(), reason);
            return claimed;
        }
        transport = std::make_unique<UsbMtpTransport>(m_ref, h, setting.number, setting.endpoints);
        return TransferStatus::Ok;
    }

  private:
    std::shared_ptr<UsbDeviceRef> m_ref;
};

UsbBus LibusbBus()
{
    UsbBus bus;
    libusb_context *context = ProcessContext();
    if (context == nullptr)
        return bus;
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    if (count < 0)
        return bus;
    for (ssize_t i = 0; i < count; ++i)
    {
        auto ref = std::make_shared<UsbDeviceRef>();
        ref->device = libusb_ref_device(list[i]);
        bus.push_back(std::make_shared<LibusbBusDevice>(std::move(ref)));
    }
    libusb_free_device_list(list, 1);
    return bus;
}

void AddCandidates(const std::shared_ptr<UsbBusDevice> &device, std::uint16_t vendorId,
                   std::uint16_t productId, std::vector<MtpDeviceCandidate> &out)
{
    // The IDs first: they are read without opening the device, and a device of other IDs is none
    // of ours to wake up.
    std::uint16_t vid = 0, pid = 0;
    if (!device || !device->Ids(vid, pid) || (vendorId != 0 && vid != vendorId) ||
        (productId != 0 && pid != productId))
        return;
    std::vector<UsbInterfaceSetting> settings;
    if (!device->Interfaces(settings))
        return;
    const auto add = [&](const UsbInterfaceSetting &setting) {
        MtpDeviceCandidate c;
        c.location = device->Location();
        c.location.vendorId = vid;
        c.location.productId = pid;
        c.open = [device, setting](std::unique_ptr<PtpTransport> &transport) {
            return device->OpenInterface(setting, transport);
        };
        out.push_back(std::move(c));
    };
    std::vector<const UsbInterfaceSetting *> vendorSpecific;
    for (const UsbInterfaceSetting &setting : settings)
    {
        if (!setting.endpoints.Complete())
            continue;
        std::string name;
        if (NeedsInterfaceString(setting.cls))
        {
            // sysfs holds the string the kernel read at enumeration: asking it leaves the device alone.
            const std::optional<std::string> known = InterfaceStringFromSysfs(device->Location(), setting);
            name = known ? *known : device->ReadString(setting.stringIndex);
            vendorSpecific.push_back(&setting);
        }
        if (IsMtpInterfaceClass(setting.cls, setting.subClass, setting.protocol, name))
        {
            add(setting);
            return; // one MTP interface per device
        }
    }
    // A device that does not name its interface may still ask Windows for the MTP driver through its
    // Microsoft OS descriptors, as libmtp finds it. Only a device whose IDs were asked for is asked.
    if (vendorSpecific.empty() || vendorId == 0 || productId == 0)
        return;
    std::vector<std::uint8_t> osString(255);
    if (!device->ControlIn(kStandardFromDevice, LIBUSB_REQUEST_GET_DESCRIPTOR,
                           static_cast<std::uint16_t>((LIBUSB_DT_STRING << 8) | kMsOsStringIndex), 0,
                           osString))
        return;
    const std::optional<std::uint8_t> vendorCode = ParseMsOsStringDescriptor(osString);
    if (!vendorCode)
        return;
    std::vector<std::uint8_t> compat(255);
    if (!device->ControlIn(kVendorFromDevice, *vendorCode, 0, kMsOsCompatIdIndex, compat))
        return;
    for (const UsbInterfaceSetting *setting : vendorSpecific)
        if (CompatIdNamesMtp(compat, setting->number))
        {
            add(*setting);
            return;
        }
}
} // namespace

TransferStatus ClaimInterfaceSetting(UsbClaimCalls &calls, const UsbInterfaceSetting &setting,
                                     std::string &reason)
{
    reason.clear();
    // An interface of another configuration than the active one needs that configuration first.
    // The kernel refuses the switch while a driver holds an interface of the active one (usb-storage
    // under a mounted volume); the claim must then not go ahead, for it would take the active
    // configuration's interface of that number and set its driver aside under the volume.
    if (setting.configuration != 0)
    {
        int current = 0;
        int rc = calls.GetConfiguration(current);
        if (rc == 0 && current != setting.configuration)
        {
            const int switched = calls.SetConfiguration(setting.configuration);
            rc = calls.GetConfiguration(current);
            if (rc == 0 && current != setting.configuration)
            {
                reason = "configuration " + std::to_string(setting.configuration) +
                         " (the MTP interface's) could not be selected (libusb " +
                         libusb_error_name(switched) + "): configuration " + std::to_string(current) +
                         " stays active, another driver may hold one of its interfaces (a mounted volume?)";
                return TransferStatus::Busy;
            }
        }
        if (rc != 0)
            return FromLibusb(rc);
    }
    int rc = calls.ClaimInterface(setting.number);
    const bool claimed = rc == 0;
    if (claimed && setting.altSetting != 0)
        rc = calls.SetAltSetting(setting.number, setting.altSetting);
    if (rc != 0)
    {
        if (claimed)
            calls.ReleaseInterface(setting.number);
        return FromLibusb(rc);
    }
    return TransferStatus::Ok;
}

bool NeedsInterfaceString(std::uint8_t cls)
{
    return cls == LIBUSB_CLASS_VENDOR_SPEC;
}

bool IsMtpInterfaceClass(std::uint8_t cls, std::uint8_t subClass, std::uint8_t protocol,
                         const std::string &interfaceString)
{
    if (cls == LIBUSB_CLASS_IMAGE && subClass == 1 && protocol == 1)
        return true;
    // A NUL character ends the string, as the kernel reads it for sysfs: what follows one is not
    // the interface's name.
    const std::string_view name(interfaceString.data(),
                                std::min(interfaceString.find('\0'), interfaceString.size()));
    return cls == LIBUSB_CLASS_VENDOR_SPEC && name.find("MTP") != std::string_view::npos;
}

std::optional<std::string> InterfaceStringFromSysfs(const UsbLocation &location,
                                                    const UsbInterfaceSetting &setting)
{
    if (location.portNumbers.empty())
        return std::nullopt;
    const std::string dir = vxdev::SysfsRoot() + "/bus/usb/devices/" + location.SysfsName();
    // The name may stand for another device by now (unplugged, another one on that port).
    if (vxdev::ReadHexAttr(dir, "idVendor") != location.vendorId ||
        vxdev::ReadHexAttr(dir, "idProduct") != location.productId)
        return std::nullopt;
    // sysfs shows the active configuration's interfaces only; another configuration's interface of
    // the same number may carry another string.
    const std::optional<long> configuration = vxdev::ReadDecAttr(dir, "bConfigurationValue");
    if (!configuration || (setting.configuration != 0 && *configuration != setting.configuration))
        return std::nullopt;
    const std::string interfaceDir =
        dir + ":" + std::to_string(*configuration) + "." + std::to_string(setting.number);
    // sysfs shows the active configuration's interfaces, each in its current alternate setting.
    if (vxdev::ReadHexAttr(interfaceDir, "bInterfaceNumber") != setting.number ||
        vxdev::ReadDecAttr(interfaceDir, "bAlternateSetting") != setting.altSetting ||
        vxdev::ReadHexAttr(interfaceDir, "bInterfaceClass") != setting.cls)
        return std::nullopt;
    // An interface without a string has no attribute: there is nothing to read from the device either.
    return vxdev::ReadAttr(interfaceDir, "interface").value_or(std::string());
}

MtpEndpoints FindMtpEndpoints(const libusb_interface_descriptor &alt)
{
    MtpEndpoints ep;
    for (int e = 0; e < alt.bNumEndpoints; ++e)
    {
        const libusb_endpoint_descriptor &d = alt.endpoint[e];
        const int type = d.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
        const bool in = (d.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
        if (type == LIBUSB_TRANSFER_TYPE_BULK && in && ep.bulkIn == 0)
        {
            ep.bulkIn = d.bEndpointAddress;
            ep.maxPacketSize = static_cast<std::uint16_t>(d.wMaxPacketSize & 0x7FF);
        }
        else if (type == LIBUSB_TRANSFER_TYPE_BULK && !in && ep.bulkOut == 0)
        {
            ep.bulkOut = d.bEndpointAddress;
            ep.outMaxPacketSize = static_cast<std::uint16_t>(d.wMaxPacketSize & 0x7FF);
        }
        else if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT && in && ep.interruptIn == 0)
            ep.interruptIn = d.bEndpointAddress;
    }
    return ep;
}

std::vector<UsbInterfaceSetting> InterfaceSettings(std::span<const libusb_config_descriptor *const> configs,
                                                   int activeValue)
{
    // As libmtp does, every configuration counts (some devices offer MTP only in one that is not
    // active); the active one's interfaces come first, so that a device is not switched to another
    // configuration when the one it is in already has an MTP interface.
    std::vector<const libusb_config_descriptor *> order;
    for (const libusb_config_descriptor *config : configs)
        if (config && config->bConfigurationValue == activeValue)
            order.push_back(config);
    for (const libusb_config_descriptor *config : configs)
        if (config && config->bConfigurationValue != activeValue)
            order.push_back(config);
    std::vector<UsbInterfaceSetting> settings;
    for (const libusb_config_descriptor *config : order)
    {
        for (int i = 0; i < config->bNumInterfaces; ++i)
        {
            const libusb_interface &itf = config->interface[i];
            for (int a = 0; a < itf.num_altsetting; ++a)
            {
                const libusb_interface_descriptor &alt = itf.altsetting[a];
                UsbInterfaceSetting s;
                s.configuration = config->bConfigurationValue;
                s.number = alt.bInterfaceNumber;
                s.altSetting = alt.bAlternateSetting;
                s.cls = alt.bInterfaceClass;
                s.subClass = alt.bInterfaceSubClass;
                s.protocol = alt.bInterfaceProtocol;
                s.stringIndex = alt.iInterface;
                s.endpoints = FindMtpEndpoints(alt);
                settings.push_back(s);
            }
        }
    }
    return settings;
}

void *UsbContextHandle()
{
    return ProcessContext();
}

std::size_t UsbContextStarts()
{
    return g_contextStarts;
}

void SetUsbBusSource(UsbBusSource source)
{
    std::lock_guard lock(g_busMutex);
    g_busSource = std::move(source);
}

std::vector<MtpDeviceCandidate> DiscoverMtpDevices(const UsbBus &bus, std::uint16_t vendorId,
                                                   std::uint16_t productId)
{
    std::vector<MtpDeviceCandidate> out;
    for (const std::shared_ptr<UsbBusDevice> &device : bus)
        AddCandidates(device, vendorId, productId, out);
    std::stable_sort(out.begin(), out.end(), [](const MtpDeviceCandidate &a, const MtpDeviceCandidate &b) {
        return a.location < b.location;
    });
    return out;
}

std::vector<MtpDeviceCandidate> DiscoverUsbMtpDevices(std::uint16_t vendorId, std::uint16_t productId)
{
    UsbBusSource source;
    {
        std::lock_guard lock(g_busMutex);
        source = g_busSource;
    }
    return DiscoverMtpDevices(source ? source() : LibusbBus(), vendorId, productId);
}
} // namespace vxmtp
