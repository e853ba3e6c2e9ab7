#include "app/LoginInput.h"

#include "platform/sys/InputLines.h"
#include "platform/sys/TextConvert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
// Strict UTF-8: no overlong form, no encoded surrogate, nothing above U+10FFFF, nothing cut off.
bool IsUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t value = 0;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, value = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, value = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, value = lead & 0x07;
        else
            return false;
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }
        if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
            (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// A line that can be a user id or a stored password text as a command-line parameter carries it.
bool IsUsableLine(std::string_view line)
{
    if (line.empty() || line.size() > vxapp::kMaxLoginLineBytes)
        return false;
    for (const char c : line)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    return IsUtf8(line);
}
} // namespace

namespace vxapp
{
bool ParseLoginInput(std::string_view bytes, std::u16string &user, std::u16string &password)
{
    user.clear();
    password.clear();
    std::string_view lines[2];
    std::size_t at = 0;
    for (int i = 0; i < 2; ++i)
    {
        if (at > bytes.size())
            return false;
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
        {
            if (i == 0)
                return false;   // one line only
            end = bytes.size(); // the input's end ends the second line
        }
        std::string_view line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines[i] = line;
        at = end + 1;
    }
    if (!IsUsableLine(lines[0]) || !IsUsableLine(lines[1]))
        return false;
    user = vxsys::Utf8ToUtf16(lines[0]);
    password = vxsys::Utf8ToUtf16(lines[1]);
    return true;
}

bool ReadLoginInput(int fd, std::u16string &user, std::u16string &password, int waitMs)
{
    user.clear();
    password.clear();
    if (fd < 0 || vxsys::IsTerminal(fd))
        return false;
    // Two of the longest lines with their line ends: nothing beyond is ever needed.
    constexpr std::size_t kCap = 2 * (kMaxLoginLineBytes + 2);
    std::string buffer;
    buffer.reserve(kCap);
    bool ended = false;
    // Two whole lines, or the input ended: a log-in still arriving when time ran out is none.
    const bool given =
        vxsys::ReadLinesWithin(fd, 2, kCap, waitMs, buffer, ended) && ParseLoginInput(buffer, user, password);
    explicit_bzero(buffer.data(), buffer.size());
    return given;
}

} // namespace vxapp
