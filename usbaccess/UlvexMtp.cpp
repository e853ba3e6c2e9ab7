/*
 * Exposes MTP monitor lookup and vendor commands through a C interface. GetMtpDeviceInfo walks the
 * USB device interfaces, keeps only IDs found in the supported-device table, and asks
 * GetVersionStringbyMtpInfo about each one. That function enumerates MTP devices with exactly
 * those IDs and an enumerated serial number, copies the manufacturer and firmware text, and can
 * hand out a reference-counted device. SendMTPCmd turns such a reference back into its device and
 * passes a control lambda to SendCustomCommand, which checks the arguments, builds the input
 * record, makes the call and unpacks the output record. Each exported function stops exceptions
 * itself and then returns 0, or the count reached so far.
 */
#include "usbaccess/UlvexMtp.h"

#include "device/SupportedDevices.h"

#include "platform/dev/UsbSerialKey.h"
#include "platform/mtp/MtpCustomCommand.h"
#include "platform/sys/DeviceReport.h"
#include "platform/sys/TextConvert.h"
#include "usbaccess/UlvexText.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ulvex
{
namespace
{
// Callers see only the ULVEX_MTP_DEVICE base. The casts back to this type hold because every such
// pointer comes from NewMtpDeviceReference. The shared_ptr keeps the facade device alive until the
// last release.
struct MtpDeviceReference : ULVEX_MTP_DEVICE
{
    // Atomic, so AddRef and Release made on different threads lose no counts.
    std::atomic<unsigned long> count{1};
    std::shared_ptr<vxmtp::MtpDevice> device;
};

// Returns the count after the increment, so a fresh reference gives 2.
unsigned long AddRefReference(ULVEX_MTP_DEVICE *reference)
{
    return ++static_cast<MtpDeviceReference *>(reference)->count;
}

// Returns what remains. At 0 the object is deleted, which drops its shared_ptr, so the caller must
// not touch the reference again.
unsigned long ReleaseReference(ULVEX_MTP_DEVICE *reference)
{
    auto *self = static_cast<MtpDeviceReference *>(reference);
    const unsigned long left = --self->count;
    if (left == 0)
        delete self;
    return left;
}

// Besides giving the callbacks, this table's address tags a reference: MtpDeviceOf accepts a
// pointer only when its vtbl points here.
const ULVEX_MTP_DEVICE_VTBL kReferenceTable = {AddRefReference, ReleaseReference};

} // namespace

// The caller owns the single count the new reference starts with.
ULVEX_MTP_DEVICE *NewMtpDeviceReference(std::shared_ptr<vxmtp::MtpDevice> device)
{
    auto *reference = new MtpDeviceReference;
    reference->vtbl = &kReferenceTable;
    reference->device = std::move(device);
    return reference;
}

// The returned pointer is borrowed and stays usable only while the reference still holds a count.
vxmtp::MtpDevice *MtpDeviceOf(ULVEX_MTP_DEVICE *reference)
{
    if (reference == nullptr || reference->vtbl != &kReferenceTable)
        return nullptr;
    return static_cast<MtpDeviceReference *>(reference)->device.get();
}

// Every argument check runs before any record is built, so a rejected call never reads data or
// writes to any output.
ULVEX_BOOL SendCustomCommand(const CustomCommandControl &control, unsigned short operationCode,
                             const unsigned int *params, unsigned int paramCount, unsigned int nextPhase,
                             unsigned int *returnParams, unsigned int *returnCount, unsigned char *data,
                             unsigned int *dataLength)
{
    if (returnParams == nullptr || returnCount == nullptr)
        return 0;
    // The limit keeps the copy loop inside in.params.
    if (paramCount > ULVEX_MTP_MAX_PARAMS || (paramCount > 0 && params == nullptr))
        return 0;
    if (nextPhase != ULVEX_MTP_PHASE_READ && nextPhase != ULVEX_MTP_PHASE_WRITE &&
        nextPhase != ULVEX_MTP_PHASE_NONE)
        return 0;
    // Read and write phases both need the buffer and its length; with no data phase both may be
    // null.
    if (nextPhase != ULVEX_MTP_PHASE_NONE && (data == nullptr || dataLength == nullptr))
        return 0;
    // Caps the copy into in.writeData at ULVEX_MTP_MAX_WRITE bytes.
    if (nextPhase == ULVEX_MTP_PHASE_WRITE && *dataLength > ULVEX_MTP_MAX_WRITE)
        return 0;

    vxmtp::MtpCommandDataIn in{};
    in.opCode = operationCode;
    in.numParams = paramCount;
    for (unsigned int i = 0; i < paramCount; ++i)
        in.params[i] = params[i];
    in.nextPhase = nextPhase;
    // Without a write phase only the fixed part of the record is sent; with one, the whole struct
    // goes, write area included.
    std::size_t inSize = vxmtp::kCommandDataInFixedSize;
    if (nextPhase == ULVEX_MTP_PHASE_WRITE)
    {
        in.writeDataSize = *dataLength;
        std::memcpy(in.writeData, data, *dataLength);
        inSize = sizeof in;
    }
    std::vector<std::uint8_t> inBytes(inSize);
    std::memcpy(inBytes.data(), &in, inSize);

    char operation[48];
    std::snprintf(operation, sizeof operation, "MTP operation 0x%04X", operationCode);
    // Zero-filled at full record size, so any field the control call leaves untouched reads as 0.
    std::vector<std::uint8_t> outBytes(sizeof(vxmtp::MtpCommandDataOut), 0);
    // A failed control call is reported with code 0, because no response code exists.
    if (!control(inBytes, outBytes))
    {
        vxsys::ReportDevice(vxsys::DeviceArea::Mtp, vxsys::DeviceCause::Step, 0, {},
                            std::string(operation) + " got no response");
        return 0;
    }
    vxmtp::MtpCommandDataOut out;
    std::memcpy(&out, outBytes.data(), sizeof out);
    if (out.responseCode != vxmtp::kRespOk)
    {
        // The response code is what the caller may judge by (a step here, as every failure is).
        vxsys::ReportDevice(vxsys::DeviceArea::Mtp, vxsys::DeviceCause::Step, out.responseCode, {},
                            std::string(operation) + " response status");
        return 0;
    }
    // Nothing is written past the caller's buffer: more data than it holds is a failure.
    if (nextPhase == ULVEX_MTP_PHASE_READ &&
        (out.readDataSize > ULVEX_MTP_MAX_READ || out.readDataSize > *dataLength))
        return 0;

    // On success dataLength is lowered to the real size: with capacity 512 and 100 bytes returned,
    // 100 bytes are copied and dataLength becomes 100.
    if (nextPhase == ULVEX_MTP_PHASE_READ)
    {
        std::memcpy(data, out.readData, out.readDataSize);
        *dataLength = out.readDataSize;
    }
    const std::uint32_t claimed = out.numReturnParams; // a packed field: read by value only
    // A larger claimed count is clamped, so returnParams must have room for ULVEX_MTP_MAX_PARAMS
    // entries.
    const unsigned int count = std::min<std::uint32_t>(claimed, ULVEX_MTP_MAX_PARAMS);
    for (unsigned int i = 0; i < count; ++i)
        returnParams[i] = out.returnParams[i];
    *returnCount = count;
    return 1;
}
} // namespace ulvex

namespace
{
// Both ID texts are converted with a16toi, cut to 16 bits and compared with each table entry as
// Hex4ToU16 reads it. An empty table matches nothing.
bool IsSupportedMonitor(const std::string &vendorText, const std::string &productText)
{
    const auto vendor = static_cast<unsigned short>(a16toi(vendorText.c_str()));
    const auto product = static_cast<unsigned short>(a16toi(productText.c_str()));
    return std::any_of(kSupportedDevices.begin(), kSupportedDevices.end(),
                       [&](const SupportedDeviceEntry &entry) {
                           return vxsys::Hex4ToU16(entry.szVendorId) == vendor &&
                                  vxsys::Hex4ToU16(entry.szProductId) == product;
                       });
}
} // namespace

extern "C" ULVEX_BOOL GetVersionStringbyMtpInfo(unsigned short vendor, unsigned short product,
                                                char *manufacturer, char *version,
                                                unsigned int versionCapacity, ULVEX_MTP_DEVICE **device)
{
    // Cleared first, so a failed call never leaves an earlier pointer behind.
    if (device != nullptr)
        *device = nullptr;
    // An ID of 0 names no device; the device manager would read it as "any" and open them all.
    if (vendor == 0 || product == 0)
        return 0;
    try
    {
        // Only devices with exactly these IDs count.
        for (const auto &mtp : vxmtp::MtpDeviceManager::EnumerateDevices(vendor, product))
        {
            // The serial check ties the MTP device to a USB device that is present with the same
            // IDs.
            if (mtp->Location().vendorId != vendor || mtp->Location().productId != product ||
                !vxdev::UsbSerialIsEnumerated(vendor, product, vxsys::Utf16ToUtf8(mtp->SerialNumber())))
                continue;
            ulvex::CopyTerminated(manufacturer, ULVEX_MANUFACTURER_SIZE,
                                  vxsys::Utf16ToLatin1(mtp->Manufacturer()));
            ulvex::CopyCleared(version, versionCapacity, vxsys::Utf16ToLatin1(mtp->FirmwareVersion()));
            // Only the matched device gets a reference; the other enumerated devices are released
            // when the loop's vector goes.
            if (device != nullptr)
                *device = ulvex::NewMtpDeviceReference(mtp);
            return 1;
        }
    }
    catch (...)
    {
    }
    // Also reached when nothing matches or anything throws.
    return 0;
}

extern "C" int GetMtpDeviceInfo(char **vendorIds, char **productIds, char **manufacturers, char **versions,
                                unsigned int versionCapacity, int maximum)
{
    // The manufacturer and version arrays are optional as a whole; the ID arrays are required.
    if (vendorIds == nullptr || productIds == nullptr || maximum <= 0)
        return 0;
    int count = 0;
    try
    {
        for (const vxdev::DeviceInterfaceRecord &usb :
             vxdev::EnumerateInterfaces(vxdev::InterfaceClass::UsbDevice))
        {
            // Checked at the top of the loop, so the walk ends once the arrays are full.
            if (count >= maximum)
                break;
            const ulvex::PathIds ids = ulvex::IdsOfPath(usb.interfacePath);
            if (ids.vendor.empty() || ids.product.empty())
                continue;
            // Looking a device up opens it, opens a session on it and may send it a vendor request:
            // only a supported monitor is asked, never a phone or another device that happens to
            // be plugged in.
            if (!IsSupportedMonitor(ids.vendor, ids.product))
                continue;
            char *manufacturer = manufacturers != nullptr ? manufacturers[count] : nullptr;
            char *version = versions != nullptr ? versions[count] : nullptr;
            // A null device pointer means no reference is kept. A slot is filled and counted only
            // when the lookup succeeds, so a failed device's slot is reused by the next one.
            if (!GetVersionStringbyMtpInfo(static_cast<unsigned short>(a16toi(ids.vendor.c_str())),
                                           static_cast<unsigned short>(a16toi(ids.product.c_str())),
                                           manufacturer, version, versionCapacity, nullptr))
                continue;
            ulvex::CopyTerminated(vendorIds[count], ULVEX_ID_TEXT_SIZE, ids.vendor);
            ulvex::CopyTerminated(productIds[count], ULVEX_ID_TEXT_SIZE, ids.product);
            ++count;
        }
    }
    catch (...)
    {
    }
    return count;
}

extern "C" ULVEX_BOOL SendMTPCmd(ULVEX_MTP_DEVICE *device, unsigned short operationCode,
                                 const unsigned int *params, unsigned int paramCount, unsigned int nextPhase,
                                 unsigned int *returnParams, unsigned int *returnCount, unsigned char *data,
                                 unsigned int *dataLength)
{
    try
    {
        // Rejects null and references not made by NewMtpDeviceReference.
        vxmtp::MtpDevice *mtp = ulvex::MtpDeviceOf(device);
        if (mtp == nullptr)
            return 0;
        // Captures the raw pointer, which stays valid for the call because the reference holds the
        // device.
        const auto control = [mtp](std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
            return vxmtp::MtpDeviceIoControl(*mtp, vxmtp::kIoctlMtpCustomCommand, in, out);
        };
        return ulvex::SendCustomCommand(control, operationCode, params, paramCount, nextPhase, returnParams,
                                        returnCount, data, dataLength);
    }
    catch (...)
    {
        return 0;
    }
}
