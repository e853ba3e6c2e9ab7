// - Languages: `GetUserDefaultLangID` (`platform/sys/UserLanguage.h`) maps `LC_ALL`, `LC_MESSAGES` or `LANG`
//   (first set) to a Windows language id; `UILanguageOfLangId` narrows it to 1033/1031/1028/2052. The
//   quit-other-instance prompt uses that language, and English when its entry is missing.

#pragma once

#include <cstdint>

// The user's language as a Windows language id (primary language in the low 10 bits,
// sublanguage in the upper 6), taken from the locale: LC_ALL, else LC_MESSAGES, else LANG,
// the first that is set and not empty. "C", "POSIX", no locale and languages without an
// entry give English (United States), 0x0409.
std::uint16_t GetUserDefaultLangID();
