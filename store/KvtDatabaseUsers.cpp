/*
 * Account operations of KvtDatabase over the UserInfo, FacebookInfo, run and goal tables. A
 * password is turned into its UTF-16 little-endian bytes, enciphered by m_cipher and kept as the
 * hex text HexEncodeReversed writes. Checking a password recomputes that text and compares it with
 * the stored one, and reading a password back reverses the same steps. Queries run through Exec
 * and their rows are read from m_table. Writes run between Begin and Commit, with Rollback after a
 * failed step, and the per-user calls need IsLoggedIn and act on CurrentUser().
 */
#include "store/KvtDatabase.h"

#include "platform/sys/TextConvert.h"

#include <algorithm>
#include <vector>

namespace
{
// The password's UTF-16 bytes in little-endian order, as stored texts were made.
std::vector<uint8_t> PasswordBytes(const char16_t *password, bool withTerminator)
{
    std::vector<uint8_t> bytes;
    // A null password gives an empty vector, so the caller enciphers zero bytes.
    if (!password)
        return bytes;
    // The terminator adds one character: "ab" is 2 characters alone and 3 with its zero, so it
    // gives 4 or 6 bytes.
    const std::size_t chars = vxsys::U16Length(password) + (withTerminator ? 1 : 0);
    bytes.reserve(chars * 2);
    for (std::size_t i = 0; i < chars; ++i)
    {
        // Low byte first: 'a' (0x0061) gives 0x61 then 0x00, so "ab" becomes 61 00 62 00.
        bytes.push_back(static_cast<uint8_t>(password[i] & 0xFF));
        bytes.push_back(static_cast<uint8_t>(password[i] >> 8));
    }
    return bytes;
}

// Clears the buffer over its full size and copies in at most size - 1 characters.
void FillBuffer(char16_t *buffer, uint32_t size, std::u16string_view text)
{
    // A null or zero-sized buffer is left untouched.
    if (!buffer || size == 0)
        return;
    // Zeroing the whole buffer first leaves the copied text terminated and every later character
    // zero; with size 4 and "abcdef" the buffer holds "abc" and one zero.
    std::fill(buffer, buffer + size, u'\0');
    vxsys::U16CopyBounded(buffer, size, text);
}
} // namespace

// Enciphers the bytes and returns the cipher as hex text, two characters per byte; a failed
// encryption gives an empty text, which every caller here treats as failure.
std::u16string KvtDatabase::MakeStoredPassword(const void *bytes, std::size_t length)
{
    std::vector<uint8_t> cipher;
    if (!m_cipher.Encrypt(static_cast<const uint8_t *>(bytes), length, &cipher))
        return std::u16string();
    // One character more than the hex needs; the resize below drops it, so 16 cipher bytes end as
    // exactly 32 characters.
    std::u16string text(cipher.size() * 2 + 1, u'\0');
    HexEncodeReversed(cipher.data(), cipher.size(), text.data(), text.size());
    text.resize(cipher.size() * 2);
    return text;
}

// Undoes MakeStoredPassword: hex to bytes, decipher, then little-endian pairs back to characters.
// Returns false only when decryption fails, and the output is cleared only after decryption has
// succeeded.
bool KvtDatabase::ReadStoredPassword(std::u16string_view stored, std::u16string *password)
{
    // Two hex characters per byte, rounded down: 32 characters give 16 bytes, and 33 also give 16.
    const std::size_t n = stored.size() / 2;
    std::vector<uint8_t> bytes(n, 0);
    HexDecodeReversed(stored.data(), stored.size(), bytes.data(), bytes.size());
    std::vector<uint8_t> plain;
    if (!m_cipher.Decrypt(bytes.data(), bytes.size(), &plain))
        return false;
    // The text ends at its first zero character, and never later than the
    // deciphered bytes (a stored text of whole blocks carries no terminator).
    password->clear();
    // i + 1 < size takes whole pairs only, so an odd last byte is dropped; 61 00 62 00 00 00 gives
    // "ab".
    for (std::size_t i = 0; i + 1 < plain.size(); i += 2)
    {
        const char16_t ch = static_cast<char16_t>(plain[i] | (plain[i + 1] << 8));
        if (ch == u'\0')
            break;
        password->push_back(ch);
    }
    return true;
}

// 1 when the user's stored password equals the text computed from password now, else 0; null
// arguments, a failed encryption or a failed query also give 0.
int KvtDatabase::CheckPassword(const char16_t *userId, const char16_t *password)
{
    if (!userId || !password)
        return 0;
    // Without a terminator, as AddUser and UpdateUser store it, so the computed text can equal the
    // stored one.
    const std::vector<uint8_t> bytes = PasswordBytes(password, false);
    const std::u16string computed = MakeStoredPassword(bytes.data(), bytes.size());
    if (computed.empty())
        return 0;
    if (!Exec(u"Select Password from UserInfo where UserID = '%s'", {userId}))
        return 0;
    std::u16string stored;
    // Only the first row's Password cell is compared; a cell that can't be read as text gives 0.
    if (!m_table.GetText(0, 0, &stored))
        return 0;
    return stored == computed ? 1 : 0;
}

// Creates an account. Gives 0 when dateOfBirth is null, the transaction can't begin, the user id
// already has a row, or a later step fails; otherwise gives what Commit returns.
int KvtDatabase::AddUser(const char16_t *userId, const char16_t *password, const char16_t *firstName,
                         const char16_t *lastName, uint8_t gender, const DateParts *dateOfBirth, uint8_t age,
                         uint16_t height, uint8_t heightUnit, uint8_t weight, uint8_t weightUnit)
{
    if (!dateOfBirth || !Begin())
        return 0;
    // A user id that already has any row is refused, and the transaction begun above is rolled
    // back.
    if (!Exec(u"Select * from UserInfo where UserID = '%s'", {userId}) || m_table.GetRowCount() > 0)
    {
        Rollback();
        return 0;
    }
    const std::vector<uint8_t> bytes = PasswordBytes(password, false);
    const std::u16string stored = MakeStoredPassword(bytes.data(), bytes.size());
    if (stored.empty())
    {
        Rollback();
        return 0;
    }
    // The values follow the table's column order, not the parameter order: height, its unit,
    // weight and its unit come before age, the date of birth and gender. The last column is left
    // NULL.
    if (!Exec(u"Insert into UserInfo "
              u"values( '%s', '%s', '%s', '%s', %i, %i, %i, %i, %i, %i, %i, %i, %i, NULL )",
              {userId, stored, firstName, lastName, height, heightUnit, weight, weightUnit, age,
               dateOfBirth->year, dateOfBirth->month, dateOfBirth->day, gender}))
    {
        Rollback();
        return 0;
    }
    return Commit();
}

// Changes the logged-in user's profile after checking currentPassword; a null or empty newPassword
// keeps the stored password.
int KvtDatabase::UpdateUser(const char16_t *currentPassword, const char16_t *newPassword,
                            const char16_t *firstName, const char16_t *lastName, uint8_t gender,
                            const DateParts *dateOfBirth, uint8_t age, uint16_t height, uint8_t heightUnit,
                            uint8_t weight, uint8_t weightUnit)
{
    if (!dateOfBirth || !IsLoggedIn())
        return 0;
    // A copy: the check below must not depend on the member staying put.
    const std::u16string user = CurrentUser();
    // The password is checked before Begin, so a wrong one returns 0 without opening a
    // transaction.
    if (!CheckPassword(user.c_str(), currentPassword) || !Begin())
        return 0;
    int ok;
    if (newPassword && newPassword[0] != u'\0')
    {
        const std::vector<uint8_t> bytes = PasswordBytes(newPassword, false);
        const std::u16string stored = MakeStoredPassword(bytes.data(), bytes.size());
        if (stored.empty())
        {
            End();
            return 0;
        }
        ok =
            Exec(u"Update UserInfo set Password='%s', FirstName='%s', LastName='%s', Gender=%i, DOB_Year=%i, "
                 u"DOB_Month=%i, DOB_Day=%i, Age=%i, Height=%i, HeightUnit=%i, Weight=%i, WeightUnit=%i "
                 u"where UserID='%s'",
                 {stored, firstName, lastName, gender, dateOfBirth->year, dateOfBirth->month,
                  dateOfBirth->day, age, height, heightUnit, weight, weightUnit, user});
    }
    else
    {
        ok = Exec(u"Update UserInfo set FirstName='%s', LastName='%s', Gender=%i, DOB_Year=%i, DOB_Month=%i, "
                  u"DOB_Day=%i, Age=%i, Height=%i, HeightUnit=%i, Weight=%i, WeightUnit=%i "
                  u"where UserID='%s'",
                  {firstName, lastName, gender, dateOfBirth->year, dateOfBirth->month, dateOfBirth->day, age,
                   height, heightUnit, weight, weightUnit, user});
    }
    // Either update failing rolls back; on success the result is what Commit returns.
    if (!ok)
    {
        Rollback();
        return 0;
    }
    return Commit();
}

// Copies the logged-in user's profile into the caller's storage. The name buffers and dateOfBirth
// are required; any other output may be null and is then skipped. Gives 0 when not logged in, when
// the query fails or when there is no row.
int KvtDatabase::GetUser(char16_t *firstName, uint32_t firstNameSize, char16_t *lastName,
                         uint32_t lastNameSize, uint8_t *gender, DateParts *dateOfBirth, uint8_t *age,
                         uint16_t *height, uint8_t *heightUnit, uint8_t *weight, uint8_t *weightUnit)
{
    if (!IsLoggedIn() || !firstName || !lastName || !dateOfBirth)
        return 0;
    if (!Exec(u"Select FirstName, LastName, Gender, DOB_Year, DOB_Month, DOB_Day, Age, Height, HeightUnit, "
              u"Weight, WeightUnit "
              u"from UserInfo "
              u"where UserID = '%s'",
              {CurrentUser()}) ||
        m_table.GetRowCount() == 0)
        return 0;

    std::u16string text;
    // A name cell that can't be read as text leaves an all-zero buffer.
    FillBuffer(firstName, firstNameSize, m_table.GetText(0, 0, &text) ? std::u16string_view(text) : u"");
    FillBuffer(lastName, lastNameSize, m_table.GetText(0, 1, &text) ? std::u16string_view(text) : u"");

    // A cell that is not an integer gives the default; values keep their low bits.
    auto number = [this](uint32_t column, int64_t fallback) {
        int64_t value = fallback;
        m_table.GetInt64(0, column, &value);
        return value;
    };
    // Gender and the two unit columns fall back to 255 when the cell is not an integer, the others
    // to 0. A value of 300 in a one-byte field keeps its low byte, 44.
    const uint8_t genderValue = static_cast<uint8_t>(number(2, 255));
    // Aggregate order: DateParts' members take columns 5, 4 and 3 (DOB_Day, DOB_Month, DOB_Year)
    // in their declaration order.
    const DateParts date = {static_cast<uint8_t>(number(5, 0)), static_cast<uint8_t>(number(4, 0)),
                            static_cast<uint16_t>(number(3, 0))};
    const uint8_t ageValue = static_cast<uint8_t>(number(6, 0));
    const uint16_t heightValue = static_cast<uint16_t>(number(7, 0));
    const uint8_t heightUnitValue = static_cast<uint8_t>(number(8, 255));
    const uint8_t weightValue = static_cast<uint8_t>(number(9, 0));
    const uint8_t weightUnitValue = static_cast<uint8_t>(number(10, 255));

    *dateOfBirth = date;
    if (gender)
        *gender = genderValue;
    if (age)
        *age = ageValue;
    if (height)
        *height = heightValue;
    if (heightUnit)
        *heightUnit = heightUnitValue;
    if (weight)
        *weight = weightValue;
    if (weightUnit)
        *weightUnit = weightUnitValue;
    return 1;
}

// Removes the logged-in user and the rows they own in one transaction, then logs out. Any failed
// step rolls back and gives 0.
int KvtDatabase::DeleteUser()
{
    if (!IsLoggedIn() || !Begin())
        return 0;
    DropSummary();
    // Order matters. RedatedRun and RunInfo rows are found through Run, and GoalInfo rows through
    // Goal, so each is deleted before the table its subquery reads. UserInfo goes last.
    static const char16_t *const kStatements[] = {
        u"Delete from RedatedRun "
        u"where RedatedRun.RunID in ( select Run.RunID from Run where Run.UserID = '%s' )",
        u"Delete from RunInfo where RunInfo.RunID in ( select Run.RunID from Run where Run.UserID = '%s' )",
        u"Delete from Run where UserID = '%s'",
        u"Delete from GoalInfo "
        u"where GoalInfo.GoalID in ( Select Goal.GoalID from Goal where Goal.UserID = '%s' )",
        u"Delete from Goal where UserID = '%s'",
        u"Delete from FacebookInfo where UserID='%s'",
        u"Delete from UserInfo where UserID = '%s'",
    };
    // The first statement names RedatedRun, so that table has to exist before the loop runs.
    if (!EnsureRedatedRunTable())
    {
        Rollback();
        return 0;
    }
    for (const char16_t *statement : kStatements)
    {
        // Each statement takes the user id as its one value.
        if (!Exec(statement, {CurrentUser()}))
        {
            Rollback();
            return 0;
        }
    }
    // The account is gone only once the engine has stored its removal; until
    // then the user stays logged in.
    if (!Commit())
        return 0;
    Logout();
    return 1;
}

// Stores the serial for the logged-in user; an empty text is stored as NULL, so these calls never
// store an empty serial.
int KvtDatabase::SetDeviceSerialNo(const char16_t *serialNo)
{
    if (!IsLoggedIn() || !serialNo || !Begin())
        return 0;
    int ok;
    if (serialNo[0] != u'\0')
        ok =
            Exec(u"Update UserInfo set DeviceSerialNo = '%s' where UserID = '%s'", {serialNo, CurrentUser()});
    else
        ok = Exec(u"Update UserInfo set DeviceSerialNo = NULL where UserID = '%s'", {CurrentUser()});
    if (!ok)
    {
        Rollback();
        return 0;
    }
    return Commit();
}

// Copies the user's serial into buffer, zero-filled past its end, and needs exactly one row. A
// NULL cell gives an empty text. A cell that is neither readable text nor NULL leaves the buffer
// as it was, and 1 is still returned.
int KvtDatabase::GetDeviceSerialNo(char16_t *buffer, uint32_t size)
{
    if (!IsLoggedIn() || !buffer || size == 0)
        return 0;
    if (!Exec(u"Select DeviceSerialNo from UserInfo where UserID = '%s'", {CurrentUser()}) ||
        m_table.GetRowCount() != 1)
        return 0;
    // Starts as CellNull so the type reads as NULL if GetCell leaves it unset.
    uint8_t type = CellNull;
    m_table.GetCell(0, 0, nullptr, &type, nullptr);
    std::u16string text;
    if (m_table.GetText(0, 0, &text))
        FillBuffer(buffer, size, text);
    else if (type == CellNull)
        buffer[0] = u'\0';
    return 1;
}

// Gives 1 when another user holds this serial and 0 when none does. Gives -1 when not logged in,
// for a null serial or zero size, or when the query fails. size is the buffer size the owner's
// GetDeviceSerialNo would read with.
int KvtDatabase::DeviceSerialNoHeldByOthers(const char16_t *serialNo, uint32_t size)
{
    if (!IsLoggedIn() || !serialNo || size == 0)
        return -1;
    // An empty text is no device's: stored, it means none.
    if (serialNo[0] == u'\0')
        return 0;
    if (!Exec(u"Select DeviceSerialNo from UserInfo where UserID <> '%s' and DeviceSerialNo is not NULL",
              {CurrentUser()}))
        return -1;
    const std::u16string_view wanted(serialNo, vxsys::U16Length(serialNo));
    for (uint32_t row = 0; row < m_table.GetRowCount(); ++row)
    {
        std::u16string text;
        if (!m_table.GetText(row, 0, &text))
            continue;
        // As the owner's own read gives it: up to its first zero character, cut to the buffer.
        std::vector<char16_t> buffer(size, u'\0');
        FillBuffer(buffer.data(), size, text);
        // The stored serial is cut to size and the wanted one is not: with size 4, a stored
        // "ABCDEF" reads as "ABC" and matches only a wanted "ABC".
        if (std::u16string_view(buffer.data(), vxsys::U16Length(buffer.data())) == wanted)
            return 1;
    }
    return 0;
}

// 1 when the logged-in user has at least one FacebookInfo row; 0 otherwise or on any failure.
int KvtDatabase::HasFacebookInfo()
{
    if (!IsLoggedIn())
        return 0;
    int64_t count = 0;
    if (!Exec(u"Select count(*) from FacebookInfo where UserID='%s'", {CurrentUser()}) ||
        !m_table.GetInt64(0, 0, &count))
        return 0;
    return count > 0 ? 1 : 0;
}

// Keeps an email and an enciphered password for the logged-in user. Gives 0 when not logged in,
// for a null argument, or when a step fails.
int KvtDatabase::SaveFacebookInfo(const char16_t *email, const char16_t *password)
{
    if (!IsLoggedIn() || !email || !password || !Begin())
        return 0;
    // The terminating zero character is enciphered with the password.
    const std::vector<uint8_t> bytes = PasswordBytes(password, true);
    const std::u16string stored = MakeStoredPassword(bytes.data(), bytes.size());
    if (stored.empty())
    {
        End();
        return 0;
    }
    // One row per user: a new save replaces what an earlier one stored.
    if (!Exec(u"Delete from FacebookInfo where UserID='%s'", {CurrentUser()}) ||
        !Exec(u"Insert into FacebookInfo values ( '%s', '%s', '%s' )", {CurrentUser(), email, stored}))
    {
        Rollback();
        return 0;
    }
    return Commit();
}

// Fills the email and password buffers from the newest row. The email is written first. The
// password buffer is cleared before decoding, so a later failure returns 0 with an empty password.
int KvtDatabase::GetFacebookInfo(char16_t *email, uint32_t emailSize, char16_t *password,
                                 uint32_t passwordSize)
{
    if (!IsLoggedIn() || !email || emailSize == 0 || !password || passwordSize == 0)
        return 0;
    // Files written before saves replaced each other can hold several rows; the newest counts.
    if (!Exec(u"Select Email, Password from FacebookInfo where UserID='%s' order by rowid desc",
              {CurrentUser()}) ||
        m_table.GetRowCount() == 0)
        return 0;
    std::u16string text;
    FillBuffer(email, emailSize, m_table.GetText(0, 0, &text) ? std::u16string_view(text) : u"");
    FillBuffer(password, passwordSize, u"");
    std::u16string stored;
    if (!m_table.GetText(0, 1, &stored))
        return 0;
    std::u16string plain;
    if (!ReadStoredPassword(stored, &plain))
        return 0;
    // The zero character saved with the password ends the text, as ReadStoredPassword reads it.
    FillBuffer(password, passwordSize, plain);
    return 1;
}

// Deciphers a stored text given as a zero-terminated string; gives 0 for a null argument or a
// failed decryption.
int KvtDatabase::DecryptPassword(const char16_t *stored, std::u16string *password)
{
    if (!stored || !password)
        return 0;
    return ReadStoredPassword(std::u16string_view(stored, vxsys::U16Length(stored)), password) ? 1 : 0;
}
