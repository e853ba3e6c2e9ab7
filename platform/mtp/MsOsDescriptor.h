#pragma once

// The Microsoft OS descriptors by which a device with a vendor-specific interface tells Windows which
// driver it wants: the string descriptor 0xEE ("MSFT100" and a vendor request code), then, through
// that vendor request with index 4, the extended compat ID descriptor naming each function's
// compatible ID ("MTP" for the media transfer driver). Both come from the device: every length and
// count in them is checked against the bytes received.

#include <cstdint>
#include <optional>
#include <span>

namespace vxmtp
{
constexpr std::uint8_t kMsOsStringIndex = 0xEE;
constexpr std::uint16_t kMsOsCompatIdIndex = 4;

// The vendor request code of a Microsoft OS string descriptor: at least 18 bytes, its length byte
// covering them, descriptor type 3, "MSFT100" in UTF-16LE, then the code. Nothing for anything else.
std::optional<std::uint8_t> ParseMsOsStringDescriptor(std::span<const std::uint8_t> bytes);

// Whether an extended compat ID descriptor (16-byte header with wIndex 4, then 24-byte function
// sections) names "MTP" as the compatible ID of the function that starts at this interface number,
// or, when it describes a single function, of that function. Sections that the length field, the
// count or the bytes received do not cover whole are not read.
bool CompatIdNamesMtp(std::span<const std::uint8_t> bytes, std::uint8_t interfaceNumber);
} // namespace vxmtp
