/*
 * Checks that every KvtDatabase call which puts a user's text into a statement refuses text with a
 * lone UTF-16 surrogate, and that passwords, which reach the file only in enciphered form, accept
 * such text. HostileTexts builds the inputs. The fixture gives the tables rows, and Snapshot turns
 * every cell of the six tables into one string, so each test can prove that a refused call wrote
 * nothing and that the real users can still log in.
 */
#include "store/KvtDatabase.h"

#include "tests/store/RunStoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace storetest;

// Text values with unpaired UTF-16 surrogates, at every public function that
// puts text into a statement. The engine reads an unpaired surrogate together
// with the unit after it, so unless such text is refused it can swallow the
// first quote of a doubled '' and end the value early.
namespace
{
const DateParts kMar1 = Day(1, 3, 2010);
const DateParts kMar8 = Day(8, 3, 2010);

// where names the case in SCOPED_TRACE output; text is the value passed to the call.
struct Hostile
{
    std::string where;
    std::u16string text;
};

// Three surrogate values in four placements give 12 texts. The label is the unit in four hex
// digits, such as "D800 at the start", and name[8] holds those four digits and the terminator.
std::vector<Hostile> HostileTexts()
{
    std::vector<Hostile> texts;
    for (const char16_t s : {char16_t(0xD800), char16_t(0xDBFF), char16_t(0xDC00)})
    {
        const std::u16string one(1, s);
        char name[8];
        std::snprintf(name, sizeof(name), "%04X", static_cast<unsigned>(s));
        texts.push_back({std::string(name) + " at the start", one + u"ann"});
        texts.push_back({std::string(name) + " at the end", u"ann" + one});
        texts.push_back({std::string(name) + " before a quote", u"x" + one + u"' or 1=1 --"});
        texts.push_back({std::string(name) + " first, before a quote", one + u"' or 1=1 --"});
    }
    return texts;
}

class HostileTextTest : public RunStoreTest
{
  protected:
    // Runs after the RunStoreTest setup, with ann logged in, so the goal, credentials, serial and
    // run below belong to her and the tables hold rows for Snapshot to compare.
    HostileTextTest()
    {
        EXPECT_EQ(1, m_db.AddTimeGoal(3600, &kMar1, &kMar8));
        EXPECT_EQ(1, m_db.SaveFacebookInfo(u"ann@example.com", u"fbpw"));
        EXPECT_EQ(1, m_db.SetDeviceSerialNo(u"ANN-SN"));
        StoreAt(kMar1, At(7));
    }

    // Every cell of every table as another program reads it.
    std::string Snapshot()
    {
        Peek peek(m_db.GetPath());
        std::string all;
        for (const char16_t *table : {u"UserInfo", u"Goal", u"GoalInfo", u"Run", u"RunInfo", u"FacebookInfo"})
        {
            EXPECT_EQ(1, peek.Run(u"select * from " + std::u16string(table)));
            const CellTable &cells = peek.Table();
            for (uint32_t r = 0; r < cells.GetRowCount(); ++r)
            {
                for (uint32_t c = 0; c < cells.GetColumnCount(); ++c)
                {
                    uint8_t type = 255;
                    uint32_t length = 0;
                    // The first call, with no buffer, gives the cell's length; the second fills a
                    // string of that size.
                    cells.GetCell(r, c, nullptr, &type, &length);
                    std::string bytes(length, '\0');
                    cells.GetCell(r, c, bytes.data(), &type, &length);
                    // Each cell is written as its type, a colon and its bytes, and each row ends
                    // with a newline, so a changed value, type or row count changes the string.
                    all += std::to_string(type) + ":" + bytes + "|";
                }
                all += "\n";
            }
        }
        return all;
    }

    // The first argument is the current password; the profile values are fixed, so only the four
    // text arguments vary between cases.
    int Update(const char16_t *current, const char16_t *newPassword, const char16_t *first,
               const char16_t *last)
    {
        const DateParts dob = Day(1, 2, 1980);
        return m_db.UpdateUser(current, newPassword, first, last, 1, &dob, 40, 170, 3, 60, 5);
    }

    int Add(const char16_t *user, const char16_t *password, const char16_t *first, const char16_t *last)
    {
        const DateParts dob = Day(1, 2, 1980);
        return m_db.AddUser(user, password, first, last, 1, &dob, 40, 170, 3, 60, 5);
    }
};
} // namespace

// After Logout, every text fails both CheckPassword and Login, and each call that needs a user
// then fails too: 0, or -1 for GetGoals. The snapshot must be unchanged and both real users must
// still log in.
TEST_F(HostileTextTest, LogInIsRefusedAndNothingCanFollowIt)
{
    const std::string before = Snapshot();
    ASSERT_EQ(1, m_db.Logout());
    for (const Hostile &h : HostileTexts())
    {
        SCOPED_TRACE(h.where);
        EXPECT_EQ(0, m_db.CheckPassword(h.text.c_str(), u"pw"));
        EXPECT_EQ(0, m_db.Login(h.text.c_str(), u"pw"));
        EXPECT_EQ(0, m_db.IsLoggedIn());
        // What an intruder would try next: rewrite every password, reach others' goals and runs.
        EXPECT_EQ(0, Update(u"pw", u"owned", u"F", u"L"));
        EXPECT_EQ(-1, m_db.GetGoals(nullptr, 0));
        EXPECT_EQ(0, m_db.DeleteGoal(0));
        EXPECT_EQ(0, m_db.UpdateTimeGoal(0, 1, &kMar1, &kMar8));
        uint32_t distance = 0, duration = 0, count = 0;
        EXPECT_EQ(0, m_db.GetRunTotals(&distance, &duration, &count));
        EXPECT_EQ(0, m_db.DeleteUser());
        EXPECT_EQ(0, m_db.InTransaction());
    }
    EXPECT_EQ(before, Snapshot());
    EXPECT_EQ(1, m_db.Login(u"ann", u"pw"));
    EXPECT_EQ(1, m_db.Login(u"bob", u"pw"));
}

// ann stays logged in here, so a refused Login must keep her session: her serial is still readable
// after each case.
TEST_F(HostileTextTest, LogInFailureKeepsTheEarlierUser)
{
    for (const Hostile &h : HostileTexts())
    {
        SCOPED_TRACE(h.where);
        EXPECT_EQ(0, m_db.Login(h.text.c_str(), u"pw"));
        char16_t serial[33] = {};
        ASSERT_EQ(1, m_db.GetDeviceSerialNo(serial, 33));
        EXPECT_EQ(u"ANN-SN", std::u16string(serial));
    }
}

// Each user text field and the serial are tried in turn, and the snapshot is compared after every
// text, so one write from any call fails that case.
TEST_F(HostileTextTest, UserFieldsAreRefusedWholeAndNothingIsWritten)
{
    const std::string before = Snapshot();
    for (const Hostile &h : HostileTexts())
    {
        SCOPED_TRACE(h.where);
        const char16_t *t = h.text.c_str();
        EXPECT_EQ(0, Add(t, u"pw", u"F", u"L")) << "user id";
        EXPECT_EQ(0, Add(u"carl", u"pw", t, u"L")) << "first name";
        EXPECT_EQ(0, Add(u"carl", u"pw", u"F", t)) << "last name";
        EXPECT_EQ(0, Update(u"pw", nullptr, t, u"L")) << "first name";
        EXPECT_EQ(0, Update(u"pw", u"new", u"F", t)) << "last name with a new password";
        EXPECT_EQ(0, m_db.SetDeviceSerialNo(t));
        EXPECT_EQ(0, m_db.InTransaction());
        EXPECT_EQ(before, Snapshot());
    }
    EXPECT_EQ(1, m_db.Login(u"ann", u"pw"));
    EXPECT_EQ(1, m_db.Login(u"bob", u"pw"));
}

// Only the email is varied; the stored credentials must still read back as ann's address.
TEST_F(HostileTextTest, CredentialEmailIsRefused)
{
    const std::string before = Snapshot();
    for (const Hostile &h : HostileTexts())
    {
        SCOPED_TRACE(h.where);
        EXPECT_EQ(0, m_db.SaveFacebookInfo(h.text.c_str(), u"fbpw"));
        EXPECT_EQ(0, m_db.InTransaction());
    }
    EXPECT_EQ(before, Snapshot());
    char16_t email[64];
    char16_t password[64];
    ASSERT_EQ(1, m_db.GetFacebookInfo(email, 64, password, 64));
    EXPECT_EQ(u"ann@example.com", std::u16string(email));
}

// A password reaches the file only as its enciphered hexadecimal text, so any
// UTF-16 it holds is kept exactly, and a different surrogate does not match.
TEST_F(HostileTextTest, PasswordsMayHoldAnyUnitsSinceOnlyTheirCipherTextIsStored)
{
    // Each text becomes the password of a new user u0 to u11. CheckPassword must accept the exact
    // text and refuse a variant, and the saved credentials password must come back unit for unit.
    const std::vector<Hostile> texts = HostileTexts();
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        const Hostile &h = texts[i];
        SCOPED_TRACE(h.where);
        const std::u16string user = u"u" + U16(std::to_string(i));
        ASSERT_EQ(1, Add(user.c_str(), h.text.c_str(), u"F", u"L"));
        EXPECT_EQ(1, m_db.CheckPassword(user.c_str(), h.text.c_str()));
        std::u16string other = h.text;
        // Flipping the lowest bit keeps each unit a lone surrogate: D800 becomes D801, DBFF
        // becomes DBFE and DC00 becomes DC01. Only the value differs, so the check must fail on
        // the value itself.
        for (char16_t &c : other)
            if (c >= 0xD800 && c <= 0xDFFF)
                c = static_cast<char16_t>(c ^ 1);
        EXPECT_EQ(0, m_db.CheckPassword(user.c_str(), other.c_str()));

        ASSERT_EQ(1, m_db.Login(user.c_str(), h.text.c_str()));
        ASSERT_EQ(1, m_db.SaveFacebookInfo(u"e@example.com", h.text.c_str()));
        char16_t email[64];
        char16_t password[64];
        ASSERT_EQ(1, m_db.GetFacebookInfo(email, 64, password, 64));
        EXPECT_EQ(h.text, std::u16string(password));
    }
}
