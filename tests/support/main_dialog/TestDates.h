#pragma once
// Dates and times as the dialog tests write them: year first, in the pinned time zone.

#include <cstdint>
#include <gtest/gtest.h>

#include "platform/sys/LocalTime.h"
#include "store/DateParts.h"

namespace vxtest
{
// The moment of a local date and time of day (noon unless told).
inline std::int64_t LocalTime(int year, int month, int day, int hour = 12, int minute = 0)
{
    std::int64_t t = 0;
    EXPECT_TRUE(vxsys::LocalTimeFromFields({year, month, day, hour, minute, 0, 0}, &t));
    return t;
}

inline DateParts Day(int year, int month, int day)
{
    return DateParts{static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                     static_cast<std::uint16_t>(year)};
}
} // namespace vxtest
