#include "app/KVTDlg.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/TextConvert.h"
#include "platform/win/Com.h"
#include "sharing/MapiMailSender.h"
#include "tests/support/ProcessFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/GuiTestHelpers.h"
#include "tests/support/main_dialog/MainDialogTest.h"

namespace
{
// One log of what happened, in order: the dialog's COM messages, the sleeps, the page steps and
// the launcher (which writes to the same file from its own process).
class ShareOkTest : public vxtest::MainDialogTest
{
  protected:
    // The confirmation page and the dialog's COM messages are noted in the log instead of shown.
    void Prepare(vxtest::TestMainDialog &dialog) override
    {
        dialog.StandIn(vxtest::TestMainDialog::Step::ShareConfirmView, [this, &dialog] {
            Note("confirm page, controls " + std::to_string(dialog.PageControlCount()) + ", ignore " +
                 std::to_string(dialog.m_bIgnoreDeviceArrival));
        });
        dialog.afterMessage = [this](UINT msg) {
            if (msg == WM_KVT_COINIT || msg == WM_KVT_COUNINIT)
                Note(std::string(msg == WM_KVT_COINIT ? "coinit" : "couninit") + ", depth " +
                     std::to_string(vxwin::ComInitDepth()));
        };
    }
    void SetUp() override
    {
        ASSERT_TRUE(CreateDialog(1033));
        vxwin::SetSleepHook([this](DWORD ms) {
            Note("sleep " + std::to_string(ms) + ", depth " + std::to_string(vxwin::ComInitDepth()));
        });
        vxwin::SetMessageBoxHook([this](const vxwin::MessageBoxRequest &request) {
            Note("message " + vxsys::Utf16ToUtf8(request.text));
            return IDOK;
        });
        // The launcher notes its arguments in the log.
        launcher = dir + "/fake mailer";
        vxtest::WriteScript(launcher, "printf 'launcher' >> '" + log +
                                          "'\nfor a in \"$@\"; do printf ' [%s]' \"$a\" >> '" + log +
                                          "'; done\necho >> '" + log + "'\nexit 0\n");
        MapiMailSender::SetLauncher(vxsys::Utf8ToUtf16(launcher));
        picture = vxsys::Utf16ToUtf8(dlg->m_strSharePicturePath.str());
        ASSERT_FALSE(picture.empty());
        std::filesystem::create_directories(std::filesystem::path(picture).parent_path());
        std::ofstream(picture) << "jpeg";
        // As a rendering that saved its picture leaves it.
        dlg->m_bSharePictureSaved = TRUE;
        dlg->m_bIgnoreDeviceArrival = TRUE;
        dlg->m_bSavedIgnoreDeviceArrival = FALSE;
        // A page that the Ok step takes down.
        dlg->AddPageLabel(0, CRect(10, 10, 50, 30), 1500, 0xFF838281, 12);
    }
    // One log of what happened, in order: the dialog's COM messages, the sleeps, the page steps and
    // the launcher (which writes to the same file from its own process).
    void Note(const std::string &line) const { std::ofstream(log, std::ios::app) << line << "\n"; }

    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string dir = vxtest::MakeTempDir("share");
    std::string log = dir + "/log";
    std::string launcher;
    std::string picture;
};
} // namespace

TEST_F(ShareOkTest, ThePageIsRebuiltThenThePictureIsMailedWhileComIsEndedAndComComesBackAfter)
{
    const int depth = vxwin::ComInitDepth();
    ASSERT_GE(depth, 1);
    CKVTDlg::OnShareOk();
    const std::string d = std::to_string(depth), less = std::to_string(depth - 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "confirm page, controls 0, ignore 0",
                         "couninit, depth " + less,
                         "sleep 500, depth " + less,
                         "sleep 500, depth " + less,
                         "launcher [--utf8] [--attach] [" + picture + "]",
                         "coinit, depth " + d,
                         "sleep 500, depth " + d,
                     }));
    EXPECT_EQ(vxwin::ComInitDepth(), depth);
    EXPECT_EQ(vxwin::ComUnbalancedUninitCount(), 0);
    EXPECT_EQ(dlg->m_bIgnoreDeviceArrival, FALSE);
    EXPECT_EQ(dlg->m_bSavedIgnoreDeviceArrival, TRUE);
}

TEST_F(ShareOkTest, WithoutALauncherMessage324ComesWhileComIsEndedAndComStillComesBack)
{
    MapiMailSender::SetLauncher(vxsys::Utf8ToUtf16(dir + "/no mailer"));
    const int depth = vxwin::ComInitDepth();
    CKVTDlg::OnShareOk();
    const std::string d = std::to_string(depth), less = std::to_string(depth - 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "confirm page, controls 0, ignore 0",
                         "couninit, depth " + less,
                         "sleep 500, depth " + less,
                         "message Error in MAPI32.DLL",
                         "coinit, depth " + d,
                         "sleep 500, depth " + d,
                     }));
    EXPECT_EQ(vxwin::ComInitDepth(), depth);
}

TEST_F(ShareOkTest, WhenThePictureIsNotThereNothingIsMailed)
{
    // A save that failed leaves no file behind; the folder's name stands where the file was,
    // and a link to nothing is no picture either.
    const struct
    {
        const char *name;
        void (*make)(const std::string &path);
    } cases[] = {
        {"no file", [](const std::string &) {}},
        {"a folder", [](const std::string &path) { std::filesystem::create_directory(path); }},
        {"a dangling link",
         [](const std::string &path) { std::filesystem::create_symlink(path + ".gone", path); }},
    };
    const int depth = vxwin::ComInitDepth();
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log);
        std::filesystem::remove_all(picture);
        c.make(picture);
        CKVTDlg::OnShareOk();
        EXPECT_EQ(Log(), std::vector<std::string>{"confirm page, controls 0, ignore 0"});
        EXPECT_EQ(vxwin::ComInitDepth(), depth);
    }
}

// A launcher that finds no mail program on the desktop (xdg-email's exit 3) is what a missing mail
// library was: message 324 says so. Other failures of the mail program show nothing, as before.
TEST_F(ShareOkTest, ALauncherWithNoMailProgramToStartShowsMessage324)
{
    const struct
    {
        int exit;
        bool message;
    } cases[] = {{3, true}, {4, false}, {1, false}, {2, false}};
    const int depth = vxwin::ComInitDepth();
    const std::string d = std::to_string(depth), less = std::to_string(depth - 1);
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.exit);
        std::filesystem::remove(log);
        vxtest::WriteScript(launcher,
                            "echo launcher >> '" + log + "'\nexit " + std::to_string(c.exit) + "\n");
        CKVTDlg::OnShareOk();
        std::vector<std::string> expected = {
            "confirm page, controls 0, ignore 0",
            "couninit, depth " + less,
            "sleep 500, depth " + less,
            "sleep 500, depth " + less,
            "launcher",
        };
        if (c.message)
            expected.push_back("message Error in MAPI32.DLL");
        expected.insert(expected.end(), {"coinit, depth " + d, "sleep 500, depth " + d});
        EXPECT_EQ(Log(), expected);
        EXPECT_EQ(vxwin::ComInitDepth(), depth);
    }
}

// The step blocks the window (the pauses, the launcher): the wait cursor shows for all of it, but a
// message that waits for the user shows the ordinary pointer, and nothing of the wait is left after.
TEST_F(ShareOkTest, TheWaitCursorShowsWhileTheStepBlocksButNotOverItsMessage)
{
    std::vector<std::string> cursors;
    auto shape = [] {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        return std::string(!cursor ? "pointer" : cursor->shape() == Qt::WaitCursor ? "wait" : "other");
    };
    vxwin::SetSleepHook([&](DWORD) { cursors.push_back("sleep: " + shape()); });
    vxwin::SetMessageBoxHook([&](const vxwin::MessageBoxRequest &) {
        cursors.push_back("message: " + shape());
        return IDOK;
    });
    for (const bool found : {true, false})
    {
        SCOPED_TRACE(found ? "no mail program" : "no launcher");
        cursors.clear();
        if (found)
            vxtest::WriteScript(launcher, "exit 3\n");
        else
            MapiMailSender::SetLauncher(vxsys::Utf8ToUtf16(dir + "/no mailer"));
        CKVTDlg::OnShareOk();
        std::vector<std::string> expected = {"sleep: wait"};
        if (found)
            expected.push_back("sleep: wait");
        expected.insert(expected.end(), {"message: pointer", "sleep: wait"});
        EXPECT_EQ(cursors, expected);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}
