// - `DateParts` and `TimeParts` live in `store/DateParts.h`. Beside them, `store/PackedDate.h` holds the
//   packed date ((year << 16) | (month << 8) | day) with `PackDate`/`UnpackDate` and its checks and sums,
//   used by the main window and by the kit's goal list alike (so `ui/` needs nothing of `app/`). Day and week
//   steps, day counts and "the day before" are calendar arithmetic (`DaysFromCivil`/`CivilFromDays` of
//   `store/DateTime.h`), never multiples of 86 400 s; "today" is the local date of `vxsys::CurrentTime()`.

#pragma once

#include <cstdint>

// Calendar parts that the records store takes and gives; all zero means "no date".
struct DateParts
{
    uint8_t day;
    uint8_t month;
    uint16_t year;
};

struct TimeParts
{
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
};
