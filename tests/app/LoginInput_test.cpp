#include "app/LoginInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using vxapp::ParseLoginInput;
using vxapp::ReadLoginInput;

TEST(LoginInput, TwoLinesGiveTheUserIdAndThePasswordTextAndAnythingElseGivesNone)
{
    const std::string longest(vxapp::kMaxLoginLineBytes, 'A');
    const struct
    {
        std::string input;
        const char16_t *user; // null: no log-in
        const char16_t *password;
    } cases[] = {
        {"anna\n9F00A1\n", u"anna", u"9F00A1"},
        {"anna\n9F00A1", u"anna", u"9F00A1"},       // the input ends the second line
        {"anna\r\n9F00A1\r\n", u"anna", u"9F00A1"}, // CR LF line ends
        {"anna\n9F00A1\nthird\nfourth", u"anna", u"9F00A1"},
        {"O'Brien \"x\" \xE6\xAD\xA5\nFF\n", u"O'Brien \"x\" \u6B65", u"FF"},
        {"-p\n/x\n", u"-p", u"/x"}, // no flags here: lines are texts
        {"", nullptr, nullptr},
        {"\n", nullptr, nullptr},
        {"anna\n", nullptr, nullptr}, // one line only
        {"anna", nullptr, nullptr},
        {"anna\n\n", nullptr, nullptr},              // an empty password text
        {"\n9F00A1\n", nullptr, nullptr},            // an empty user id
        {longest + "A\n9F00A1\n", nullptr, nullptr}, // a line too long is not cut
        {"anna\n" + longest + "A\n", nullptr, nullptr},
        {std::string("an\0na\n9F00A1\n", 13), nullptr, nullptr},
        {std::string("anna\n9F\0", 8), nullptr, nullptr},
        {"an\xFFna\n9F00A1\n", nullptr, nullptr},     // not UTF-8
        {"anna\n9F\xC3\n", nullptr, nullptr},         // a sequence cut off
        {"\xED\xA0\x80\n9F00A1\n", nullptr, nullptr}, // a surrogate, encoded
        {"an\rna\n9F00A1\n", nullptr, nullptr},       // a carriage return inside
        {"anna\n9F\t00\n", nullptr, nullptr},         // another control character
        {"anna\n\r\n", nullptr, nullptr},
    };
    for (const auto &c : cases)
    {
        std::u16string user = u"stale", password = u"stale";
        const bool given = ParseLoginInput(c.input, user, password);
        EXPECT_EQ(given, c.user != nullptr) << c.input;
        EXPECT_EQ(user, c.user ? c.user : u"") << c.input;
        EXPECT_EQ(password, c.password ? c.password : u"") << c.input;
    }
    // The longest lines are taken whole.
    std::u16string user, password;
    EXPECT_TRUE(ParseLoginInput(longest + "\n" + longest + "\n", user, password));
    EXPECT_EQ(user, std::u16string(vxapp::kMaxLoginLineBytes, u'A'));
    EXPECT_EQ(password, user);
}

namespace
{
// What ReadLoginInput makes of a pipe that was written `bytes` and then closed (or left open).
bool ReadFromPipe(const std::string &bytes, bool closeWriter, std::u16string &user, std::u16string &password)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    if (!bytes.empty() && ::write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return false;
    if (closeWriter)
        ::close(fds[1]);
    const bool given = ReadLoginInput(fds[0], user, password, 300);
    ::close(fds[0]);
    if (!closeWriter)
        ::close(fds[1]);
    return given;
}
} // namespace

TEST(LoginInput, StandardInputIsReadOnlyAsFarAsTheLogInAndNeverWaitedOnForEver)
{
    const struct
    {
        const char *what;
        std::string bytes;
        bool closeWriter;
        bool given;
    } cases[] = {
        {"two lines, then closed", "anna\n9F00A1\n", true, true},
        {"two lines, the writer still there", "anna\n9F00A1\n", false, true},
        {"the second line ended by the input's end", "anna\n9F00A1", true, true},
        {"closed at once", "", true, false},
        {"one line, the writer still there", "anna\n", false, false},
        {"nothing, the writer still there", "", false, false},
        {"endless bytes without a line end", std::string(60000, 'A'), false, false},
    };
    for (const auto &c : cases)
    {
        std::u16string user, password;
        EXPECT_EQ(ReadFromPipe(c.bytes, c.closeWriter, user, password), c.given) << c.what;
        EXPECT_EQ(user, c.given ? u"anna" : u"") << c.what;
        EXPECT_EQ(password, c.given ? u"9F00A1" : u"") << c.what;
    }

    // A descriptor that is not open, and a terminal: nothing is read (a terminal would wait for a
    // person to type).
    std::u16string user, password;
    EXPECT_FALSE(ReadLoginInput(-1, user, password, 300));
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::write(master, "anna\n9F00A1\n", 12), 12);
    EXPECT_FALSE(ReadLoginInput(terminal, user, password, 300));
    EXPECT_EQ(user, u"");
    ::close(terminal);
    ::close(master);
}
