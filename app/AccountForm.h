#pragma once

// The personal-information form that the New Account and My Profile pages share, and that the
// shared callbacks (gender and unit radios, the age beside the date fields) act on (its control ids
// are in app/ControlIds.h): what its text fields take, the unit factors its numbers are converted
// with, and the current year a two-digit year of birth is completed from.

#include "platform/sys/LocalTime.h"
#include "platform/win/WinTypes.h"
#include "store/Units.h"

namespace accountform
{
// What the name and login fields take.
constexpr int kNameChars = 49;
constexpr int kLoginChars = 20;

using vxunits::kCentimetresPerInch;
using vxunits::kPoundsPerKilogram;

inline int CurrentYear()
{
    vxsys::LocalFields now{};
    return vxsys::LocalFieldsFromTime(vxsys::CurrentTime(), &now) ? now.year : 0;
}
} // namespace accountform
