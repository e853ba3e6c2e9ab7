#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Base64 as both ends of the web service write it: the RFC 4648 alphabet with "=" padding. Each
// caller breaks the text into lines by its own rule.
namespace vxsharing
{
// The bytes in base64, in one line.
std::string Base64Encode(const unsigned char *data, std::size_t length);

// The bytes of base64 text, read up to the first "=" or `end`; characters outside the alphabet
// (line breaks, spaces, NULs) are skipped, and a last group of a single character is dropped.
std::vector<std::uint8_t> Base64Decode(const char *begin, const char *end);

// `text` with `separator` after every `width` characters, after a last full line too.
std::string BreakLines(std::string_view text, std::size_t width, std::string_view separator);
} // namespace vxsharing
