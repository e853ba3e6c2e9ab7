// The New Account page and its sign-up step, against a real records store, with and without a
// simulated monitor.
#include "tests/app/dialog/AccountFormTestSupport.h"

#include <map>

using namespace accounttest;

namespace
{
// The form as a test types it; ids of the page.
struct Entry
{
    // The defaults make a complete, valid entry, so each case changes only the field it tests and
    // any refusal comes from that change. A birth date of 1 February 1980 gives age 46 on 15 June
    // 2026, the day the "today" and "tomorrow" cases below take as today.
    std::u16string first = u"Ann", last = u"Lee", day = u"1", month = u"2", year = u"1980";
    // Inches stays empty for metric entries; imperial cases put feet in height and inches here.
    std::u16string height = u"170", inches = u"", weight = u"60";
    std::u16string login = u"ann", password = u"abc", verify = u"abc";
};

// Prepare, Run, UserRows, writes, sim, PlugInDrive and DriveFile, used below, all come from
// AccountFlowTest; this fixture adds only the typing helper.
class NewAccountTest : public AccountFlowTest
{
  protected:
    // Opens the page in the given units and types the entry into it.
    static void Type(vxtest::TestMainDialog &dlg, const Entry &e, bool metric = true)
    {
        // The unit is set before the page is shown because showing the page picks its unit
        // captions and the inches field's visibility, as the first test checks.
        dlg.SetDistanceUnit(metric ? TRUE : FALSE);
        dlg.ShowNewAccountView();
        // Pairs each control id with its Entry field through a pointer, so one loop can type the
        // whole form.
        const std::pair<UINT, const std::u16string *> fields[] = {
            {1014, &e.first}, {1015, &e.last},     {1016, &e.day},    {1017, &e.month},
            {1018, &e.year},  {1020, &e.height},   {1021, &e.inches}, {1022, &e.weight},
            {1023, &e.login}, {1004, &e.password}, {1024, &e.verify},
        };
        // Every field is set, empty ones included, so text left over from an earlier case never
        // survives into the next one.
        for (const auto &[id, text] : fields)
            SetText(dlg, id, *text);
    }
};
} // namespace

TEST_F(NewAccountTest, ThePageShowsTheFormInTheDialogsUnitsAndSignsUpOnEnter)
{
    vxtest::TestMainDialog dlg;
    Prepare(dlg);
    Run(dlg, [&] {
        for (const bool metric : {true, false})
        {
            SCOPED_TRACE(metric ? "metric" : "imperial");
            dlg.SetDistanceUnit(metric ? TRUE : FALSE);
            // Cleared first so the expectation below proves that showing the page is what sets the
            // flag.
            dlg.m_bIgnoreDeviceArrival = FALSE;
            dlg.ShowNewAccountView();
            EXPECT_TRUE(dlg.m_bIgnoreDeviceArrival);
            // The 1216/1361 pair follows the unit, while 1034 stays checked and 1033 unchecked
            // whatever the unit.
            EXPECT_EQ(Checked(dlg, 1216), metric);
            EXPECT_EQ(Checked(dlg, 1361), !metric);
            EXPECT_TRUE(Checked(dlg, 1034));
            EXPECT_FALSE(Checked(dlg, 1033));
            EXPECT_EQ(Caption(dlg, 1213), metric ? u"cm" : u"feet");
            EXPECT_EQ(Caption(dlg, 1214), metric ? u"kg" : u"lbs");
            // The inches field is shown only for imperial, where height is typed as feet plus
            // inches.
            EXPECT_EQ(dlg.GetDlgItem(1021)->IsWindowVisible(), metric ? FALSE : TRUE);
            EXPECT_EQ(dynamic_cast<UIEdit *>(dlg.GetDlgItem(1022))->IsNumericOnly(), TRUE);
            EXPECT_EQ(Caption(dlg, 1003), u"Sign up >");
            EXPECT_EQ(Caption(dlg, 1226), u"First Name:");
            EXPECT_EQ(Caption(dlg, 1243), u"Verify New Password:");
            EXPECT_EQ(Caption(dlg, 1237), u"Metric ");
            EXPECT_NE(dlg.GetDlgItem(1154), nullptr);
            EXPECT_NE(dlg.GetDlgItem(CKVTDlg::kCloseButtonId), nullptr);
            // No navigation bar, no old-password field.
            EXPECT_EQ(dlg.GetDlgItem(1026), nullptr);
            EXPECT_EQ(dlg.GetDlgItem(1152), nullptr);
            // The date fields fill the age label.
            SetText(dlg, 1016, u"16");
            SetText(dlg, 1017, u"6");
            SetText(dlg, 1018, u"1996");
            // 16 June 1996 against 15 June 2026 gives 2026 − 1996 = 30, less one because the
            // birthday has not yet come, so 29.
            EXPECT_EQ(Caption(dlg, 1019), u"29");
        }
        // Enter signs up: with nothing typed, the form asks for everything.
        dlg.ShowNewAccountView();
        // OnOK is how Enter reaches the page, and here it runs the sign-up step.
        dlg.OnOK();
        EXPECT_EQ(StatusText(dlg), u"Sorry!!  Please fill in all info to sign up");
    });
}

TEST_F(NewAccountTest, EachCheckStopsTheSignUpInItsOrderAndCreatesNothing)
{
    // A null status means the edited entry must be accepted.
    struct Case
    {
        const char *name;
        std::function<void(Entry &)> change;
        const char16_t *status;
    };
    const char16_t *kFill = u"Sorry!!  Please fill in all info to sign up";
    const char16_t *kDate = u"Error in entry for date of birth.";
    const char16_t *kRefused =
        u"Sorry! Login name has been used or password is invalid, please re-enter new.";
    // The cases follow the order of the checks: missing fields first, then the date, then the
    // password match and the login name. The mixed cases pin that order. A day of 16 June with
    // year 26 is accepted because 26 is read as 1926; read as 2026 it would be tomorrow. 67516 −
    // 65536 = 1980 and 258 − 256 = 2, so a value cut to 16 or 8 bits would look valid, yet both
    // must be refused.
    const Case cases[] = {
        {"first name missing", [](Entry &e) { e.first.clear(); }, kFill},
        {"last name missing", [](Entry &e) { e.last.clear(); }, kFill},
        {"day missing", [](Entry &e) { e.day.clear(); }, kFill},
        {"month missing", [](Entry &e) { e.month.clear(); }, kFill},
        {"year missing", [](Entry &e) { e.year.clear(); }, kFill},
        {"height missing", [](Entry &e) { e.height.clear(); }, kFill},
        {"weight missing", [](Entry &e) { e.weight.clear(); }, kFill},
        {"login name missing", [](Entry &e) { e.login.clear(); }, kFill},
        {"password missing", [](Entry &e) { e.password.clear(); }, kFill},
        {"verify missing", [](Entry &e) { e.verify.clear(); }, kFill},
        // A missing field is told before a bad date or different passwords.
        {"missing before the rest",
         [](Entry &e) { e.first.clear(), e.day = u"31", e.month = u"4", e.verify = u"x"; }, kFill},
        {"29 February of 2023", [](Entry &e) { e.day = u"29", e.month = u"2", e.year = u"2023"; }, kDate},
        {"31 April", [](Entry &e) { e.day = u"31", e.month = u"4"; }, kDate},
        {"month 13", [](Entry &e) { e.month = u"13"; }, kDate},
        {"today", [](Entry &e) { e.day = u"15", e.month = u"6", e.year = u"2026"; }, kDate},
        {"tomorrow", [](Entry &e) { e.day = u"16", e.month = u"6", e.year = u"2026"; }, kDate},
        {"26 is 1926 but 2026 would be the future",
         [](Entry &e) { e.day = u"16", e.month = u"6", e.year = u"26"; }, nullptr},
        {"age 120", [](Entry &e) { e.day = u"15", e.month = u"6", e.year = u"1906"; }, kDate},
        {"a year that would wrap into 1980", [](Entry &e) { e.year = u"67516"; }, kDate},
        {"a month that would wrap into February", [](Entry &e) { e.month = u"258"; }, kDate},
        {"a bad date before different passwords",
         [](Entry &e) { e.day = u"31", e.month = u"4", e.verify = u"x"; }, kDate},
        {"passwords differ in case", [](Entry &e) { e.verify = u"abC"; }, kRefused},
        {"the login name exists", [](Entry &e) { e.login = u"taken"; }, kRefused},
    };
    vxtest::TestMainDialog dlg;
    Prepare(dlg);
    Run(dlg, [&] {
        const DateParts birth{3, 3, 1970};
        // A prior account with its own profile gives the "taken" case a name to collide with and
        // lets the end check that it was left untouched.
        ASSERT_EQ(dlg.m_pDatabase->AddUser(u"taken", u"pw", u"Tom", u"Kay", 0, &birth, 56, 180, 3, 80, 5), 1);
        int n = 0;
        for (const Case &c : cases)
        {
            SCOPED_TRACE(c.name);
            Entry e;
            // Logins run usera, userb and so on, so accepted accounts never collide with each
            // other or with "taken"; the "taken" case overrides this.
            e.login = u"user" + std::u16string(1, static_cast<char16_t>(u'a' + n++));
            c.change(e);
            // Rows are counted per case, so an acceptance must add exactly one row and a refusal
            // none.
            const int rowsBefore = UserRows();
            Type(dlg, e);
            // Both flags start TRUE so the checks below can show which of them a refusal clears.
            dlg.m_bLoggedIn = TRUE;
            dlg.m_bImported = TRUE;
            // Only this sign-up's prompts are compared.
            dlg.calls.clear();
            dlg.SignUp();
            // The busy cursor must be gone by the time SignUp returns, whether the entry was
            // refused or accepted.
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
            // Prompts are posted, so they appear in calls only after pending events have run.
            vxtest::ProcessEvents();
            if (!c.status)
            {
                // Accepted: the account exists and the device prompt follows.
                EXPECT_EQ(UserRows(), rowsBefore + 1);
                EXPECT_TRUE(dlg.m_bLoggedIn);
                EXPECT_EQ(dlg.calls, (Calls{"device not detected"}));
                // Logging out returns the store to a logged-out state before the next case signs
                // up.
                ASSERT_EQ(dlg.m_pDatabase->Logout(), 1);
                continue;
            }
            EXPECT_EQ(StatusText(dlg), c.status);
            EXPECT_EQ(UserRows(), rowsBefore);
            EXPECT_FALSE(dlg.m_bLoggedIn);
            // Only the fill-in message leaves the import flag alone.
            EXPECT_EQ(dlg.m_bImported, std::u16string(c.status) == kFill ? TRUE : FALSE);
            EXPECT_EQ(dlg.calls, Calls{});
            EXPECT_EQ(dlg.m_pDatabase->IsLoggedIn(), 0);
            // The form keeps what was typed.
            EXPECT_EQ(Text(dlg, 1014), e.first);
            EXPECT_EQ(Text(dlg, 1024), e.verify);
        }
        // The existing account is as it was.
        ASSERT_EQ(dlg.m_pDatabase->Login(u"taken", u"pw"), 1);
        StoredUser user;
        ASSERT_TRUE(ReadUser(dlg, &user));
        EXPECT_EQ(user.first, u"Tom");
        EXPECT_EQ(user.height, 180);
    });
}

TEST_F(NewAccountTest, TwoDigitYearsAndUnitsAreStoredAsTheUserMeantThem)
{
    // Each case pairs what is typed with what must be stored: birth, age, height and weight with
    // their unit codes.
    struct Case
    {
        const char *name;
        bool metric;
        Entry entry;
        DateParts birth;
        int age;
        int height, heightUnit, weight, weightUnit;
    };
    // year26 and year25 sit on either side of the two-digit mapping, feetOnly leaves inches empty,
    // metricEntry uses 255 for both values, and oldest turns 119 on the tests' today.
    Entry year26, year25, imperial, feetOnly, leapDay, metricEntry, oldest;
    year26.year = u"26";
    year25.year = u"25";
    imperial.height = u"5", imperial.inches = u"11", imperial.weight = u"150";
    feetOnly.height = u"6", feetOnly.inches = u"", feetOnly.weight = u"561";
    leapDay.day = u"29", leapDay.month = u"2", leapDay.year = u"2024";
    metricEntry.height = u"255", metricEntry.weight = u"255";
    oldest.day = u"15", oldest.month = u"6", oldest.year = u"1907";
    // 5 ft 11 in is 71 in, or 180.34 cm, stored as 180; 150 lbs is 68.04 kg, stored as 68; 6 ft is
    // 182.88 cm, stored as 183; 561 lbs is 254.47 kg, stored as 254. Values are stored in cm and
    // kg either way, with unit codes 3 and 5 for metric entries and 4 and 6 for imperial. The year
    // 26 becomes 1926 (age 100) and 25 becomes 2025 (age 1).
    const Case cases[] = {
        {"26 typed in 2026", true, year26, {1, 2, 1926}, 100, 170, 3, 60, 5},
        {"25 typed in 2026", true, year25, {1, 2, 2025}, 1, 170, 3, 60, 5},
        {"5 ft 11 in and 150 lbs", false, imperial, {1, 2, 1980}, 46, 180, 4, 68, 6},
        {"6 ft without inches and 561 lbs", false, feetOnly, {1, 2, 1980}, 46, 183, 4, 254, 6},
        {"29 February of a leap year", true, leapDay, {29, 2, 2024}, 2, 170, 3, 60, 5},
        {"the largest metric numbers", true, metricEntry, {1, 2, 1980}, 46, 255, 3, 255, 5},
        {"119 years old today", true, oldest, {15, 6, 1907}, 119, 170, 3, 60, 5},
    };
    vxtest::TestMainDialog dlg;
    Prepare(dlg);
    Run(dlg, [&] {
        int n = 0;
        for (const Case &c : cases)
        {
            SCOPED_TRACE(c.name);
            Entry e = c.entry;
            e.login = u"user" + std::u16string(1, static_cast<char16_t>(u'a' + n++));
            Type(dlg, e, c.metric);
            dlg.SignUp();
            // Asserted rather than expected, because the reads below mean nothing if the sign-up
            // was refused.
            ASSERT_EQ(StatusText(dlg), u"(none)");
            ASSERT_TRUE(dlg.m_bLoggedIn);
            StoredUser user;
            ASSERT_TRUE(ReadUser(dlg, &user));
            EXPECT_EQ(user.birth.year, c.birth.year);
            EXPECT_EQ(user.birth.month, c.birth.month);
            EXPECT_EQ(user.birth.day, c.birth.day);
            EXPECT_EQ(user.age, c.age);
            EXPECT_EQ(user.height, c.height);
            EXPECT_EQ(user.heightUnit, c.heightUnit);
            EXPECT_EQ(user.weight, c.weight);
            EXPECT_EQ(user.weightUnit, c.weightUnit);
            EXPECT_EQ(user.gender, 0);
            // The dialog keeps the same user: what the monitor's header gets is in kilograms.
            EXPECT_EQ(dlg.m_nUserHeightCm, c.height);
            EXPECT_EQ(dlg.m_nWeightKg, c.weight);
            EXPECT_EQ(dlg.m_nAge, c.age);
            // The dialog's unit follows the stored weight unit code, which is 5 in the metric
            // cases.
            EXPECT_EQ(dlg.m_bMetric, c.weightUnit == 5 ? TRUE : FALSE);
            EXPECT_EQ(std::u16string(dlg.m_szUserId.data()), e.login);
            EXPECT_EQ(std::u16string(dlg.m_szPassword.data()), u"abc");
            EXPECT_EQ(std::u16string(dlg.m_szDisplayName.data()), u"Ann Lee");
            ASSERT_EQ(dlg.m_pDatabase->Logout(), 1);
        }
    });
}

TEST_F(NewAccountTest, WithoutAMonitorTheHidStatePicksThePrompt)
{
    struct Case
    {
        // answered tells whether the HID query got a reply; state is that reply.
        BOOL answered;
        std::uint8_t state;
        const char *prompt;
    };
    // Without a reply, "device not detected" is shown even though the state is 3. Answered states
    // 0 and 2 give "dongle only" and state 3 gives "device not ready".
    const Case cases[] = {
        {FALSE, 3, "device not detected"},
        {TRUE, 0, "dongle only"},
        {TRUE, 2, "dongle only"},
        {TRUE, 3, "device not ready"},
    };
    vxtest::TestMainDialog dlg;
    Prepare(dlg);
    Run(dlg, [&] {
        int n = 0;
        for (const Case &c : cases)
        {
            SCOPED_TRACE(c.prompt);
            Entry e;
            e.login = u"user" + std::u16string(1, static_cast<char16_t>(u'a' + n++));
            // A different first name shows that the display name is rebuilt from this entry, as
            // "Jo Lee".
            e.first = u"Jo";
            Type(dlg, e);
            // With no monitor found, the prompt depends only on the two HID fields set below.
            dlg.m_bDeviceFound = FALSE;
            dlg.m_bHidAnswered = c.answered;
            dlg.m_nHidState = c.state;
            dlg.calls.clear();
            // With no monitor, sign-up must leave the write count as it was.
            const int writesBefore = writes;
            dlg.SignUp();
            // Posted, not shown from inside the step.
            EXPECT_EQ(dlg.calls, Calls{});
            vxtest::ProcessEvents();
            EXPECT_EQ(dlg.calls, (Calls{c.prompt}));
            EXPECT_TRUE(dlg.m_bLoggedIn);
            EXPECT_EQ(writes, writesBefore);
            EXPECT_EQ(std::u16string(dlg.m_szDisplayName.data()), u"Jo Lee");
            ASSERT_EQ(dlg.m_pDatabase->Logout(), 1);
        }
    });
}

TEST_F(NewAccountTest, AConnectedMonitorBecomesTheNewUsersAndItsRecordsAreImported)
{
    // The drive is plugged in before the dialog is prepared, so the dialog finds it at start.
    PlugInDrive(TwoRuns());
    vxtest::TestMainDialog dlg;
    Prepare(dlg);
    Run(dlg, [&] {
        ASSERT_TRUE(dlg.m_bDeviceFound);
        // Counting SCSI commands beforehand isolates the ones that sign-up sends.
        const std::size_t clockBefore = sim.ScsiCommands().size();
        Entry e;
        Type(dlg, e, false);
        // Imperial 5 ft 11 in and 150 lbs must reach the header as 180 cm and 68 kg.
        SetText(dlg, 1020, u"5");
        SetText(dlg, 1021, u"11");
        SetText(dlg, 1022, u"150");
        dlg.SignUp();
        vxtest::ProcessEvents();
        EXPECT_EQ(dlg.calls, (Calls{"upload prompt"}));
        EXPECT_TRUE(dlg.m_bLoggedIn);
        // The identity is the found one, the clock was set once, the records are in.
        char16_t stored[100] = {};
        ASSERT_EQ(dlg.m_pDatabase->GetDeviceSerialNo(stored, 100), 1);
        std::u16string found;
        // The device id is narrow text; each byte is widened through unsigned char so bytes above
        // 0x7F are not sign-extended before the comparison with the stored serial.
        for (const char *p = dlg.m_szDeviceId.data(); *p; ++p)
            found += static_cast<char16_t>(static_cast<unsigned char>(*p));
        EXPECT_FALSE(found.empty());
        EXPECT_EQ(std::u16string(stored), found);
        EXPECT_EQ(sim.ScsiCommands().size() - clockBefore, 1u);
        std::uint32_t runs = 0;
        ASSERT_EQ(dlg.m_pDatabase->CountRunsSince(1, &runs), 1);
        EXPECT_EQ(runs, 2u);
        EXPECT_EQ(writes, 0);
        // The monitor's header now carries the new user: 46 years, male, 180 cm, 68 kg, no records.
        const Bytes file = DriveFile();
        ASSERT_GT(file.size(), 207u);
        EXPECT_EQ(file[201], 46);
        EXPECT_EQ(file[202], 0);
        EXPECT_EQ(file[203] | file[204] << 8, 180);
        EXPECT_EQ(file[205], 68);
        // The record count is zero after a successful import, whereas a refused import keeps 1
        // (next test).
        EXPECT_EQ(file[207], 0);
    });
}

TEST_F(NewAccountTest, AFailedImportWritesTheProfileBackAndAFailedWriteShowsTheSaveErrorPage)
{
    struct Case
    {
        const char *name;
        Bytes file;
        Calls calls;
    };
    const Case cases[] = {
        // The monitor's clock ran ahead: the import refuses the dates, the header is rewritten with the
        // records kept.
        {"dates refused", Workout({vxtest::RecordAt(2026, 6, 20, 8, 0, 0)}), {"upload prompt"}},
        // A file too short for a header takes none either.
        {"nothing can be written", Bytes(10, 0xAB), {"save error page"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh data folder, so the store starts empty and UserRows counts only
        // the new account.
        const std::string home = vxtest::MakeTempDir("xdg");
        dataHome = home;
        vxtest::ScopedEnv data("XDG_DATA_HOME", home.c_str());
        PlugInDrive(c.file);
        vxtest::TestMainDialog dlg;
        Prepare(dlg);
        Run(dlg, [&] {
            ASSERT_TRUE(dlg.m_bDeviceFound);
            Type(dlg, Entry{});
            dlg.SignUp();
            vxtest::ProcessEvents();
            EXPECT_EQ(dlg.calls, c.calls);
            EXPECT_EQ(writes, 1);
            // The account stays, logged in, with its monitor.
            EXPECT_TRUE(dlg.m_bLoggedIn);
            EXPECT_EQ(UserRows(), 1);
            char16_t stored[100] = {};
            ASSERT_EQ(dlg.m_pDatabase->GetDeviceSerialNo(stored, 100), 1);
            EXPECT_NE(stored[0], u'\0');
            // runs is seeded with 9, so a call that left it untouched would fail the check for 0.
            std::uint32_t runs = 9;
            ASSERT_EQ(dlg.m_pDatabase->CountRunsSince(1, &runs), 1);
            EXPECT_EQ(runs, 0u);
            const Bytes file = DriveFile();
            // When the write fails, the drive file must be exactly as it was plugged in.
            if (c.calls == Calls{"save error page"})
            {
                EXPECT_EQ(file, c.file);
                return;
            }
            // The record is still there behind the new user's header (170 cm, 60 kg).
            ASSERT_EQ(file.size(), c.file.size());
            // The record is dated 20 June 2026, after the tests' today. The import refuses it, so
            // the count stays 1 while the new profile is written over the header.
            EXPECT_EQ(file[207], 1);
            EXPECT_EQ(file[203] | file[204] << 8, 170);
            EXPECT_EQ(file[205], 60);
            EXPECT_EQ(file[201], 46);
        });
    }
}

TEST_F(NewAccountTest, HostileTextInNamesAndLoginNameIsStoredAndReadBackSafely)
{
    struct Case
    {
        const char *name;
        std::u16string first, last, login, password;
        // What the store keeps: a text ends at its first zero character, as a window text does, and a
        // lone surrogate of a name becomes U+FFFD. Null: the login name is refused and nothing stored.
        std::u16string storedFirst, storedLast;
        const char16_t *storedLogin;
    };
    // Lone high, lone low, and together a valid pair.
    const char16_t high = 0xD800, low = 0xDC00;
    // A zero inside the text: only "An" is kept.
    const std::u16string withNul = std::u16string(u"An") + u'\0' + u"n";
    const std::u16string loneHigh = std::u16string(u"X") + high + u"Y";
    const std::u16string loneLow = std::u16string(1, low) + u"Z";
    const std::u16string pair = std::u16string(u"P") + high + low;
    // The login is "pair" followed by the surrogate pair, with the leading P dropped.
    const std::u16string pairLogin = u"pair" + pair.substr(1);
    // The quote and percent cases must come back verbatim.
    const Case cases[] = {
        {"quotes", u"O'Brien", u"\"Lee\"; drop table UserInfo; --", u"it's", u"p'w", u"O'Brien",
         u"\"Lee\"; drop table UserInfo; --", u"it's"},
        {"percent signs", u"%s%n%d", u"100%", u"%s", u"%n", u"%s%n%d", u"100%", u"%s"},
        {"a zero character", withNul, u"Lee", u"nul" + std::u16string(1, u'\0') + u"x", u"pw", u"An", u"Lee",
         u"nul"},
        {"lone surrogates in names and password", loneHigh, loneLow, u"sur", u"pw" + loneHigh, u"X\uFFFDY",
         u"\uFFFDZ", u"sur"},
        {"a surrogate pair", pair, pair, pairLogin, u"pw" + pair, pair, pair, pairLogin.c_str()},
        {"a lone surrogate in the login name", u"Ann", u"Lee", u"s" + loneLow, u"pw", u"", u"", nullptr},
    };
    vxtest::TestMainDialog dlg;
    Prepare(dlg);
    Run(dlg, [&] {
        // Only accepted cases add to rows, so the total at the end shows that the refused case
        // stored nothing.
        int rows = 0;
        for (const Case &c : cases)
        {
            SCOPED_TRACE(c.name);
            Entry e;
            e.first = c.first;
            e.last = c.last;
            e.login = c.login;
            e.password = e.verify = c.password;
            Type(dlg, e);
            dlg.SignUp();
            vxtest::ProcessEvents();
            // A lone surrogate in the login name draws the same message as a taken name.
            if (!c.storedLogin)
            {
                EXPECT_FALSE(dlg.m_bLoggedIn);
                EXPECT_EQ(StatusText(dlg),
                          u"Sorry! Login name has been used or password is invalid, please re-enter new.");
                EXPECT_EQ(UserRows(), rows);
                continue;
            }
            ++rows;
            ASSERT_TRUE(dlg.m_bLoggedIn);
            EXPECT_EQ(std::u16string(dlg.m_szUserId.data()), c.storedLogin);
            StoredUser user;
            ASSERT_TRUE(ReadUser(dlg, &user));
            EXPECT_EQ(user.first, c.storedFirst);
            EXPECT_EQ(user.last, c.storedLast);
            // The display name is built from the stored names, so it also stops at a zero and
            // carries U+FFFD.
            EXPECT_EQ(std::u16string(dlg.m_szDisplayName.data()), c.storedFirst + u" " + c.storedLast);
            // The account opens again with what was typed.
            ASSERT_EQ(dlg.m_pDatabase->Logout(), 1);
            // The password is given as typed, lone surrogates included, and must still open the
            // account.
            EXPECT_EQ(dlg.m_pDatabase->Login(c.storedLogin, c.password.c_str()), 1);
            ASSERT_EQ(dlg.m_pDatabase->Logout(), 1);
        }
        EXPECT_EQ(UserRows(), rows);
    });
}
