#pragma once

// Every colour the program paints with, one name each (ARGB, 0xAARRGGBB). A colour is named for
// how it looks, not for one of its uses: the same grey writes the home page's text, the prompts'
// text and the share picture's labels.

#include "platform/win/WinTypes.h"

namespace vxcolour
{
inline constexpr ARGB kWhite = 0xFFFFFFFF;
inline constexpr ARGB kBlack = 0xFF000000;

// Greys, darkest first. The warm ones write text; the cool ones draw the calendar and the chart.
inline constexpr ARGB kNearBlack = 0xFF383431; // button captions, titles of the device pages
inline constexpr ARGB kCharcoal = 0xFF4D4948;  // page text, headings, separator lines
inline constexpr ARGB kDarkGrey = 0xFF555150;  // the goal form, the date prompt's fields
inline constexpr ARGB kSlate = 0xFF605D5C;     // disabled captions, the goal list's text
inline constexpr ARGB kBlueSlate = 0xFF5C5D60; // what is typed into the forms' fields
inline constexpr ARGB kDimGrey = 0xFF72706F;   // the chart's title and value labels
inline constexpr ARGB kGrey = 0xFF838281;      // body text of the message pages
inline constexpr ARGB kCoolGrey = 0xFF919294;  // the calendar's days and caption
inline constexpr ARGB kAsh = 0xFF999897;       // disabled labels of the goal form
inline constexpr ARGB kSteel = 0xFFA7A9AC;     // the calendar's header
inline constexpr ARGB kLightGrey = 0xFFAAAAAA;
inline constexpr ARGB kPewter = 0xFFB1B3B6;   // the calendar's grid
inline constexpr ARGB kGridGrey = 0xFFC2C1C1; // the chart's grid
inline constexpr ARGB kSilver = 0xFFC2C2C2;   // the goal boxes
inline constexpr ARGB kPaleGrey = 0xFFCCCCCC; // the chart's zone
inline constexpr ARGB kMist = 0xFFDEDEDD;
inline constexpr ARGB kSmoke = 0xFFE8E8E9; // the calendar's day outlines
inline constexpr ARGB kShade = 0xB4696969; // a see-through grey: the calendar's shadow

inline constexpr ARGB kRed = 0xFFDA251D;       // errors, what is still to go
inline constexpr ARGB kBrightRed = 0xFFE01A26; // the navigation bar's separators
inline constexpr ARGB kPink = 0xFFDD137B;      // the goal list's and the share picture's "to go"
inline constexpr ARGB kOrange = 0xFFF0A46C;
inline constexpr ARGB kLightOrange = 0xFFF7A157;
inline constexpr ARGB kGreen = 0xFFABD32A;
inline constexpr ARGB kLimeGreen = 0xFF9DCD17;
inline constexpr ARGB kBlue = 0xFF007CC3; // a reached goal
inline constexpr ARGB kTeal = 0xFF00889F;
inline constexpr ARGB kSkyBlue = 0xFF5ABBD7;
inline constexpr ARGB kLightBlue = 0xFF75C4F0;
inline constexpr ARGB kPaleBlue = 0xFF8DD8F8;

// The colour with nothing of it showing: the start of a gradient that fades it in.
constexpr ARGB Transparent(ARGB colour)
{
    return colour & 0x00FFFFFFu;
}
} // namespace vxcolour
