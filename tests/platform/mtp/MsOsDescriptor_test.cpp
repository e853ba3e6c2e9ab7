/*
 * These tests check the descriptor parsers against byte images built by the simulator helpers. The
 * MS OS string parser must return the vendor code only for a well-formed "MSFT100" descriptor. The
 * compat-ID check must say whether MTP is named for a given interface. Each test takes a valid
 * image, makes copies with one byte changed or the tail cut off, and runs them as a table of
 * cases.
 */
#include "platform/mtp/MsOsDescriptor.h"
#include "tests/support/sim_mtp/SimMtpMonitor.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace vxmtp;
using Bytes = std::vector<std::uint8_t>;

TEST(MsOsDescriptor, TheOsStringGivesTheVendorCode)
{
    // The offsets below follow the 18-byte layout: length at 0, type at 1, then the UTF-16LE
    // signature from byte 2. Byte 14 is therefore the low byte of the last '0'.
    const Bytes good = vxsim::MsOsStringDescriptor(0x9A);
    ASSERT_EQ(good.size(), 18u);
    Bytes wrongType = good;
    wrongType[1] = 2;
    Bytes otherVersion = good;
    otherVersion[14] = '2'; // "MSFT102"
    Bytes longerThanSent = good;
    // A length byte of 20 claims two bytes more than the 18 that arrived.
    longerThanSent[0] = 20;
    Bytes tooShortByLength = good;
    // A length byte of 16 stops before the vendor code.
    tooShortByLength[0] = 16;
    Bytes wideHigh = good;
    wideHigh[3] = 1; // 'M' with a high byte
    const struct
    {
        const char *what;
        Bytes bytes;
        // An empty optional means the parser must reject the bytes.
        std::optional<std::uint8_t> code;
    } cases[] = {
        {"MSFT100", good, 0x9A},
        {"with bytes behind it",
         [&] {
             Bytes b = good;
             // A byte after the declared length does not stop the parse.
             b.push_back(0);
             return b;
         }(),
         0x9A},
        {"cut short", Bytes(good.begin(), good.begin() + 17), std::nullopt},
        {"empty", {}, std::nullopt},
        {"not a string descriptor", wrongType, std::nullopt},
        {"another signature", otherVersion, std::nullopt},
        {"length byte beyond what arrived", longerThanSent, std::nullopt},
        {"length byte too short", tooShortByLength, std::nullopt},
        {"not UTF-16LE ASCII", wideHigh, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseMsOsStringDescriptor(c.bytes), c.code) << c.what;
}

TEST(MsOsDescriptor, TheCompatIdNamesMtpForAnInterface)
{
    const Bytes single = vxsim::CompatIdDescriptor({{0, "MTP"}});
    const Bytes composite = vxsim::CompatIdDescriptor({{0, "WINUSB"}, {1, "MTP"}});
    Bytes countBeyond = composite;
    // The count claims nine sections, but MTP is still found, so only the sections actually
    // present are read.
    countBeyond[8] = 9;
    Bytes lengthShort = composite;
    lengthShort[0] = 16 + 24; // only the first section is covered
    Bytes lengthHuge = composite;
    // Setting the top byte of the 32-bit length makes it far larger than the buffer. The case
    // still expects MTP, so the length is limited to the bytes present.
    lengthHuge[3] = 0xFF;
    Bytes otherIndex = single;
    otherIndex[6] = 5; // the extended properties descriptor
    Bytes lengthBelowHeader = single;
    lengthBelowHeader[0] = 8;
    const struct
    {
        const char *what;
        Bytes bytes;
        std::uint8_t interfaceNumber;
        bool mtp;
    } cases[] = {
        {"one function, MTP", single, 0, true},
        {"one function names the device whatever the interface", single, 3, true},
        {"one function, MTPX", vxsim::CompatIdDescriptor({{0, "MTPX"}}), 0, false},
        {"one function, PTP", vxsim::CompatIdDescriptor({{0, "PTP"}}), 0, false},
        {"composite, MTP's interface", composite, 1, true},
        {"composite, another interface", composite, 0, false},
        {"count beyond the bytes", countBeyond, 1, true},
        {"length field covers only the first section", lengthShort, 1, false},
        {"length field beyond the bytes", lengthHuge, 1, true},
        {"section cut short", Bytes(composite.begin(), composite.end() - 1), 1, false},
        {"another descriptor index", otherIndex, 0, false},
        {"length field below the header", lengthBelowHeader, 0, false},
        {"header only", Bytes(single.begin(), single.begin() + 16), 0, false},
        {"empty", {}, 0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CompatIdNamesMtp(c.bytes, c.interfaceNumber), c.mtp) << c.what;
}
