/*
 * Sets the monitor's clock through the library's MTP and SCSI entry points, each exchange holding
 * the device mutex. For MTP, SendMtpCommand takes the device reference of the stored IDs and sends
 * one operation without parameters. A scoped holder gives the reference back on every return.
 * SetClockMtp sends the local time as a 36-byte record in the write phase. For SCSI, a clock CDB
 * goes to the handle the library opens for the IDs, and a permission refusal of SG_IO is passed to
 * the clock helper with that handle's node. Failures are reported in the Clock area with the
 * library's last device report, and each success resolves that area.
 */
#include "device/UlvexDevice.h"

#include "device/ClockHelperLaunch.h"
#include "device/DeviceMutex.h"
#include "device/MonitorClockTime.h"
#include "device/ScsiClockCommand.h"
#include "platform/dev/DeviceOpen.h"
#include "platform/sys/DeviceReport.h"
#include "platform/sys/LocalTime.h"

#include <array>
#include <cerrno>
#include <climits>
#include <string>
#include <unistd.h>

namespace
{
constexpr unsigned short kMtpOpPrepareClock = 0x9D04;
constexpr unsigned short kMtpOpSetClock = 0x9D03;
constexpr std::size_t kMtpClockRecordLength = 36;
constexpr std::size_t kMtpVersionSize = 100;

// Little-endian: byte i takes bits 8i to 8i+7, so 0x12345678 is written as 78 56 34 12.
void PutU32(std::uint8_t *at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Six little-endian 32-bit fields (year, month 0-11, day, hour, minute, second) and 12 zero bytes.
std::array<std::uint8_t, kMtpClockRecordLength> MtpClockRecord(const vxsys::LocalFields &local)
{
    std::array<std::uint8_t, kMtpClockRecordLength> record{};
    // The month is lowered by one, so a local month of 3 is stored as 2.
    const int fields[] = {local.year, local.month - 1, local.day, local.hour, local.minute, local.second};
    // The six fields fill offsets 0, 4, …, 20; bytes 24 to 35 keep the zeros from the
    // value-initialised array.
    for (std::size_t i = 0; i < 6; ++i)
        PutU32(record.data() + 4 * i, static_cast<std::uint32_t>(fields[i]));
    return record;
}

// The node an open handle of the library stands for (its descriptor's target).
std::string NodeOfHandle(ULVEX_HANDLE handle)
{
    const std::string link = "/proc/self/fd/" + std::to_string(handle);
    char target[PATH_MAX];
    // readlink writes no terminating zero, so the returned length bounds the string; a failure
    // (-1) gives an empty node.
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// Gives the device reference back when the command is done, whatever happened.
struct MtpDeviceReference
{
    ULVEX_MTP_DEVICE *device = nullptr;
    MtpDeviceReference() = default;
    MtpDeviceReference(const MtpDeviceReference &) = delete;
    MtpDeviceReference &operator=(const MtpDeviceReference &) = delete;
    ~MtpDeviceReference() { UlvexMtpDeviceRelease(device); }
};
} // namespace

bool UlvexDevice::SendMtpCommand(unsigned short operationCode, unsigned int nextPhase, unsigned char *data,
                                 unsigned int *dataLength)
{
    DeviceLock lock(DeviceMutex());
    char manufacturer[ULVEX_MANUFACTURER_SIZE] = {};
    char version[kMtpVersionSize] = {};
    // Declared after the lock so it is destroyed first: the device goes back while the mutex is
    // still held.
    MtpDeviceReference reference;
    // A call that reports success but leaves no device counts as a failure.
    if (!m_pfnGetVersionStringbyMtpInfo(HexToU16(m_szVendorId), HexToU16(m_szProductId), manufacturer,
                                        version, sizeof version, &reference.device) ||
        !reference.device)
        return false;
    unsigned int returnParams[ULVEX_MTP_MAX_PARAMS] = {};
    unsigned int returnCount = 0;
    // Cleared first so the report read after a failure belongs to this command and not an earlier
    // one.
    vxsys::ClearLastDeviceReport();
    if (m_pfnSendMTPCmd(reference.device, operationCode, nullptr, 0, nextPhase, returnParams, &returnCount,
                        data, dataLength) != 0)
        return true;
    // The operations sent here are the clock's: the monitor's clock stays as it is, and says why.
    const auto why = vxsys::LastDeviceReport();
    // Without a report from the library, the code is 0 and the text is the generic one.
    vxsys::ReportDevice(vxsys::DeviceArea::Clock, vxsys::DeviceCause::CommandFailed, why ? why->code : 0,
                        std::string("MTP monitor ") + m_szVendorId + ":" + m_szProductId,
                        why ? "clock: " + why->detail : "clock: MTP operation");
    return false;
}

bool UlvexDevice::ReadMtpInfo()
{
    // Both entry points SendMtpCommand calls are checked here, because it calls them without
    // checking.
    if (m_nDeviceType != DeviceType::Mtp || !m_pfnGetVersionStringbyMtpInfo || !m_pfnSendMTPCmd)
        return false;
    return SendMtpCommand(kMtpOpPrepareClock, ULVEX_MTP_PHASE_NONE, nullptr, nullptr);
}

bool UlvexDevice::SetClockMtp()
{
    if (m_nDeviceType != DeviceType::Mtp || !m_pfnGetVersionStringbyMtpInfo || !m_pfnSendMTPCmd)
        return false;
    vxsys::LocalFields local{};
    if (!MonitorClockNow(local))
        return false;
    auto record = MtpClockRecord(local);
    unsigned int length = static_cast<unsigned int>(record.size());
    // The length starts at the record's 36 bytes and is passed to the library with the data.
    const bool sent = SendMtpCommand(kMtpOpSetClock, ULVEX_MTP_PHASE_WRITE, record.data(), &length);
    if (sent)
        vxsys::ResolveDeviceArea(vxsys::DeviceArea::Clock);
    return sent;
}

bool UlvexDevice::SetClockScsi()
{
    // Unlike the MTP commands, this does not check the stored device type.
    if (!m_pfnOpenSCSIDevice || !m_pfnSendSCSICmd)
        return false;
    vxsys::LocalFields local{};
    if (!MonitorClockNow(local))
        return false;
    const auto cdb = ScsiClockCdb(local);

    DeviceLock lock(DeviceMutex());
    const ULVEX_HANDLE handle = m_pfnOpenSCSIDevice(m_szVendorId, m_szProductId);
    // Both the invalid value and any negative handle are refused, since the handle is used as a
    // descriptor.
    if (handle == ULVEX_INVALID_HANDLE_VALUE || handle < 0)
        return false;
    unsigned char answer[kScsiClockReadLength] = {};
    vxsys::ClearLastDeviceReport();
    bool sent = m_pfnSendSCSICmd(handle, cdb.data(), static_cast<unsigned char>(cdb.size()), nullptr, 0, 0,
                                 answer, sizeof answer) != 0;
    if (!sent)
    {
        // The kernel lets a vendor command through only with CAP_SYS_RAWIO, which the program never
        // has: that refusal goes to the clock helper. Any other failure is the device's.
        const auto why = vxsys::LastDeviceReport();
        // Read before the handle is closed, because the descriptor's link disappears afterwards.
        const std::string node = NodeOfHandle(handle);
        // Only EPERM or EACCES from SG_IO goes to the helper, and the helper's result becomes the
        // result.
        if (why && why->detail == "SG_IO" && (why->code == EPERM || why->code == EACCES))
            sent = SetClockThroughHelper(node);
        else
            vxsys::ReportDevice(vxsys::DeviceArea::Clock, vxsys::DeviceCause::CommandFailed,
                                why ? why->code : 0, node,
                                why ? "clock command (" + why->detail + ")" : "clock command");
    }
    // Reached on every path once the handle was opened, including the helper's.
    vxdev::CloseHandle(handle);
    if (sent)
        vxsys::ResolveDeviceArea(vxsys::DeviceArea::Clock);
    return sent;
}
