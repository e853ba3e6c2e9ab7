#pragma once
// A morning run of 2026 with the usual walk, calories and heart rates for its distance, for the
// suites that only need pages with plausible runs on them.

#include <cstdint>

#include "store/RunRecord.h"

namespace vxtest
{
inline RunRecord MakeRun(int day, int month, std::uint32_t metres, std::uint32_t seconds)
{
    RunRecord run{};
    run.date = DateParts{static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month), 2026};
    run.time = TimeParts{7, 30, 0};
    run.duration = seconds;
    run.runDistance = metres;
    run.walkDistance = metres / 10;
    run.calories = metres / 15;
    run.heartRateBefore = 68;
    run.heartRateAfter = 142;
    return run;
}
} // namespace vxtest
