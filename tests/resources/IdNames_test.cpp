// The headers that name the tables' ids: every id gets exactly one name, and a table the names do
// not fit stops the build.

#include "resources/ImageIds.h"
#include "resources/Resources.h"
#include "resources/StringIds.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Result of one generator run: status is the raw value from std::system, and header is the text of
// the header file it was to write. The tests read header only after checking that status is 0.
struct ToolRun
{
    int status;
    std::string header;
};

// Writes the content byte for byte in binary mode, so the tabs and newlines of a table reach the
// tool unchanged. Returns the full path, which goes into the command line.
std::string WriteFile(const std::string &dir, const std::string &name, const std::string &content)
{
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
}

// Reads the whole file in binary mode, so the searches below can match the header's exact "\n"
// line ends.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The string ids' header of one English and one German table and a names list.
ToolRun NameStrings(const std::string &names, const std::string &english, const std::string &german)
{
    const std::string dir = vxtest::MakeTempDir("strids");
    const std::string namesFile = WriteFile(dir, "names.txt", names);
    const std::string en = WriteFile(dir, "1033.txt", english);
    const std::string de = WriteFile(dir, "1031.txt", german);
    const std::string header = dir + "/StringIds.h";
    // Each path is single-quoted for the shell, and each table is passed as a "language=path"
    // argument. stderr is discarded so that the many expected failures print nothing.
    const std::string command = std::string("'") + VX_STRING_GEN + "' --ids '" + namesFile + "' '" + header +
                                "' '1033=" + en + "' '1031=" + de + "' 2>/dev/null";
    // The header is read whether or not the tool succeeded. Callers check status first.
    return {std::system(command.c_str()), ReadFile(header)};
}

ToolRun NameImages(const std::string &table)
{
    const std::string dir = vxtest::MakeTempDir("imgids");
    const std::string tableFile = WriteFile(dir, "images.txt", table);
    const std::string header = dir + "/ImageIds.h";
    // AddressSanitizer's leak detection is switched off for this child process only.
    const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + VX_IMAGE_GEN + "' --ids '" +
                                tableFile + "' '" + header + "' 2>/dev/null";
    return {std::system(command.c_str()), ReadFile(header)};
}

// Image table rows without a name field. The tests append " Name" to name them. The second field
// is the id that the name's constant takes (509, 147).
const char kPanel[] = "PNG 509 470 320 background FBFBFB,E9E9EA,C9C9CB panel";
const char kArrow[] = "BITMAP 147 20 20 icon FFFFFF,72706F arrow-left:0.6";
} // namespace

TEST(IdNames, StringNamesBecomeConstantsInIdOrder)
{
    // The names list holds a comment line and lists 258 before 156. The header must still skip the
    // comment and emit the constants in id order, as the find positions compared below show:
    // kStrHello (156) before kStrMainTitle (258).
    const ToolRun run = NameStrings("# comment\n258\tMainTitle\n156\tHello\n", "156\thello!\n258\tVormatik\n",
                                    "156\thallo!\n258\tVormatik\n");
    ASSERT_EQ(run.status, 0);
    const std::size_t hello = run.header.find("inline constexpr unsigned kStrHello = 156;\n");
    const std::size_t title = run.header.find("inline constexpr unsigned kStrMainTitle = 258;\n");
    ASSERT_NE(hello, std::string::npos) << run.header;
    ASSERT_NE(title, std::string::npos) << run.header;
    EXPECT_LT(hello, title);
}

TEST(IdNames, StringNamesThatDoNotFitTheTablesStopTheBuild)
{
    // Both tables hold ids 156 and 258. Each case breaks one rule. In the German-only case, 300 is
    // missing from the English table and from the names, and the run must still fail.
    const std::string tables = "156\thello!\n258\tVormatik\n";
    struct Case
    {
        const char *what;
        std::string names, german;
    } const cases[] = {
        {"an id of the tables without a name", "156\tHello\n", tables},
        {"an id only the German table holds", "156\tHello\n258\tMainTitle\n", tables + "300\tnur hier\n"},
        {"a name given twice", "156\tHello\n258\tHello\n", tables},
        {"an id named twice", "156\tHello\n156\tGreeting\n258\tMainTitle\n", tables},
        {"a name no table has an id for", "156\tHello\n258\tMainTitle\n999\tGone\n", tables},
        {"a name that is no identifier", "156\tHello there\n258\tMainTitle\n", tables},
        {"a name in lower case", "156\thello\n258\tMainTitle\n", tables},
        {"an empty name", "156\t\n258\tMainTitle\n", tables},
        {"a line without a tab", "156 Hello\n258\tMainTitle\n", tables},
        {"an id that is no number", "15x\tHello\n258\tMainTitle\n", tables},
    };
    // Only a nonzero status is required. The tool's message is not checked.
    for (const Case &c : cases)
        EXPECT_NE(NameStrings(c.names, tables, c.german).status, 0) << c.what;
}

TEST(IdNames, ImageNamesBecomeConstantsAndTheImageLanguage)
{
    // Rows are given out of id order, with a comment line between them. Each name becomes a kImg
    // constant holding its row's id, and the header also carries kImageLanguage.
    const ToolRun run =
        NameImages(std::string(kPanel) + " SettingsPanel\n# comment\n" + kArrow + " ChartPrevious\n");
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.header.find("inline constexpr unsigned kImgChartPrevious = 147;\n"), std::string::npos);
    EXPECT_NE(run.header.find("inline constexpr unsigned kImgSettingsPanel = 509;\n"), std::string::npos);
    EXPECT_NE(run.header.find("kImageLanguage = 1033;\n"), std::string::npos) << run.header;
}

TEST(IdNames, ImageNamesThatDoNotFitTheTableStopTheBuild)
{
    struct Case
    {
        const char *what;
        std::string table;
    } const cases[] = {
        {"a row without a name", std::string(kPanel) + " SettingsPanel\n" + kArrow + "\n"},
        {"a name given twice", std::string(kPanel) + " Same\n" + kArrow + " Same\n"},
        {"an id of two types",
         std::string(kPanel) + " SettingsPanel\nBITMAP 509 20 20 icon FFFFFF arrow-left Other\n"},
        {"a name that is no identifier", std::string(kPanel) + " settings-panel\n"},
        {"a field after the name", std::string(kPanel) + " SettingsPanel extra\n"},
    };
    // The "id of two types" case shows that reusing 509 under PNG and BITMAP fails even with
    // different names.
    for (const Case &c : cases)
        EXPECT_NE(NameImages(c.table).status, 0) << c.what;
}

// The headers the program is built with name every id of the tables it is built with.
TEST(IdNames, TheProgramsHeadersNameTheProgramsTables)
{
    // These constants come from the headers the test is built with, so a renamed or dropped id
    // fails here at compile time. LookupImage is given null data and size pointers, so it only
    // reports whether the image exists.
    std::u16string text;
    EXPECT_TRUE(vxres::LookupString(kStrMainTitle, 1033, text));
    EXPECT_EQ(text, u"Vormatik");
    EXPECT_TRUE(vxres::LookupString(kStrErrorRetrievingData, 1033, text));
    EXPECT_EQ(text, u"Error retrieving data from Vormatik device.");
    EXPECT_TRUE(vxres::LookupImage(u"PNG", kImgMainBackground, kImageLanguage, nullptr, nullptr));
    EXPECT_TRUE(vxres::LookupImage(u"ICON", kImgProgramIcon, kImageLanguage, nullptr, nullptr));
    EXPECT_TRUE(vxres::LookupImage(u"BITMAP", kImgCalendarNextMonth, kImageLanguage, nullptr, nullptr));
}
