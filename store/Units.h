// Units (`store/Units.h`, `vxunits`)
// - The one spelling of each factor (kilometres and miles per metre and back, centimetres per inch, pounds
//   per kilogram, seconds per hour), `DistanceInUnit` in double precision or in the single precision the goal
//   summary and the run graph use (`Precision::Single`), `WholeDistance` (rounded half up) and `WholeHours`
//   (cut).

#pragma once

// The units a person reads figures in, and the one factor of each conversion. The store keeps
// metres, seconds, calories, centimetres and kilograms; the pages show kilometres or miles, whole
// hours, and inches and pounds for an imperial profile.

#include <cstdint>

namespace vxunits
{
// Distance.
inline constexpr double kKilometresPerMetre = 0.001;
inline constexpr double kMilesPerMetre = 0.000621371192;
inline constexpr double kMetresPerKilometre = 1000.0;
inline constexpr double kMetresPerMile = 1609.344;

// Body measures of the profile.
inline constexpr double kCentimetresPerInch = 2.54;
inline constexpr double kPoundsPerKilogram = 2.2046;

inline constexpr std::uint32_t kSecondsPerHour = 3600;

// The goal summary and the run graph multiply by the factors taken at single precision (a km is
// then 0.0010000000474974513 of a metre); every other figure uses them as they are written.
enum class Precision
{
    Double,
    Single,
};

// Metres to the user's distance unit: kilometres when metric, else miles.
constexpr double DistancePerMetre(bool metric, Precision precision = Precision::Double)
{
    const double factor = metric ? kKilometresPerMetre : kMilesPerMetre;
    return precision == Precision::Single ? static_cast<double>(static_cast<float>(factor)) : factor;
}

constexpr double DistanceInUnit(double metres, bool metric, Precision precision = Precision::Double)
{
    return metres * DistancePerMetre(metric, precision);
}

// A whole number of the user's distance unit, rounded half up (the share picture's figures).
constexpr int WholeDistance(std::uint32_t metres, bool metric)
{
    return static_cast<int>(DistanceInUnit(static_cast<double>(metres), metric) + 0.5);
}

// Whole hours of a number of seconds, cut, never rounded up to an hour not yet complete.
constexpr std::uint32_t WholeHours(std::uint32_t seconds)
{
    return seconds / kSecondsPerHour;
}
} // namespace vxunits
