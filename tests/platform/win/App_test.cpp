/*
 * Tests a Windows-style API layer built over Qt. It covers message boxes that go to a hook or
 * appear as a QMessageBox with buttons and title in the box's language, the application object and
 * its main window, a sleep hook, nested wait cursors, a clipboard with one owner and point-sized
 * fonts. The hooks and the default language are process-wide settings, so each test that changes
 * them sets them back. A shown box is modal and blocks the call, so those tests queue a zero-delay
 * timer that finds the box and clicks one of its buttons, which lets the call return.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/platform/win/WinTestSupport.h"

namespace
{
TEST(MessageBoxTest, TheHookGetsTheBoxWithItsLanguage)
{
    std::vector<vxwin::MessageBoxRequest> seen;
    // While set, the hook answers in place of a shown box and records each request, so both calls
    // below must return the IDYES given here.
    vxwin::SetMessageBoxHook([&](const vxwin::MessageBoxRequest &r) {
        seen.push_back(r);
        return IDYES;
    });
    EXPECT_EQ(MessageBoxEx(nullptr, u"Memory Allocation Error", u"Vormatik", MB_YESNO | MB_ICONERROR, 1031),
              IDYES);
    // AfxMessageBox names no language, so it takes this default, which seen[1] checks as 2052.
    vxwin::SetDefaultLanguage(2052);
    EXPECT_EQ(AfxMessageBox(u"text"), IDYES);
    // Both settings go back before the ASSERT below, which could end the test early and leave them
    // changed for later tests.
    vxwin::SetDefaultLanguage(1033);
    vxwin::SetMessageBoxHook(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, u"Memory Allocation Error");
    EXPECT_EQ(seen[0].caption, u"Vormatik");
    EXPECT_EQ(seen[0].type, MB_YESNO | MB_ICONERROR);
    EXPECT_EQ(seen[0].language, 1031);
    EXPECT_EQ(seen[1].language, 2052);
}

TEST(MessageBoxTest, ButtonsSpeakTheInterfaceLanguage)
{
    // Language 1036 has no text of its own in these cases and gets the English "Yes", the same as
    // 1033.
    EXPECT_EQ(vxwin::ButtonText(IDCANCEL, 1031), u"Abbrechen");
    EXPECT_EQ(vxwin::ButtonText(IDOK, 2052), u"\u786E\u5B9A");
    EXPECT_EQ(vxwin::ButtonText(IDOK, 1028), u"\u78BA\u5B9A");
    EXPECT_EQ(vxwin::ButtonText(IDNO, 1033), u"No");
    EXPECT_EQ(vxwin::ButtonText(IDYES, 1036), u"Yes");
}

TEST(AppTest, TheApplicationObjectKnowsTheMainWindow)
{
    // The application pointer exists only while a CWinApp lives: it points at app inside the block
    // and is null again after app is destroyed.
    EXPECT_EQ(AfxGetApp(), nullptr);
    {
        CWinApp app;
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_EQ(AfxGetMainWnd(), nullptr);
        wintest::HostWindow main;
        ASSERT_TRUE(main.Make());
        app.m_pMainWnd = &main;
        EXPECT_EQ(AfxGetMainWnd(), &main);
        // The window is destroyed while m_pMainWnd still points at it, before app leaves scope;
        // ProcessEvents then runs the events it left queued.
        main.DestroyWindow();
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    vxtest::ProcessEvents();
}

TEST(AppTest, SleepGoesToTheHook)
{
    std::vector<DWORD> sleeps;
    vxwin::SetSleepHook([&](DWORD ms) { sleeps.push_back(ms); });
    Sleep(1500);
    Sleep(500);
    vxwin::SetSleepHook(nullptr);
    EXPECT_EQ(sleeps, (std::vector<DWORD>{1500, 500}));
}

TEST(AppTest, TheWaitCursorLastsAsLongAsItsGuard)
{
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        CWaitCursor wait;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            CWaitCursor nested;
            EXPECT_EQ(vxwin::WaitCursorDepth(), 2);
            // Restore gives up the nested guard's share early, and its destructor must not give it
            // up a second time, so the depth stays 1 after the block.
            nested.Restore();
            EXPECT_EQ(vxwin::WaitCursorDepth(), 1);
        }
        EXPECT_EQ(vxwin::WaitCursorDepth(), 1);
    }
    EXPECT_EQ(vxwin::WaitCursorDepth(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(AppTest, TheClipboardHasOneOwnerAtATime)
{
    // A second open fails while the clipboard is held, and a second close fails once it is
    // released.
    EXPECT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    ASSERT_TRUE(vxwin::SetClipboardText(u"2010"));
    std::u16string text;
    ASSERT_TRUE(vxwin::GetClipboardText(text));
    EXPECT_EQ(text, u"2010");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST(AppTest, PointFontsAreSizedAt96Dpi)
{
    // Tenths of a point times 96/720, rounded: 120 gives 16, 200 gives 26.67 and so 27, and 90
    // gives 12.
    EXPECT_EQ(vxwin::MakePointFont(120, u"Arial").pixelSize(), 16);
    EXPECT_EQ(vxwin::MakePointFont(200, u"Arial").pixelSize(), 27);
    EXPECT_EQ(vxwin::MakePointFont(90, u"Arial").pixelSize(), 12);
    EXPECT_EQ(vxwin::MakePointFont(90, u"Arial").family(), QStringLiteral("Arial"));
}

TEST(AppTest, CursorPositionFollowsThePointer)
{
    wintest::HostWindow host;
    ASSERT_TRUE(host.Make());
    QTest::mouseMove(host.GetWidget(), QPoint(30, 40));
    POINT pt{};
    ASSERT_TRUE(GetCursorPos(&pt));
    // GetCursorPos gives screen coordinates; ScreenToClient turns them back into the host's own,
    // 30 by 40.
    host.ScreenToClient(&pt);
    EXPECT_EQ(pt.x, 30);
    EXPECT_EQ(pt.y, 40);
    UINT lines = 0;
    EXPECT_TRUE(SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
    EXPECT_GT(lines, 0u);
    EXPECT_GT(GetSystemMetrics(SM_CXFULLSCREEN), 0);
    host.DestroyWindow();
    vxtest::ProcessEvents();
}
} // namespace

namespace
{
TEST(MessageBoxTest, AShownBoxHasTheButtonsOfItsLanguage)
{
    QStringList captions;
    // A zero-delay timer runs inside the modal loop of the blocking call below, records every
    // caption and clicks "Nein", so that call returns IDNO.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QAbstractButton *no = nullptr;
        for (QAbstractButton *b : box->buttons())
        {
            captions << b->text();
            if (b->text() == QStringLiteral("Nein"))
                no = b;
        }
        ASSERT_NE(no, nullptr);
        no->click();
    });
    EXPECT_EQ(MessageBoxEx(nullptr, u"Weiter?", u"Vormatik", MB_YESNO, 1031), IDNO);
    // Sorting makes the check independent of the order the box lays out its buttons.
    captions.sort();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")}));
}
} // namespace

namespace
{
// A box the program gives no caption is titled as the system titles one, in the box's language; a
// caption given, even an empty one, is kept as it is.
TEST(MessageBoxTest, ABoxWithoutACaptionIsTitledError)
{
    // A null caption gets the language's word for the title, with 1036 falling back to English,
    // while an empty caption stays empty and is not replaced.
    const struct
    {
        const char16_t *caption;
        WORD language;
        const char16_t *title;
    } cases[] = {
        {nullptr, 1033, u"Error"},
        {nullptr, 1031, u"Fehler"},
        {nullptr, 2052, u"\u9519\u8BEF"},
        {nullptr, 1028, u"\u932F\u8AA4"},
        {nullptr, 1036, u"Error"},
        {u"Vormatik", 1031, u"Vormatik"},
        {u"", 1033, u""},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.language);
        // This placeholder remains if the timer never found a box.
        QString title = QStringLiteral("<not shown>");
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            // MB_ICONERROR with no button flags gives a single OK button, so clicking the first
            // button yields IDOK.
            box->buttons().front()->click();
        });
        EXPECT_EQ(MessageBoxEx(nullptr, u"Error in MAPI32.DLL", c.caption, MB_ICONERROR, c.language), IDOK);
        EXPECT_EQ(title.toStdU16String(), c.title);
    }
    // The default language when the box names none.
    vxwin::SetDefaultLanguage(1031);
    QString title;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        box->buttons().front()->click();
    });
    // No language is named here, so the default of 1031 titles the box "Fehler"; the default goes
    // back before the check.
    EXPECT_EQ(MessageBox(nullptr, u"text", nullptr, MB_OK), IDOK);
    vxwin::SetDefaultLanguage(1033);
    EXPECT_EQ(title, QStringLiteral("Fehler"));
}
} // namespace
