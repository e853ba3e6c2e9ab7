/*
 * Reads the day's last run from the store and turns a second of the day into clock text.
 * ReadDayLastRun leaves both fields at 0 when there is no database or the store reports no run.
 */
#include "app/RunFigures.h"

#include "store/KvtDatabase.h"

namespace
{
constexpr int64_t kSecondsPerDay = 86400;
}

DayLastRun ReadDayLastRun(KvtDatabase *database, const DateParts &date)
{
    DayLastRun last;
    TimeParts start{0, 0, 0};
    uint32_t duration = 0;
    uint8_t before = 0, after = 0;
    DateParts day = date;
    if (!database || !database->GetHeartRateOfDay(&day, &start, &duration, &before, &after))
        return last;
    // Start plus duration, wrapped to one day: a run starting at 23:30:00 (84600 s) and lasting
    // 3600 s gives 88200 % 86400 = 1800, that is 00:30:00.
    last.endSecondOfDay =
        (static_cast<int64_t>(start.hour) * 3600 + start.minute * 60 + start.second + duration) %
        kSecondsPerDay;
    last.heartRateAfter = after;
    return last;
}

CString TimeOfDayText(int64_t secondOfDay)
{
    CString text;
    text.Format(u"%02d:%02d:%02d", static_cast<int>(secondOfDay / 3600),
                static_cast<int>(secondOfDay % 3600 / 60), static_cast<int>(secondOfDay % 60));
    return text;
}
