/*
 * Builds the eleven preset chart records. `CreateDistance` fills a default record's first series.
 * Every other preset goes through `Build`, which starts from the distance preset and swaps in
 * fresh series of empty points. Presets that need another title or year labels adjust the built
 * record afterwards, so those changes land on top of the distance defaults.
 */
#include "ui/GraphSettings.h"
#include "ui/Palette.h"

#include "resources/StringIds.h"

#include <initializer_list>

namespace
{
constexpr UINT kDistanceTitle = kStrDistance;
constexpr UINT kMilesUnit = kStrUnitMiles;
constexpr UINT kHeartRateTitle = kStrHeartRate;
constexpr UINT kBeatsUnit = kStrBpm;
constexpr UINT kCaloriesTitle = kStrCalories;
constexpr UINT kCaloriesUnit = kStrUnitCal;

struct SeriesLook
{
    ARGB color;
    float lineWidth;
    float pointSize;
};

CString Load(UINT id, WORD language)
{
    CString text;
    text.LoadString(nullptr, id, language);
    return text;
}

// The base record with its series replaced by `looks`, each of `points` empty points.
std::unique_ptr<GraphSettings> Build(WORD language, std::initializer_list<SeriesLook> looks,
                                     std::size_t points, int style)
{
    // Starting from the distance preset gives each built preset the distance title and unit.
    // `Titled` must therefore run after `Build`, or its strings would be overwritten.
    auto settings = GraphSettings::CreateDistance(language);
    // Cleared so only the series in `looks` remain; an empty `looks` would leave the record with
    // no series at all.
    settings->m_series.clear();
    for (const SeriesLook &look : looks)
    {
        GraphSeries series;
        // Each point is default-constructed, so for example `points` = 7 gives seven empty points
        // for the owner to fill.
        series.m_points.resize(points);
        series.m_crColor = look.color;
        series.m_fLineWidth = look.lineWidth;
        series.m_fPointSize = look.pointSize;
        settings->m_series.push_back(std::move(series));
    }
    // Set last, so it replaces whatever style the distance preset left.
    settings->m_nStyle = style;
    return settings;
}

void Titled(GraphSettings &settings, UINT title, UINT unit, WORD language)
{
    settings.m_strTitle = Load(title, language);
    settings.m_strUnit = Load(unit, language);
}

// Twelve months need smaller first labels and leave no second label to make room for.
void YearLabels(GraphSettings &settings)
{
    settings.m_nFirstLabelFontSize = 8;
    settings.m_nBottomBand = 30;
}
} // namespace

std::unique_ptr<GraphSettings> GraphSettings::CreateDistance(WORD language)
{
    auto settings = std::make_unique<GraphSettings>();
    Titled(*settings, kDistanceTitle, kMilesUnit, language);
    // `front()` requires a default-constructed record to hold at least one series. The distance
    // preset keeps that series' point count and the record's default style, setting only colour,
    // width and point size.
    GraphSeries &series = settings->m_series.front();
    series.m_crColor = vxcolour::kOrange;
    series.m_fLineWidth = 10.0f;
    series.m_fPointSize = 3.5f;
    return settings;
}

std::unique_ptr<GraphSettings> GraphSettings::CreateTwoSeriesWeek(WORD language)
{
    return Build(language, {{vxcolour::kOrange, 10.0f, 0.0f}, {vxcolour::kGreen, 10.0f, 0.0f}}, 7, kBarStyle);
}

std::unique_ptr<GraphSettings> GraphSettings::CreateTwoSeriesMonth(WORD language)
{
    // Identical to the week preset except for six points instead of seven.
    return Build(language, {{vxcolour::kOrange, 10.0f, 0.0f}, {vxcolour::kGreen, 10.0f, 0.0f}}, 6, kBarStyle);
}

std::unique_ptr<GraphSettings> GraphSettings::CreateTwoSeriesYear(WORD language)
{
    auto settings =
        Build(language, {{vxcolour::kOrange, 10.0f, 0.0f}, {vxcolour::kGreen, 10.0f, 0.0f}}, 12, kBarStyle);
    // Applied after `Build` so the smaller first labels and the 30-pixel bottom band are not reset
    // by the distance defaults.
    YearLabels(*settings);
    return settings;
}

std::unique_ptr<GraphSettings> GraphSettings::CreateHeartRate(WORD language)
{
    auto settings = Build(language, {{vxcolour::kOrange, 10.0f, 0.0f}}, 7, kBarStyle);
    // Replaces the distance title and unit that `Build` inherited.
    Titled(*settings, kHeartRateTitle, kBeatsUnit, language);
    return settings;
}

std::unique_ptr<GraphSettings> GraphSettings::CreateCalories(WORD language)
{
    // Unlike the other bar presets, this one gives its series a point size of 3.5.
    auto settings = Build(language, {{vxcolour::kTeal, 10.0f, 3.5f}}, 7, kBarStyle);
    Titled(*settings, kCaloriesTitle, kCaloriesUnit, language);
    return settings;
}

std::unique_ptr<GraphSettings> GraphSettings::CreateThreeSeriesWeek(WORD language)
{
    return Build(language,
                 {{vxcolour::kOrange, 10.0f, 3.5f},
                  {vxcolour::kLimeGreen, 10.0f, 3.5f},
                  {vxcolour::kTeal, 10.0f, 3.5f}},
                 7, kLineStyle);
}

std::unique_ptr<GraphSettings> GraphSettings::CreateThreeSeriesMonth(WORD language)
{
    return Build(language,
                 {{vxcolour::kOrange, 10.0f, 3.5f},
                  {vxcolour::kLimeGreen, 10.0f, 3.5f},
                  {vxcolour::kTeal, 10.0f, 3.5f}},
                 6, kLineStyle);
}

std::unique_ptr<GraphSettings> GraphSettings::CreateThreeSeriesYear(WORD language)
{
    auto settings = Build(language,
                          {{vxcolour::kOrange, 10.0f, 3.5f},
                           {vxcolour::kLimeGreen, 10.0f, 3.5f},
                           {vxcolour::kTeal, 10.0f, 3.5f}},
                          12, kLineStyle);
    YearLabels(*settings);
    return settings;
}

std::unique_ptr<GraphSettings> GraphSettings::CreateHeartRateStyle1(WORD language)
{
    // Same as `CreateHeartRate` but in line style, with a point size of 3.5 where the bar preset
    // has 0.
    auto settings = Build(language, {{vxcolour::kOrange, 10.0f, 3.5f}}, 7, kLineStyle);
    Titled(*settings, kHeartRateTitle, kBeatsUnit, language);
    return settings;
}

std::unique_ptr<GraphSettings> GraphSettings::CreateCaloriesStyle1(WORD language)
{
    // The line-style twin of `CreateCalories`: same colour, width and point size, only the style
    // differs.
    auto settings = Build(language, {{vxcolour::kTeal, 10.0f, 3.5f}}, 7, kLineStyle);
    Titled(*settings, kCaloriesTitle, kCaloriesUnit, language);
    return settings;
}
