#pragma once

#include "platform/sys/LocalTime.h"

#include <array>
#include <cstddef>

// The mass-storage monitor's vendor clock command. Header-only, so that the program's SCSI clock
// and the clock helper (which links nothing of the program) build the very same bytes.
inline constexpr std::size_t kScsiClockCdbLength = 9;
// The command reads two bytes from the device, which are not examined.
inline constexpr std::size_t kScsiClockReadLength = 2;

// 0xE0 0x01, the year little-endian, month 0-11, day, hour, minute, second.
inline std::array<unsigned char, kScsiClockCdbLength> ScsiClockCdb(const vxsys::LocalFields &local)
{
    const int year = local.year;
    return {0xE0,
            0x01,
            static_cast<unsigned char>(year & 0xFF),
            static_cast<unsigned char>((year >> 8) & 0xFF),
            static_cast<unsigned char>(local.month - 1),
            static_cast<unsigned char>(local.day),
            static_cast<unsigned char>(local.hour),
            static_cast<unsigned char>(local.minute),
            static_cast<unsigned char>(local.second)};
}
