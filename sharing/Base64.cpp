/*
 * Converts bytes to base64 text and back with a single 64-character alphabet, and splits long text
 * into lines. Encoding and line breaking are separate steps. The decoder skips every character
 * outside the alphabet, so it also reads text that has been split into lines.
 */
#include "sharing/Base64.h"

#include <cstring>

namespace
{
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
} // namespace

namespace vxsharing
{
std::string Base64Encode(const unsigned char *data, std::size_t length)
{
    std::string out;
    // Each started group of three bytes gives four characters, so 4 bytes reserve (4 + 2) / 3 * 4
    // = 8.
    out.reserve((length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3)
    {
        const std::size_t left = length - i;
        // Bytes missing from a last short group count as zero: "M" gives group 0x4D0000 and
        // "TQ==", and "Ma" gives 0x4D6100 and "TWE=".
        const std::uint32_t group = (std::uint32_t{data[i]} << 16) |
                                    (left > 1 ? std::uint32_t{data[i + 1]} << 8 : 0) |
                                    (left > 2 ? std::uint32_t{data[i + 2]} : 0);
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[group & 63] : '=';
    }
    return out;
}

std::vector<std::uint8_t> Base64Decode(const char *begin, const char *end)
{
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char *p = begin; p < end && *p != '='; ++p)
    {
        const char *found = std::strchr(kAlphabet, *p);
        // strchr also matches the terminator of kAlphabet, so without this test a NUL would be
        // read as value 64.
        if (!found || *p == '\0')
            continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(found - kAlphabet);
        if (++count == 4)
        {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // Leftover characters: two carry 12 bits, and their top 8 make one byte. Three carry 18 bits,
    // which make two bytes. One carries only 6 bits and gives nothing.
    if (count == 2)
        out.push_back(static_cast<std::uint8_t>(bits >> 4));
    else if (count == 3)
    {
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    return out;
}

std::string BreakLines(std::string_view text, std::size_t width, std::string_view separator)
{
    std::string out;
    out.reserve(text.size() + text.size() / width * separator.size());
    for (std::size_t start = 0; start < text.size(); start += width)
    {
        const std::string_view line = text.substr(start, width);
        out += line;
        if (line.size() == width)
            out += separator;
    }
    return out;
}
} // namespace vxsharing
