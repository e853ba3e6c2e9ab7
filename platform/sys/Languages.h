#pragma once

// The program's four user-interface languages, by their language ids. The string table holds a text
// for each of them; images are stored under English only.

#include <cstdint>

inline constexpr std::uint16_t kLangEnglish = 1033;
inline constexpr std::uint16_t kLangGerman = 1031;
inline constexpr std::uint16_t kLangTraditionalChinese = 1028;
inline constexpr std::uint16_t kLangSimplifiedChinese = 2052;

// Either Chinese: the pages give both their larger type and their Chinese layouts.
constexpr bool IsChinese(std::uint16_t language)
{
    return language == kLangSimplifiedChinese || language == kLangTraditionalChinese;
}
