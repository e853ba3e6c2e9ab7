// Feeds arbitrary bytes to the reader of the log-in given on standard input (--login-stdin).
//
// Input: the bytes as standard input would give them.

#include "app/LoginInput.h"
#include "fuzz/FuzzInput.h"
#include "platform/sys/TextConvert.h"

#include <string>
#include <string_view>

namespace
{
// The line from `at` to the next line end (or the input's end), without one CR before it.
std::string_view Line(std::string_view bytes, std::size_t at)
{
    if (at > bytes.size())
        return {};
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos)
        end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::u16string user = u"stale";
    std::u16string password = u"stale";
    const bool ok = vxapp::ParseLoginInput(bytes, user, password);
    if (!ok)
    {
        VX_FUZZ_CHECK(user.empty() && password.empty());
        return 0;
    }
    // Both texts are the two first lines, whole, as they were written.
    const std::size_t firstEnd = bytes.find('\n');
    VX_FUZZ_CHECK(firstEnd != std::string_view::npos);
    VX_FUZZ_CHECK(vxsys::Utf16ToUtf8(user) == Line(bytes, 0));
    VX_FUZZ_CHECK(vxsys::Utf16ToUtf8(password) == Line(bytes, firstEnd + 1));
    for (const std::u16string *text : {&user, &password})
    {
        VX_FUZZ_CHECK(!text->empty());
        VX_FUZZ_CHECK(text->size() <= vxapp::kMaxLoginLineBytes);
        for (const char16_t unit : *text)
            VX_FUZZ_CHECK(unit >= 0x20 && unit != 0x7F);
    }
    return 0;
}
