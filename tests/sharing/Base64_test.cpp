/*
 * Checks the Base64 encoder and decoder against standard vectors and bytes with the high bit set.
 * It also covers how the decoder treats characters outside the alphabet, padding and a truncated
 * last group, and how BreakLines cuts text into lines of a fixed width. The decoder takes begin
 * and end pointers, so its input needs no terminator.
 */
#include "sharing/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Vector
{
    std::string bytes;
    std::string text;
};

// The test vectors of RFC 4648, section 10, and bytes with the high bit set.
const Vector kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {std::string("\xFF\xFE\x00\x80", 4), "//4AgA=="},
    {"\xFB\xFF", "+/8="},
};

// Widens a byte string to the vector type the decoder returns, so results compare directly.
std::vector<std::uint8_t> Bytes(const std::string &text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> Decode(const std::string &text)
{
    return vxsharing::Base64Decode(text.data(), text.data() + text.size());
}
} // namespace

TEST(Base64Test, EncodesAndDecodesTheStandardVectors)
{
    for (const Vector &v : kVectors)
    {
        EXPECT_EQ(v.text, vxsharing::Base64Encode(reinterpret_cast<const unsigned char *>(v.bytes.data()),
                                                  v.bytes.size()))
            << v.text;
        EXPECT_EQ(Bytes(v.bytes), Decode(v.text)) << v.text;
    }
}

TEST(Base64Test, DecodingSkipsWhatIsNotInTheAlphabetAndStopsAtPadding)
{
    EXPECT_EQ(Bytes("foobar"), Decode("Zm9v\r\nYm\nFy"));
    // An embedded zero byte is skipped like the line breaks above instead of ending the input.
    EXPECT_EQ(Bytes("foobar"), Decode(std::string("Zm9v\0YmFy", 9)));
    // Decoding stops at the first '=', so the group after it is dropped.
    EXPECT_EQ(Bytes("fo"), Decode("Zm8=Zm9v"));
    // A lone character of a last group carries no whole byte.
    EXPECT_EQ(Bytes("foo"), Decode("Zm9vY"));
    // The end bounds the read even without a terminating NUL.
    const std::string text = "Zm9vYmFy";
    // Only the first four characters are in range, giving "foo".
    EXPECT_EQ(Bytes("foo"), vxsharing::Base64Decode(text.data(), text.data() + 4));
}

TEST(Base64Test, BreakLinesPutsTheSeparatorAfterEveryFullLine)
{
    struct Case
    {
        std::string text;
        std::size_t width;
        std::string expected;
    };
    // The separator follows every line that reaches the width, the last included, so "abcd" at
    // width 4 gives "abcd|" while a shorter tail such as "i" gets none.
    const Case cases[] = {
        {"", 4, ""},
        {"abc", 4, "abc"},
        {"abcd", 4, "abcd|"},
        {"abcdefgh", 4, "abcd|efgh|"},
        {"abcdefghi", 4, "abcd|efgh|i"},
        {"abcdefghi", 1, "a|b|c|d|e|f|g|h|i|"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, vxsharing::BreakLines(c.text, c.width, "|")) << c.text << " by " << c.width;
    EXPECT_EQ("ab\r\ncd\r\ne", vxsharing::BreakLines("abcde", 2, "\r\n"));
}
