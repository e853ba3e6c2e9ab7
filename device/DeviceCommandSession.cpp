/*
 * Runs the monitor's HID command protocol, one exchange per device operation. Each one takes the
 * device mutex, opens the device matched by the IDs stored through SetIds, and runs ModeStep (send
 * the mode byte, read one status byte). It then sends a command frame and its data phase, and ends
 * either with ClosingExchange or, for status blocks, with the status in block[0], closing the
 * device. m_nState carries the outcome of each step and is what GetState returns.
 * ReadMonitorIdentity and FirmwareListsLanguages build on the session from outside.
 */
#include "device/DeviceCommandSession.h"

#include "device/DeviceMutex.h"
#include "device/HidReport.h"
#include "device/MonitorClockTime.h"
#include "platform/sys/LocalTime.h"
#include "platform/sys/TextConvert.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace
{
constexpr std::uint8_t kHostSends = 0;
constexpr std::uint8_t kHostReads = 1;
constexpr std::uint8_t kReportId = 0;

// Command 0x01 with a one-byte data phase sets the mode (host sends) or asks for the
// status (host reads); with seven bytes it sets the clock.
constexpr std::uint8_t kCommandModeOrStatus = 0x01;
constexpr std::uint8_t kCommandWriteRecords = 0x1C;
constexpr std::uint8_t kCommandReadRecords = 0x6E;
constexpr std::uint8_t kCommandSetClock = 0x01;
constexpr std::uint8_t kCommandDeviceInfo = 0x05;
constexpr std::uint8_t kCommandLanguages = 0x0F;

// Mode bytes that ModeStep sends, one per kind of operation.
constexpr std::uint8_t kModeWriteRecords = 1;
constexpr std::uint8_t kModeReadRecords = 0;
constexpr std::uint8_t kModeSetClock = 2;
constexpr std::uint8_t kModeDeviceInfo = 0x1F;
constexpr std::uint8_t kModeLanguages = 3;

// One flag byte per language code 0 to 116, in block[1] to block[117] after the status byte; with
// that byte this fills kLanguageBlockLength of 118.
constexpr std::size_t kLanguageFlags = 117;

// Stores an ID of at most four characters; a longer one is stored empty (invalid).
void StoreId(char16_t (&field)[5], const char *text)
{
    // Cleared first so that an ID longer than four characters stays all zero, its length is 0, and
    // GetIds and CopyId then fail.
    std::fill(std::begin(field), std::end(field), u'\0');
    const std::size_t length = std::strlen(text);
    if (length > 4)
        return;
    // Each byte becomes one UTF-16 unit; the bound of 5 leaves room for the terminating zero, so
    // "0A1B" is stored as u"0A1B" and a zero.
    vxsys::U16CopyBounded(field, 5, vxsys::Latin1ToUtf16(std::string_view(text, length)));
}

// Writes four bytes and a zero into out, which needs room for 5; fails unless the field holds
// exactly four units that narrow to four bytes.
bool CopyId(const char16_t (&field)[5], char *out)
{
    if (vxsys::U16Length(field) != 4)
        return false;
    // A surrogate pair would narrow to one byte; only four bytes make an ID.
    const std::string narrow = vxsys::Utf16ToLatin1(std::u16string_view(field, 4));
    if (narrow.size() != 4)
        return false;
    std::memcpy(out, narrow.data(), 4);
    out[4] = '\0';
    return true;
}
} // namespace

DeviceCommandSession::DeviceCommandSession() : m_szVendorId{}, m_szProductId{}, m_nState(kNothingDone) {}

void DeviceCommandSession::SetIds(const char *vendor, const char *product)
{
    // A missing ID leaves both stored IDs as they were.
    if (!vendor || !product)
        return;
    StoreId(m_szVendorId, vendor);
    StoreId(m_szProductId, product);
}

bool DeviceCommandSession::GetIds(char *vendorOut, char *productOut) const
{
    if (!vendorOut || !productOut)
        return false;
    if (vxsys::U16Length(m_szVendorId) != 4 || vxsys::U16Length(m_szProductId) != 4)
        return false;
    return CopyId(m_szVendorId, vendorOut) && CopyId(m_szProductId, productOut);
}

bool DeviceCommandSession::OpenDevice()
{
    // Set before the open, so a failed open leaves the state at 1, and OpenInMode reports 1.
    m_nState = kBusy;
    // Opening it is what tells whether it is there; a look first would only open it once more.
    return HidOpen(m_szVendorId, m_szProductId);
}

bool DeviceCommandSession::SendCommandFrame(std::uint8_t direction, std::uint16_t length,
                                            std::uint8_t command)
{
    // For example a read of 880 bytes with command 0x6E gives AB 01 70 03 6E 00 00 00.
    const std::array<std::uint8_t, kFrameLength> frame = HidCommandFrame{direction, length, command}.Bytes();
    return HidWrite(frame.data(), frame.size(), kReportId) == frame.size();
}

bool DeviceCommandSession::ModeStep(std::uint8_t mode)
{
    // Starts at 0xFF so that a failed read can never pass as status 0.
    std::uint8_t status = 0xFF;
    const bool exchanged = SendCommandFrame(kHostSends, 1, kCommandModeOrStatus) &&
                           HidWrite(&mode, 1, kReportId) == 1 &&
                           SendCommandFrame(kHostReads, 1, kCommandModeOrStatus) && HidRead(&status, 1) == 1;
    // Status 0 or 1 is kept as it is; 2 or higher, or any failed transfer, becomes 3. The device
    // is closed on everything but 0, so callers only return.
    m_nState = (exchanged && status < 2) ? status : kBadModeStatus;
    if (m_nState == kReady)
        return true;
    HidClose();
    return false;
}

bool DeviceCommandSession::OpenInMode(std::uint8_t mode, std::uint16_t &state)
{
    const bool opened = OpenDevice();
    state = static_cast<std::uint16_t>(m_nState);
    if (!opened)
        return false;
    const bool ready = ModeStep(mode);
    state = static_cast<std::uint16_t>(m_nState);
    return ready;
}

bool DeviceCommandSession::ClosingExchange()
{
    std::uint8_t status = 0xFF;
    const bool answered = SendCommandFrame(kHostReads, 1, kCommandModeOrStatus) && HidRead(&status, 1) == 1;
    // Statuses 0 to 2 are kept, anything else becomes 2; the device is closed on every path, and
    // only 0 counts as success.
    m_nState = (answered && status <= 2) ? status : kFailedAfterData;
    HidClose();
    return answered && status == 0;
}

bool DeviceCommandSession::WriteRecordBlock(const std::uint8_t *block, std::size_t length)
{
    // Null or out-of-range input is refused before the mutex or the device is touched.
    if (!block || length < 1 || length > kRecordBlockWriteLength)
        return false;
    DeviceLock lock(DeviceMutex());
    if (!OpenDevice() || !ModeStep(kModeWriteRecords))
        return false;

    // Zero-filled, so a block of 100 bytes goes out with bytes 100 to 219 as zero.
    std::array<std::uint8_t, kRecordBlockWriteLength> data{};
    std::memcpy(data.data(), block, length);
    const bool complete = SendCommandFrame(kHostSends, kRecordBlockWriteLength, kCommandWriteRecords) &&
                          HidWrite(data.data(), data.size(), kReportId) == data.size();
    // Runs even when the data phase failed, so the device is closed and the state updated.
    const bool finalReady = ClosingExchange();
    return complete && finalReady;
}

bool DeviceCommandSession::ReadRecordBlock(std::vector<std::uint8_t> &image, std::size_t &length)
{
    image.clear();
    length = 0;
    DeviceLock lock(DeviceMutex());
    if (!OpenDevice() || !ModeStep(kModeReadRecords))
        return false;

    std::vector<std::uint8_t> data(kRecordBlockReadLength, 0);
    const bool complete = SendCommandFrame(kHostReads, kRecordBlockReadLength, kCommandReadRecords) &&
                          HidRead(data.data(), data.size()) == data.size();
    const bool finalReady = ClosingExchange();
    if (!complete || !finalReady)
        return false;
    // Moved only after both the data and the closing status succeeded; otherwise image stays empty
    // as cleared above.
    image = std::move(data);
    length = kRecordBlockReadLength;
    return true;
}

bool DeviceCommandSession::SetClock()
{
    // The time is read before the mutex is taken; when it is unavailable, nothing reaches the
    // device.
    vxsys::LocalFields local{};
    if (!MonitorClockNow(local))
        return false;
    // The year goes low byte first, so 0x0801 is sent as 01 08; month, day, hour, minute and
    // second follow as single bytes.
    const std::array<std::uint8_t, kClockLength> data = {
        static_cast<std::uint8_t>(local.year & 0xFF), static_cast<std::uint8_t>((local.year >> 8) & 0xFF),
        static_cast<std::uint8_t>(local.month),       static_cast<std::uint8_t>(local.day),
        static_cast<std::uint8_t>(local.hour),        static_cast<std::uint8_t>(local.minute),
        static_cast<std::uint8_t>(local.second),
    };

    DeviceLock lock(DeviceMutex());
    if (!OpenDevice() || !ModeStep(kModeSetClock))
        return false;
    const bool complete = SendCommandFrame(kHostSends, kClockLength, kCommandSetClock) &&
                          HidWrite(data.data(), data.size(), kReportId) == data.size();
    const bool finalReady = ClosingExchange();
    return complete && finalReady;
}

bool DeviceCommandSession::ReadStatusBlock(std::uint8_t mode, std::uint8_t command, std::uint8_t *block,
                                           std::uint16_t length, std::uint16_t &state)
{
    DeviceLock lock(DeviceMutex());
    if (!OpenInMode(mode, state))
        return false;

    // The first byte of the block is the monitor's status; there is no closing exchange.
    const bool all = SendCommandFrame(kHostReads, length, command) && HidRead(block, length) == length;
    HidClose();
    // Same mapping as ClosingExchange: a status of 0 to 2 is kept, anything else becomes 2.
    m_nState = (all && block[0] <= 2) ? block[0] : kFailedAfterData;
    state = static_cast<std::uint16_t>(m_nState);
    return all && block[0] == 0;
}

bool DeviceCommandSession::ReadDeviceInfo(std::uint16_t &state, std::uint8_t &major, std::uint8_t &minor,
                                          std::uint8_t &build, std::uint16_t &value, char *identityOut)
{
    // Outputs are set first so that a failure still leaves defined values; state stays 2 unless
    // ReadStatusBlock writes it.
    state = kFailedAfterData;
    major = minor = build = 0;
    value = 0;
    if (identityOut)
        std::memset(identityOut, 0, kIdentityLength);

    std::array<std::uint8_t, kDeviceInfoLength> block{};
    if (!ReadStatusBlock(kModeDeviceInfo, kCommandDeviceInfo, block.data(), kDeviceInfoLength, state))
        return false;

    major = block[1];
    minor = block[2];
    build = block[3];
    // Little-endian: bytes 0x34 then 0x12 give 0x1234.
    value = static_cast<std::uint16_t>(block[4] | (block[5] << 8));
    if (identityOut)
    {
        // The identity bytes are sent lowest first; the text starts with the highest.
        for (std::size_t i = 0; i < 16; ++i)
            std::snprintf(identityOut + 2 * i, 3, "%02X", static_cast<unsigned>(block[21 - i]));
        identityOut[32] = '\0';
    }
    return true;
}

bool DeviceCommandSession::ReadLanguageList(std::uint16_t &state, DeviceLanguageList &list)
{
    state = kFailedAfterData;
    list.count = 0;
    list.codes.clear();

    std::array<std::uint8_t, kLanguageBlockLength> block{};
    if (!ReadStatusBlock(kModeLanguages, kCommandLanguages, block.data(), kLanguageBlockLength, state))
        return false;

    list.codes.reserve(kLanguageFlags);
    // Only a flag equal to 1 counts; block[1] = 1 and block[5] = 1 give codes 0 and 4 and a count
    // of 2.
    for (std::size_t position = 1; position <= kLanguageFlags; ++position)
        if (block[position] == 1)
            list.codes.push_back(static_cast<std::uint8_t>(position - 1));
    // At most 117 codes, so the count fits in one byte.
    list.count = static_cast<std::uint8_t>(list.codes.size());
    return true;
}

std::optional<std::string> ReadMonitorIdentity(DeviceCommandSession &session, std::uint16_t *state)
{
    std::uint16_t sessionState = 0;
    std::uint8_t major = 0, minor = 0, build = 0;
    std::uint16_t value = 0;
    char identity[DeviceCommandSession::kIdentityLength] = {};
    const bool read = session.ReadDeviceInfo(sessionState, major, minor, build, value, identity);
    // The state is handed back even when the read failed.
    if (state)
        *state = sessionState;
    if (!read)
        return std::nullopt;
    // Forces a terminator before the text is copied into the string.
    identity[sizeof identity - 1] = '\0';
    return std::string(identity);
}

bool FirmwareListsLanguages(const FirmwareVersion &firmware)
{
    // Compares major, then minor, then build: 3.0.0 and 2.3.0 pass, 2.1.9 and 2.2.6 fail, and
    // 2.2.7 passes.
    if (firmware.major != 2)
        return firmware.major > 2;
    if (firmware.minor != 2)
        return firmware.minor > 2;
    return firmware.build >= 7;
}
