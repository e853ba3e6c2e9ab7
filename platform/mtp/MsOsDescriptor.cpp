/*
 * Parses two Microsoft OS descriptors received from a device as raw bytes.
 * ParseMsOsStringDescriptor checks the length, type and UTF-16LE signature, then yields the vendor
 * code byte. CompatIdNamesMtp reads the little-endian header of an extended compat ID descriptor
 * and scans only the sections it fully covers.
 */
#include "platform/mtp/MsOsDescriptor.h"

#include <algorithm>
#include <cstddef>

namespace vxmtp
{
namespace
{
constexpr std::size_t kOsStringLength = 18;
constexpr std::size_t kCompatHeaderLength = 16;
constexpr std::size_t kCompatSectionLength = 24;
constexpr std::uint8_t kStringDescriptorType = 3;
} // namespace

std::optional<std::uint8_t> ParseMsOsStringDescriptor(std::span<const std::uint8_t> bytes)
{
    static constexpr char kSignature[] = "MSFT100";
    if (bytes.size() < kOsStringLength || bytes[0] < kOsStringLength || bytes[0] > bytes.size() ||
        bytes[1] != kStringDescriptorType)
        return std::nullopt;
    for (std::size_t i = 0; i < 7; ++i)
        if (bytes[2 + 2 * i] != static_cast<std::uint8_t>(kSignature[i]) || bytes[3 + 2 * i] != 0)
            return std::nullopt;
    // The signature occupies offsets 2 to 15, so the code is byte 16, which the size check above
    // guarantees exists.
    return bytes[16];
}

bool CompatIdNamesMtp(std::span<const std::uint8_t> bytes, std::uint8_t interfaceNumber)
{
    if (bytes.size() < kCompatHeaderLength)
        return false;
    const std::uint32_t length =
        static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
        (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    const std::uint16_t index = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
    if (index != kMsOsCompatIdIndex || length < kCompatHeaderLength)
        return false;
    // Example: length 40 with 64 bytes received gives covered 40, then (40-16)/24 = 1 section,
    // even if bytes[8] claims 3.
    const std::size_t covered = std::min<std::size_t>(length, bytes.size());
    const std::size_t count =
        std::min<std::size_t>(bytes[8], (covered - kCompatHeaderLength) / kCompatSectionLength);
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint8_t *section = bytes.data() + kCompatHeaderLength + i * kCompatSectionLength;
        // The compatible ID starts at offset 2 of each section and must end in a zero byte right
        // after "MTP".
        const bool mtp = section[2] == 'M' && section[3] == 'T' && section[4] == 'P' && section[5] == 0;
        // A count of 1 accepts the single function whatever interface number its section names.
        if (mtp && (section[0] == interfaceNumber || bytes[8] == 1))
            return true;
    }
    return false;
}
} // namespace vxmtp
