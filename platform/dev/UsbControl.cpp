/*
 * Sends USB control transfers to a device node through usbfs, unless a replacement transfer
 * function has been installed. UsbControlTransfer copies the installed function under a mutex and
 * calls it, or else opens the node, issues USBDEVFS_CONTROL and closes it.
 * GetStringDescriptorOnHubPort finds the device on a hub port and reads a string descriptor
 * through that entry point.
 */
#include "platform/dev/UsbControl.h"

#include "platform/dev/DeviceInterface.h"
#include "platform/dev/DeviceOpen.h"
#include "platform/dev/UsbHub.h"

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vxdev
{
namespace
{
// Timeout handed to the kernel for each transfer.
constexpr unsigned kControlTimeoutMs = 1000;

int UsbfsControlTransfer(const std::string &deviceNode, const UsbControlSetup &setup, unsigned char *data)
{
    // Through the layer's opener, which says why a node cannot be opened.
    const int fd = OpenDeviceNode(deviceNode, OpenAccess::ReadWrite);
    if (fd < 0)
        return -1;
    usbdevfs_ctrltransfer transfer{};
    transfer.bRequestType = setup.bRequestType;
    transfer.bRequest = setup.bRequest;
    transfer.wValue = setup.wValue;
    transfer.wIndex = setup.wIndex;
    transfer.wLength = setup.wLength;
    transfer.timeout = kControlTimeoutMs;
    transfer.data = data;
    const int result = ::ioctl(fd, USBDEVFS_CONTROL, &transfer);
    ::close(fd);
    // A negative ioctl result becomes -1; otherwise the byte count is passed through.
    return result < 0 ? -1 : result;
}

std::mutex &SeamMutex()
{
    static std::mutex mutex;
    return mutex;
}

UsbControlTransferFn &Seam()
{
    static UsbControlTransferFn fn;
    return fn;
}
} // namespace

UsbControlTransferFn SetUsbControlTransfer(UsbControlTransferFn fn)
{
    std::lock_guard<std::mutex> lock(SeamMutex());
    // The previous function is returned so a caller can put it back; installing an empty one
    // restores the usbfs path.
    UsbControlTransferFn previous = std::move(Seam());
    Seam() = std::move(fn);
    return previous;
}

int UsbControlTransfer(const std::string &deviceNode, const UsbControlSetup &setup, unsigned char *data)
{
    UsbControlTransferFn fn;
    {
        std::lock_guard<std::mutex> lock(SeamMutex());
        // The copy is called after the lock is released, so a slow transfer does not hold the
        // mutex and a concurrent replacement cannot destroy it mid-call.
        fn = Seam();
    }
    if (fn)
        return fn(deviceNode, setup, data);
    return UsbfsControlTransfer(deviceNode, setup, data);
}

int GetStringDescriptorOnHubPort(const std::string &hubSysfsDir, int port, std::uint8_t index,
                                 std::uint16_t langId, unsigned char *buffer)
{
    UsbPortConnection connection;
    if (!QueryHubPort(hubSysfsDir, port, connection) || !connection.connected)
        return -1;
    const auto node = UsbDeviceNode(connection.sysfsDir);
    if (!node)
        return -1;
    UsbControlSetup setup;
    setup.bRequestType = 0x80; // device to host, standard, device
    setup.bRequest = 0x06;     // GET_DESCRIPTOR
    // Descriptor type 3 (string) goes in the high byte and the index in the low byte: index 2
    // gives 0x0302.
    setup.wValue = static_cast<std::uint16_t>(0x0300 + index);
    setup.wIndex = langId;
    setup.wLength = 255;
    const int count = UsbControlTransfer(*node, setup, buffer);
    // The buffer must hold 255 bytes; a count above the requested length is treated as failure.
    return count > 255 ? -1 : count;
}
} // namespace vxdev
