/*
 * Checks where KvtDatabase puts its file, what the first open creates or adds to an existing file,
 * and which files and folders it refuses to open. Each test builds a state on disk with temporary
 * folders, ScopedEnv overrides of XDG_DATA_HOME and HOME, and raw SQL run through Peek, then opens
 * a KvtDatabase and inspects the result with Peek, stat and std::filesystem. The folder is chosen
 * from an absolute XDG_DATA_HOME, then HOME/.local/share, then the current directory. The helpers
 * hold the exact CREATE text the engine stores and check modes, the whole schema and row counts,
 * so any change to the store's table text or permissions shows here.
 */
#include "store/KvtDatabase.h"

#include "tests/store/StoreTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace storetest;

namespace
{
// Kept in the same order as kSchema: ExpectFullSchema and the later loops pair the two arrays by
// index, so reordering one without the other compares a table with another table's text.
const char16_t *const kTableNames[] = {u"UserInfo", u"Goal",    u"GoalInfo",
                                       u"Run",      u"RunInfo", u"FacebookInfo"};

// The schema as the engine keeps it (it writes the leading keywords in capitals
// and leaves out "if not exists").
const char16_t *const kSchema[] = {
    u"CREATE TABLE UserInfo ( UserID TEXT, Password BLOB, FirstName TEXT, LastName TEXT, Height INTEGER, "
    u"HeightUnit "
    u"INTEGER, Weight INTEGER, WeightUnit INTEGER, Age INTEGER, DOB_Year INTEGER, DOB_Month INTEGER, DOB_Day "
    u"INTEGER, "
    u"Gender INTEGER, DeviceSerialNo TEXT NULL)",
    u"CREATE TABLE Goal( UserID TEXT, GoalID INTEGER )",
    u"CREATE TABLE GoalInfo( GoalID INTEGER, GoalDistance INTEGER NULL, GoalDistanceUnit INTEGER, GoalTime "
    u"INTEGER "
    u"NULL, GoalCalories INTEGER NULL, GoalTimeFrame INTEGER, GoalTimeFrameType INTEGER, GoalTimeFrameFrom "
    u"INTEGER, "
    u"GoalTimeFrameTo INTEGER, GoalStatus INTEGER )",
    u"CREATE TABLE Run( UserID TEXT, RunID INTEGER, RunGoalID INTEGER )",
    u"CREATE TABLE RunInfo( RunID INTEGER, RunDateTime INTEGER, RunDuration INTEGER, RunStepWalk INTEGER, "
    u"RunStepRun "
    u"INTEGER, RunDistanceRun INTEGER, RunDistanceWalk INTEGER, RunCalories INTEGER, RunTemperature INTEGER, "
    u"RunHeartBeatBeforeRun INTEGER, RunHeartBeatAfterRun INTEGER )",
    u"CREATE TABLE FacebookInfo( UserID TEXT, Email TEXT, Password BLOB )",
};

// The table of this program's own beside them (the start a monitor recorded for a run the date prompt
// moved), as the engine keeps it.
const char16_t kRedatedRunSchema[] =
    u"CREATE TABLE RedatedRun( RunID INTEGER, RunDateTime INTEGER, RecordedDateTime INTEGER )";

// The five tables of files written before the social-site credentials.
const char16_t *const kOlderSchema[] = {
    u"Create table UserInfo ( UserID TEXT, Password BLOB, FirstName TEXT, LastName TEXT, Height INTEGER, "
    u"HeightUnit "
    u"INTEGER, Weight INTEGER, WeightUnit INTEGER, Age INTEGER, DOB_Year INTEGER, DOB_Month INTEGER, DOB_Day "
    u"INTEGER, "
    u"Gender INTEGER, DeviceSerialNo TEXT NULL)",
    u"Create table Goal( UserID TEXT, GoalID INTEGER )",
    u"Create table GoalInfo( GoalID INTEGER, GoalDistance INTEGER NULL, GoalDistanceUnit INTEGER, GoalTime "
    u"INTEGER "
    u"NULL, GoalCalories INTEGER NULL, GoalTimeFrame INTEGER, GoalTimeFrameType INTEGER, GoalTimeFrameFrom "
    u"INTEGER, "
    u"GoalTimeFrameTo INTEGER, GoalStatus INTEGER )",
    u"Create table Run( UserID TEXT, RunID INTEGER, RunGoalID INTEGER )",
    u"Create table RunInfo( RunID INTEGER, RunDateTime INTEGER, RunDuration INTEGER, RunStepWalk INTEGER, "
    u"RunStepRun "
    u"INTEGER, RunDistanceRun INTEGER, RunDistanceWalk INTEGER, RunCalories INTEGER, RunTemperature INTEGER, "
    u"RunHeartBeatBeforeRun INTEGER, RunHeartBeatAfterRun INTEGER )",
};

// "abc" as a stored password text.
const char16_t kAbcStored[] = u"624D80920979D4E964A5174C9943AE35";

// Only the permission bits survive the 07777 mask, so a folder and a file can both be compared
// with values such as 0700u without their type bits. A failing stat is reported with the path as a
// test failure.
unsigned Mode(const std::string &path)
{
    struct stat st;
    EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
    return st.st_mode & 07777;
}

// Compares the stored CREATE text of the six tables and of RedatedRun word for word, then the
// totals and the text encoding, so a missing table, an altered definition or any extra schema
// object fails the check.
void ExpectFullSchema(const std::u16string &path)
{
    Peek peek(path);
    // The bound 6 is the length of kTableNames and kSchema.
    for (std::size_t i = 0; i < 6; ++i)
    {
        const auto sql = peek.Text(u"select sql from sqlite_master where type='table' and name='" +
                                   std::u16string(kTableNames[i]) + u"'");
        // An ASSERT in a helper leaves only this helper; the calling test goes on with its own
        // checks.
        ASSERT_TRUE(sql) << U8(kTableNames[i]);
        EXPECT_EQ(std::u16string(kSchema[i]), *sql);
    }
    const auto redated = peek.Text(u"select sql from sqlite_master where type='table' and name='RedatedRun'");
    ASSERT_TRUE(redated);
    EXPECT_EQ(std::u16string(kRedatedRunSchema), *redated);
    EXPECT_EQ(7, peek.Count(u"select count(*) from sqlite_master where type='table'"));
    // Besides the tables only the run lookups, which change no table.
    EXPECT_EQ(3, peek.Count(u"select count(*) from sqlite_master where type='index'"));
    // 10 is the 7 tables plus the 3 indexes, so a view or trigger added by the open would raise
    // it.
    EXPECT_EQ(10, peek.Count(u"select count(*) from sqlite_master"));
    const auto encoding = peek.Text(u"pragma encoding");
    ASSERT_TRUE(encoding);
    EXPECT_EQ(u"UTF-16le", *encoding);
}

// Sums the row counts of the six original tables only; rows of RedatedRun are not included, so a
// file in which only that table gained rows still gives the same total.
int64_t RowsInAllTables(const std::u16string &path)
{
    Peek peek(path);
    int64_t rows = 0;
    for (const char16_t *name : kTableNames)
        rows += peek.Count(u"select count(*) from " + std::u16string(name));
    return rows;
}

// The password is always "abc", so a later Login with u"abc" must succeed. The result of AddUser
// is passed through, and the tests expect 1 when the user was written and 0 when it was not.
int AddAbc(KvtDatabase &db, const char16_t *user)
{
    const DateParts dob = {1, 2, 1980};
    return db.AddUser(user, u"abc", u"First", u"Last", 1, &dob, 30, 180, 3, 75, 5);
}

// A missing file gives an empty string, which lets a test compare a target's bytes before and
// after an open.
std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

// The folder sits three levels below the temporary folder, and none of the levels exist yet. The
// database is closed at the end of the inner block, before the modes and the schema are read.
TEST(KvtDatabaseFile, FirstStartCreatesTheFolderTreeAndAnEmptyDatabase)
{
    const std::string data = vxtest::MakeTempDir("first") + "/deep/er/share";
    ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
    {
        KvtDatabase db;
        EXPECT_EQ(1, db.IsOpen());
        EXPECT_EQ(U16(data + "/Vormatik/KVTDB_NB.dat"), db.GetPath());
        EXPECT_EQ(0, db.InTransaction());
    }
    // data + "/../.." is the "deep" folder, the topmost one the open had to create, so every new
    // level is expected at 0700, not only the last.
    EXPECT_EQ(0700u, Mode(data + "/Vormatik"));
    EXPECT_EQ(0700u, Mode(data));
    EXPECT_EQ(0700u, Mode(data + "/../.."));
    EXPECT_EQ(0600u, Mode(data + "/Vormatik/KVTDB_NB.dat"));
    ExpectFullSchema(U16(data + "/Vormatik/KVTDB_NB.dat"));
    EXPECT_EQ(0, RowsInAllTables(U16(data + "/Vormatik/KVTDB_NB.dat")));
}

// An unset, an empty and a relative XDG_DATA_HOME must each lead to the same path under HOME, so
// only an absolute value is used.
TEST(KvtDatabaseFile, DataFolderFallsBackToHome)
{
    const std::string home = vxtest::MakeTempDir("home");
    ScopedEnv homeEnv("HOME", home.c_str());
    for (const char *xdg : {static_cast<const char *>(nullptr), "", "relative/share"})
    {
        ScopedEnv xdgEnv("XDG_DATA_HOME", xdg);
        KvtDatabase db;
        EXPECT_EQ(U16(home + "/.local/share/Vormatik/KVTDB_NB.dat"), db.GetPath()) << (xdg ? xdg : "(unset)");
        EXPECT_EQ(1, db.IsOpen());
    }
}

// With neither variable set, the path is the bare file name, so it is resolved against the current
// directory; the directory is restored only after the database has closed.
TEST(KvtDatabaseFile, WithoutAnyDataFolderTheFileLiesInTheCurrentDirectory)
{
    const std::string dir = vxtest::MakeTempDir("cwd");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        KvtDatabase db;
        EXPECT_EQ(u"KVTDB_NB.dat", db.GetPath());
        EXPECT_EQ(1, AddAbc(db, u"u"));
    }
    std::filesystem::current_path(old);
    EXPECT_TRUE(std::filesystem::exists(dir + "/KVTDB_NB.dat"));
}

// The trailing slash in the given folder must not yield a doubled separator: "a/b/" gives
// "a/b/KVTDB_NB.dat". The created folders are checked at 0700 as on a normal start.
TEST(KvtDatabaseFile, TestFolderConstructorUsesTheFolder)
{
    const std::string folder = vxtest::MakeTempDir("given") + "/a/b";
    KvtDatabase db(U16(folder + "/"));
    EXPECT_EQ(U16(folder + "/KVTDB_NB.dat"), db.GetPath());
    EXPECT_EQ(0700u, Mode(folder));
    ExpectFullSchema(db.GetPath());
}

// Writes a five-table file with the older capitalisation "Create table" and one user whose
// password is already in stored form. The open must add FacebookInfo with the engine's text, keep
// the Run row, and still accept a login with "abc".
TEST(KvtDatabaseFile, OlderFileGainsTheCredentialsTableAndKeepsItsRows)
{
    const std::string folder = vxtest::MakeTempDir("older");
    const std::u16string path = U16(folder + "/KVTDB_NB.dat");
    {
        Peek old(path);
        for (const char16_t *create : kOlderSchema)
            ASSERT_EQ(1, old.Run(create));
        ASSERT_EQ(1, old.Run(u"Insert into UserInfo values( 'old', '" + std::u16string(kAbcStored) +
                             u"', 'Ann', 'Lee', 170, 3, 60, 5, 40, 1970, 5, 6, 2, 'SER' )"));
        ASSERT_EQ(1, old.Run(u"Insert into Run values( 'old', 1, -1 )"));
    }
    {
        KvtDatabase db(U16(folder));
        ASSERT_EQ(1, db.Login(u"old", u"abc"));
        EXPECT_EQ(0, db.HasFacebookInfo());
        EXPECT_EQ(1, db.SaveFacebookInfo(u"ann@example.com", u"pw"));
        // 33 units give room for the serial and its terminating zero; the stored serial is "SER".
        char16_t serial[33];
        ASSERT_EQ(1, db.GetDeviceSerialNo(serial, 33));
        EXPECT_EQ(u"SER", std::u16string(serial));
    }
    Peek peek(path);
    EXPECT_EQ(1, peek.Count(u"select count(*) from sqlite_master where name='FacebookInfo'"));
    const auto sql = peek.Text(u"select sql from sqlite_master where name='FacebookInfo'");
    ASSERT_TRUE(sql);
    EXPECT_EQ(std::u16string(kSchema[5]), *sql);
    EXPECT_EQ(1, peek.Count(u"select count(*) from Run"));
    EXPECT_EQ(1, peek.Count(u"select count(*) from FacebookInfo"));
}

// A file that holds the six tables and no table of re-dated runs (written by a program without it)
// gains that table at its next open and keeps every row and every table's definition as it was. When
// the file is held locked at the open, the table comes with the first operation that needs it.
TEST(KvtDatabaseFile, AFileWithoutTheRedatedRunTableGainsItAndKeepsEverything)
{
    // In the locked case another connection holds BEGIN IMMEDIATE while the constructor runs, so
    // the open cannot write and RedatedRun is still absent (count 0); ListRedatedRunsBetween must
    // then create it. In the free case the open itself creates it.
    for (const bool lockedAtOpen : {false, true})
    {
        SCOPED_TRACE(lockedAtOpen ? "locked at the open" : "free at the open");
        const std::string folder = vxtest::MakeTempDir("sixtables");
        const std::u16string path = U16(folder + "/KVTDB_NB.dat");
        {
            Peek old(path);
            for (const char16_t *create : kOlderSchema)
                ASSERT_EQ(1, old.Run(create));
            ASSERT_EQ(1,
                      old.Run(u"Create table if not exists FacebookInfo( UserID TEXT, Email TEXT, Password "
                              u"BLOB )"));
            // The doubled quote stores O'Lee; the read-back at the end shows that adding the table
            // rewrote no row.
            ASSERT_EQ(1, old.Run(u"Insert into UserInfo values( 'old', '" + std::u16string(kAbcStored) +
                                 u"', 'Ann', 'O''Lee', 170, 3, 60, 5, 40, 1970, 5, 6, 2, 'SER' )"));
            ASSERT_EQ(1, old.Run(u"Insert into Run values( 'old', 0, -1 )"));
            ASSERT_EQ(1, old.Run(u"Insert into RunInfo values( 0, 129840048000000000, 1800, 600, 3000, 4000, "
                                 u"500, 250, 21, 70, 150 )"));
            ASSERT_EQ(1, old.Run(u"Insert into Goal values( 'old', 0 )"));
            ASSERT_EQ(1, old.Run(u"Insert into GoalInfo values( 0, 5000, 1, NULL, NULL, 0, 1, 1, 2, 0 )"));
            ASSERT_EQ(1, old.Run(u"Insert into FacebookInfo values( 'old', 'a@b', 'X' )"));
        }
        // Records the CREATE text of every table before the open; "?" stands for a table that is
        // missing, so a table dropped by the open also fails the later comparison.
        std::vector<std::u16string> sixBefore;
        {
            Peek peek(path);
            for (const char16_t *name : kTableNames)
                sixBefore.push_back(
                    peek.Text(u"select sql from sqlite_master where name='" + std::u16string(name) + u"'")
                        .value_or(u"?"));
        }
        {
            Peek locker(path);
            if (lockedAtOpen)
            {
                ASSERT_EQ(1, locker.Run(u"BEGIN IMMEDIATE"));
            }
            KvtDatabase db(U16(folder));
            if (lockedAtOpen)
            {
                // Releasing the lock before the first operation lets the later call add the table.
                ASSERT_EQ(1, locker.Run(u"ROLLBACK"));
            }
            {
                Peek peek(path);
                EXPECT_EQ(lockedAtOpen ? 0 : 1,
                          peek.Count(u"select count(*) from sqlite_master where name='RedatedRun'"));
            }
            ASSERT_EQ(1, db.Login(u"old", u"abc"));
            std::vector<RunRecord> runs;
            std::vector<int64_t> starts, ids;
            // The user has no re-dated runs, so the call is expected to succeed with an empty
            // list; it is made here only so the missing table is needed.
            EXPECT_EQ(1, db.ListRedatedRunsBetween(0, INT64_MAX, &runs, &starts, &ids));
            EXPECT_TRUE(runs.empty());
        }
        Peek peek(path);
        const auto sql = peek.Text(u"select sql from sqlite_master where name='RedatedRun'");
        ASSERT_TRUE(sql);
        EXPECT_EQ(std::u16string(kRedatedRunSchema), *sql);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(sixBefore[i], peek.Text(u"select sql from sqlite_master where name='" +
                                              std::u16string(kTableNames[i]) + u"'")
                                        .value_or(u"?"));
        // 6 is the one row written into each of the six tables above.
        EXPECT_EQ(6, RowsInAllTables(path));
        EXPECT_EQ(0, peek.Count(u"select count(*) from RedatedRun"));
        EXPECT_EQ(u"O'Lee", peek.Text(u"select LastName from UserInfo").value_or(u"?"));
    }
}

TEST(KvtDatabaseFile, CompleteFileIsLeftAsItIs)
{
    const std::string folder = vxtest::MakeTempDir("complete");
    std::u16string path;
    {
        KvtDatabase db(U16(folder));
        path = db.GetPath();
        ASSERT_EQ(1, AddAbc(db, u"u"));
    }
    int64_t version = 0;
    {
        Peek peek(path);
        version = peek.Count(u"pragma schema_version");
    }
    {
        KvtDatabase db(U16(folder));
        EXPECT_EQ(1, db.Login(u"u", u"abc"));
    }
    Peek peek(path);
    EXPECT_EQ(version, peek.Count(u"pragma schema_version"));
    EXPECT_EQ(1, peek.Count(u"select count(*) from UserInfo"));
}

// A zero-length file with mode 0644, as a start that stopped before writing leaves it, must become
// a full database and be narrowed to 0600.
TEST(KvtDatabaseFile, EmptyFileLeftByAnInterruptedStartBecomesADatabase)
{
    const std::string folder = vxtest::MakeTempDir("empty");
    const std::string file = folder + "/KVTDB_NB.dat";
    {
        std::ofstream touch(file);
    }
    ::chmod(file.c_str(), 0644);
    {
        KvtDatabase db(U16(folder));
        EXPECT_EQ(1, AddAbc(db, u"u"));
        EXPECT_EQ(1, db.Login(u"u", u"abc"));
    }
    EXPECT_EQ(0600u, Mode(file));
    ExpectFullSchema(U16(file));
}

// Only UserInfo and Run exist beforehand; the open adds the five others, including RedatedRun, for
// 7 tables, and writes Goal with the engine's capitalised text, not the older form.
TEST(KvtDatabaseFile, MissingTablesAreCreatedWhateverTheyAre)
{
    const std::string folder = vxtest::MakeTempDir("partial");
    const std::u16string path = U16(folder + "/KVTDB_NB.dat");
    {
        Peek old(path);
        // kOlderSchema[0] is UserInfo and kOlderSchema[3] is Run.
        ASSERT_EQ(1, old.Run(kOlderSchema[0]));
        ASSERT_EQ(1, old.Run(kOlderSchema[3]));
    }
    {
        KvtDatabase db(U16(folder));
        EXPECT_EQ(0, db.InTransaction());
    }
    Peek peek(path);
    EXPECT_EQ(7, peek.Count(u"select count(*) from sqlite_master where type='table'"));
    const auto goal = peek.Text(u"select sql from sqlite_master where name='Goal'");
    ASSERT_TRUE(goal);
    EXPECT_EQ(std::u16string(kSchema[1]), *goal);
}

// 4096 'x' bytes are not a database. Every operation must fail, and the byte comparison at the end
// shows the file was neither overwritten nor truncated.
TEST(KvtDatabaseFile, FileThatIsNotADatabaseIsLeftAloneAndEveryOperationFails)
{
    const std::string folder = vxtest::MakeTempDir("garbage");
    const std::string file = folder + "/KVTDB_NB.dat";
    const std::string junk(4096, 'x');
    {
        std::ofstream out(file, std::ios::binary);
        out << junk;
    }
    {
        KvtDatabase db(U16(folder));
        EXPECT_EQ(0, AddAbc(db, u"u"));
        EXPECT_EQ(0, db.Login(u"u", u"abc"));
        EXPECT_EQ(0, db.InTransaction());
    }
    EXPECT_EQ(junk, ReadAll(file));
}

// The path runs through a regular file, so no folder can be made. The connection stays closed, and
// every call that needs it returns 0.
TEST(KvtDatabaseFile, UnusableFolderLeavesTheConnectionClosed)
{
    const std::string base = vxtest::MakeTempDir("blocked");
    {
        std::ofstream file(base + "/plain-file");
    }
    KvtDatabase db(U16(base + "/plain-file/sub"));
    EXPECT_EQ(0, db.IsOpen());
    EXPECT_EQ(0, AddAbc(db, u"u"));
    EXPECT_EQ(0, db.Login(u"u", u"abc"));
    EXPECT_EQ(0, db.Begin());
    EXPECT_EQ(0, db.Commit());
    EXPECT_EQ(0, db.Rollback());
    std::u16string password;
    // Deciphering needs no connection.
    EXPECT_EQ(1, db.DecryptPassword(kAbcStored, &password));
    EXPECT_EQ(u"abc", password);
}

// Each case puts something other than a regular file at the database path: a link to a database, a
// link to an empty file, a dangling link, a FIFO and a folder. Each must be refused without being
// followed or replaced.
TEST(KvtDatabaseFile, WhatCannotBeMadePrivateIsNotOpened)
{
    struct Case
    {
        const char *what;
        std::function<void(const std::string &file, const std::string &elsewhere)> make;
    };
    // Each make lambda builds its case; an ASSERT in it ends only that lambda, so the loop still
    // runs the remaining cases.
    const Case cases[] = {
        {"link to a database",
         [](const std::string &file, const std::string &elsewhere) {
             {
                 // A real database made elsewhere, then widened to 0644, lets the check after the
                 // open show that its mode was not narrowed through the link.
                 KvtDatabase other(U16(elsewhere));
                 ASSERT_EQ(1, AddAbc(other, u"u"));
             }
             ::chmod((elsewhere + "/KVTDB_NB.dat").c_str(), 0644);
             ASSERT_EQ(0, ::symlink((elsewhere + "/KVTDB_NB.dat").c_str(), file.c_str()));
         }},
        {"link to an empty file",
         [](const std::string &file, const std::string &elsewhere) {
             std::ofstream(elsewhere + "/KVTDB_NB.dat");
             ::chmod((elsewhere + "/KVTDB_NB.dat").c_str(), 0644);
             ASSERT_EQ(0, ::symlink((elsewhere + "/KVTDB_NB.dat").c_str(), file.c_str()));
         }},
        {"dangling link",
         [](const std::string &file, const std::string &elsewhere) {
             ASSERT_EQ(0, ::symlink((elsewhere + "/KVTDB_NB.dat").c_str(), file.c_str()));
         }},
        {"FIFO",
         [](const std::string &file, const std::string &) { ASSERT_EQ(0, ::mkfifo(file.c_str(), 0600)); }},
        {"folder",
         [](const std::string &file, const std::string &) { ASSERT_EQ(0, ::mkdir(file.c_str(), 0700)); }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string folder = vxtest::MakeTempDir("refused");
        const std::string elsewhere = vxtest::MakeTempDir("elsewhere");
        const std::string file = folder + "/KVTDB_NB.dat";
        const std::string target = elsewhere + "/KVTDB_NB.dat";
        c.make(file, elsewhere);
        // Only the cases with a link to an existing file have a target; for the dangling link the
        // target must still be absent afterwards.
        const bool hadTarget = std::filesystem::exists(target);
        const std::string before = hadTarget ? ReadAll(target) : std::string();
        {
            KvtDatabase db(U16(folder));
            EXPECT_EQ(0, db.IsOpen());
            EXPECT_EQ(0, db.Login(u"u", u"abc"));
            EXPECT_EQ(0, AddAbc(db, u"v"));
            EXPECT_EQ(0, db.Begin());
        }
        // The link's target keeps its mode and content, and nothing new appears.
        EXPECT_EQ(hadTarget, std::filesystem::exists(target));
        if (hadTarget)
        {
            EXPECT_EQ(0644u, Mode(target));
            EXPECT_TRUE(before == ReadAll(target)) << "the target's content changed";
        }
        // The folder must hold exactly one entry, the one the case made, so no file was created
        // beside it.
        EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder),
                                   std::filesystem::directory_iterator()));
    }
}

// Each of 0755, 0777, 0711 and 0700 on an existing Vormatik folder must end at 0700, while the
// parent, set to 0755, keeps that mode.
TEST(KvtDatabaseFile, ExistingDataFolderIsNarrowedToTheOwner)
{
    for (const unsigned mode : {0755u, 0777u, 0711u, 0700u})
    {
        const std::string data = vxtest::MakeTempDir("wide");
        ::chmod(data.c_str(), 0755);
        ASSERT_EQ(0, ::mkdir((data + "/Vormatik").c_str(), 0700));
        ASSERT_EQ(0, ::chmod((data + "/Vormatik").c_str(), mode));
        ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
        {
            KvtDatabase db;
            EXPECT_EQ(1, db.IsOpen());
        }
        EXPECT_EQ(0700u, Mode(data + "/Vormatik")) << std::oct << mode;
        EXPECT_EQ(0755u, Mode(data)) << "a parent is not ours to change";
    }
}

// Folder names holding a lone surrogate, alone, after a character and before a quote, and one
// holding a zero unit, must each be refused before any folder is made; the empty base folder at
// the end proves nothing was created.
TEST(KvtDatabaseFile, FolderNameTheEngineWouldReadOtherwiseIsNeitherMadeNorOpened)
{
    const std::string base = vxtest::MakeTempDir("surrogate");
    std::vector<std::u16string> names;
    // 0xD800 and 0xDBFF are the lowest and highest high surrogates, and 0xDC00 is the lowest low
    // surrogate.
    for (const char16_t s : {char16_t(0xD800), char16_t(0xDBFF), char16_t(0xDC00)})
    {
        names.push_back(std::u16string{s});
        names.push_back(u"a" + std::u16string{s});
        names.push_back(std::u16string{s} + u"'");
    }
    // A zero character would end the engine's path at the folder itself.
    names.push_back(std::u16string(u"db\0x", 4));
    for (const std::u16string &name : names)
    {
        KvtDatabase db(U16(base) + u"/" + name);
        EXPECT_EQ(0, db.IsOpen()) << U8(name);
        EXPECT_EQ(0, AddAbc(db, u"u"));
    }
    EXPECT_TRUE(std::filesystem::is_empty(base));
}
