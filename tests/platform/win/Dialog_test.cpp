/*
 * Tests the CDialog emulation built on Qt widgets. ScriptedDialog counts how often its init, OK,
 * cancel and close handlers run, and each test installs a modal hook through ModalHookGuard. The
 * hook runs inside DoModal's loop and drives keys, mouse input, posts or EndDialog. The test then
 * checks DoModal's return value and the counters. PictureDialog adds a frameless, colour-keyed
 * layered style and a caption drag that is posted from a left-button press; the drag tests depend
 * on the order in which that posted press is handled relative to the real release.
 */
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/platform/win/WinTestSupport.h"

namespace
{
class ScriptedDialog : public CDialog
{
  public:
    explicit ScriptedDialog(CWnd *parent = nullptr) : CDialog(0, parent) {}
    // Each counter goes up once per call of its handler, so a test can tell which path ended the
    // dialog, e.g. Escape leaves oks 0 and cancels 1.
    int inits = 0;
    int oks = 0;
    int cancels = 0;
    int closes = 0;
    // When set, OnInitDialog hides the window after moving it; the hide-test checks that DoModal
    // does not show it again.
    bool hideInInit = false;
    // When set, WM_USER + 116 ends the dialog with its wParam as DoModal's result; otherwise that
    // message goes to the base class.
    bool endOnPosted = false;
    // Fills the dialog background through OnCtlColor; PictureDialog also uses it as the
    // transparent colour key, so both the pixel checks and the transparency test depend on this
    // value.
    COLORREF brushColor = RGB(0x12, 0x34, 0x56);

  protected:
    BOOL OnInitDialog() override
    {
        ++inits;
        CDialog::OnInitDialog();
        // A known 200x120 client area keeps the pixel checks at (5,5) and (150,100) inside the
        // background.
        MoveWindow(50, 60, 200, 120);
        if (hideInInit)
            ShowWindow(SW_HIDE);
        return TRUE;
    }
    void OnOK() override
    {
        ++oks;
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        ++cancels;
        CDialog::OnCancel();
    }
    void OnClose() override
    {
        ++closes;
        // Goes to CWnd::OnClose, not CDialog's; CloseGoesThroughOnCloseToOnCancel expects this to
        // reach OnCancel, so closes and cancels both end at 1 and DoModal gives IDCANCEL.
        CWnd::OnClose();
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_USER + 116 && endOnPosted)
        {
            // The posted wParam becomes DoModal's result, e.g. 42 in
            // PostedMessagesArriveInsideTheNestedLoop.
            EndDialog(static_cast<int>(wParam));
            return 0;
        }
        return CDialog::WindowProc(msg, wParam, lParam);
    }
    HBRUSH OnCtlColor(CDC *dc, CWnd *wnd, UINT kind) override
    {
        if (kind == CTLCOLOR_DLG)
        {
            // Created on the first CTLCOLOR_DLG request and handed back on every later one, so
            // repaints do not allocate a brush each time; the destructor frees it.
            if (!m_brush)
                m_brush = CreateSolidBrush(brushColor);
            return m_brush;
        }
        return CDialog::OnCtlColor(dc, wnd, kind);
    }

  public:
    ~ScriptedDialog() override
    {
        if (m_brush)
            DeleteObject(m_brush);
    }

  private:
    // Owned by this dialog: null until first needed, deleted in the destructor.
    HBRUSH m_brush = nullptr;
};

// Installs the global modal hook for one test and clears it on scope exit, so a failed assertion
// cannot leave the hook running in the next test's DoModal.
class ModalHookGuard
{
  public:
    explicit ModalHookGuard(vxwin::ModalHook hook) { vxwin::SetModalHook(std::move(hook)); }
    ~ModalHookGuard() { vxwin::SetModalHook(nullptr); }
};

// Return reaches OnOK, whose base call ends the loop with IDOK; a null m_hWnd afterwards shows the
// window is gone once DoModal returns.
TEST(DialogTest, EnterEndsWithOk)
{
    ScriptedDialog dlg;
    ModalHookGuard hook([](CDialog &d) { QTest::keyClick(d.GetWidget(), Qt::Key_Return); });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_EQ(dlg.oks, 1);
    EXPECT_EQ(dlg.cancels, 0);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST(DialogTest, EscapeEndsWithCancel)
{
    ScriptedDialog dlg;
    ModalHookGuard hook([](CDialog &d) { QTest::keyClick(d.GetWidget(), Qt::Key_Escape); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.cancels, 1);
    EXPECT_EQ(dlg.oks, 0);
}

TEST(DialogTest, CloseGoesThroughOnCloseToOnCancel)
{
    ScriptedDialog dlg;
    ModalHookGuard hook([](CDialog &d) { d.GetWidget()->close(); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.closes, 1);
    EXPECT_EQ(dlg.cancels, 1);
}

// Typing into the child edit first puts focus there; Enter must still reach the dialog's OnOK.
TEST(DialogTest, KeysInAChildControlReachTheDialog)
{
    class EditDialog : public ScriptedDialog
    {
      public:
        CEdit edit;

      protected:
        BOOL OnInitDialog() override
        {
            ScriptedDialog::OnInitDialog();
            edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 100, 30), this, 1005);
            return TRUE;
        }
    } dlg;
    ModalHookGuard hook([&](CDialog &) {
        QTest::keyClicks(dlg.edit.GetWidget(), "ab");
        QTest::keyClick(dlg.edit.GetWidget(), Qt::Key_Enter);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.oks, 1);
}

// OnOK does not call the base here, so neither Return ends the loop: both are counted, the loop
// still runs and the window stays visible until EndDialog(5) gives the result.
TEST(DialogTest, OnOkThatDoesNotEndKeepsTheDialogOpen)
{
    class Stubborn : public ScriptedDialog
    {
      protected:
        void OnOK() override { ++oks; }
    } dlg;
    ModalHookGuard hook([&](CDialog &d) {
        QTest::keyClick(d.GetWidget(), Qt::Key_Return);
        QTest::keyClick(d.GetWidget(), Qt::Key_Return);
        EXPECT_TRUE(d.IsModalLoopRunning());
        EXPECT_TRUE(d.IsWindowVisible());
        d.EndDialog(5);
    });
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_EQ(dlg.oks, 2);
}

TEST(DialogTest, PostedMessagesArriveInsideTheNestedLoop)
{
    ScriptedDialog dlg;
    dlg.endOnPosted = true;
    // PostMessage only queues; the value 42 can come back only if the modal loop itself dispatches
    // posted messages to WindowProc.
    ModalHookGuard hook([](CDialog &d) { EXPECT_TRUE(d.PostMessage(WM_USER + 116, 42, 0)); });
    EXPECT_EQ(dlg.DoModal(), 42);
}

TEST(DialogTest, DestroyingTheRunningDialogEndsItsLoopAsCancelled)
{
    ScriptedDialog dlg;
    bool rescued = false;
    QObject context; // goes before the dialog: a pending rescue never outlives it
    ModalHookGuard hook([&](CDialog &d) {
        d.DestroyWindow();
        // Were the loop to go on, this ends it, so that the fault shows as a failure, not a hang.
        QTimer::singleShot(0, &context, [&] {
            if (dlg.IsModalLoopRunning())
            {
                rescued = true;
                dlg.EndDialog(99);
            }
        });
    });
    // IDCANCEL with rescued still false shows that destroying the window ended the loop by itself.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(rescued);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_FALSE(dlg.IsModalLoopRunning());
}

TEST(DialogTest, ADialogWhoseOwnerGoesEndsItsLoop)
{
    wintest::HostWindow owner;
    ASSERT_TRUE(owner.Make());
    ScriptedDialog dlg(&owner);
    bool rescued = false;
    QObject context;
    ModalHookGuard hook([&](CDialog &) {
        // Qt takes the owned dialog's widget with its owner's.
        delete owner.GetWidget();
        // Same fallback as above: ends a loop that outlived its owner so the failure shows instead
        // of a hang.
        QTimer::singleShot(0, &context, [&] {
            if (dlg.IsModalLoopRunning())
            {
                rescued = true;
                dlg.EndDialog(99);
            }
        });
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(rescued);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST(DialogTest, ADialogThatHidesItselfStaysHidden)
{
    ScriptedDialog dlg;
    dlg.hideInInit = true;
    bool wasVisible = true;
    ModalHookGuard hook([&](CDialog &d) {
        wasVisible = d.IsWindowVisible();
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(wasVisible);
}

// EndDialog inside OnInitDialog makes DoModal return 0 without entering the loop, so the hook
// never runs.
TEST(DialogTest, EndDialogDuringInitialisationSkipsTheLoop)
{
    class Quick : public CDialog
    {
      protected:
        BOOL OnInitDialog() override
        {
            EndDialog(0);
            return TRUE;
        }
    } dlg;
    int hookCalls = 0;
    ModalHookGuard hook([&](CDialog &) { ++hookCalls; });
    EXPECT_EQ(dlg.DoModal(), 0);
    EXPECT_EQ(hookCalls, 0);
}

TEST(DialogTest, TheDialogBrushFillsTheBackground)
{
    ScriptedDialog dlg;
    QImage image;
    ModalHookGuard hook([&](CDialog &d) {
        image = vxtest::GrabWidget(d.GetWidget());
        d.EndDialog(IDOK);
    });
    dlg.DoModal();
    ASSERT_FALSE(image.isNull());
    // Both points lie in background not covered by any control, so both must show brushColor.
    EXPECT_EQ(vxtest::PixelAt(image, 5, 5), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(vxtest::PixelAt(image, 150, 100), QColor(0x12, 0x34, 0x56));
}

// A frameless picture dialog: the background colour is its transparent key; a press
// anywhere (or on a label that forwards it) drags it by its caption.
class PictureDialog : public ScriptedDialog
{
  public:
    CStatic label;

  protected:
    BOOL OnInitDialog() override
    {
        ScriptedDialog::OnInitDialog();
        // Style 0 drops the frame; the layered flag plus LWA_COLORKEY makes every brushColor pixel
        // transparent.
        SetWindowLong(GWL_STYLE, 0);
        SetWindowLong(GWL_EXSTYLE, static_cast<LONG>(WS_EX_LAYERED));
        SetLayeredWindowAttributes(brushColor, 0, LWA_COLORKEY);
        label.Create(u"label", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(100, 80, 180, 100), this, 1000);
        return TRUE;
    }
    void OnPaint() override
    {
        // Paints only when a paint context is present; the red rectangle covers (20,20) to
        // (60,50), which contains the checked pixel (30,30).
        if (vxwin::PaintContext *ctx = GetPaintContext())
            ctx->Painter()->fillRect(QRect(20, 20, 40, 30), Qt::red);
    }
    void OnLButtonDown(UINT flags, CPoint point) override
    {
        // Posted, not sent: the caption press is handled after the current press returns, possibly
        // after the release, which the tap test below relies on.
        PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
        CDialog::OnLButtonDown(flags, point);
    }
};

TEST(DialogTest, AColourKeyedDialogIsFramelessAndTransparentWhereTheKeyIs)
{
    PictureDialog dlg;
    QImage image;
    Qt::WindowFlags flags;
    bool translucent = false;
    ModalHookGuard hook([&](CDialog &d) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d.GetWidget()));
        flags = d.GetWidget()->windowFlags();
        translucent = d.GetWidget()->testAttribute(Qt::WA_TranslucentBackground);
        image = vxtest::GrabWidget(d.GetWidget());
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(translucent);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(vxtest::PixelAt(image, 5, 5).alpha(), 0);         // key colour: transparent
    EXPECT_EQ(vxtest::PixelAt(image, 30, 30), QColor(Qt::red)); // drawn: opaque
}

TEST(DialogTest, ACaptionDragMovesTheDialog)
{
    PictureDialog dlg;
    QPoint before, after;
    ModalHookGuard hook([&](CDialog &d) {
        QWidget *w = d.GetWidget();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        before = w->pos();
        // A press on the background at (10,10), then a move to (50,40), should shift the window by
        // (40,30).
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(10, 10));
        vxtest::ProcessEvents(); // the posted caption press starts the move
        QTest::mouseMove(w, QPoint(50, 40));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(50, 40));
        after = w->pos();
        d.EndDialog(IDOK);
    });
    dlg.DoModal();
    EXPECT_EQ(after - before, QPoint(40, 30));
}

// A tap sends press and release back to back, so the posted caption press is handled once the
// button is up: no move may start then, or the window would follow the pointer into the next
// press and drag (here: selecting on a control that takes its own presses).
TEST(DialogTest, ACaptionPressHandledAfterTheReleaseMovesNothing)
{
    PictureDialog dlg;
    QPoint before, after;
    ModalHookGuard hook([&](CDialog &d) {
        QWidget *w = d.GetWidget();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        before = w->pos();
        // mouseClick sends press and release at once, so the posted caption press only arrives
        // after the button is up.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 10));
        vxtest::ProcessEvents(); // the posted caption press arrives now
        QWidget *label = dlg.label.GetWidget();
        // The label drag from (5,5) to (45,35) and the later move to (90,70) must leave the window
        // where it was.
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(label, QPoint(45, 35));
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(45, 35));
        QTest::mouseMove(w, QPoint(90, 70));
        vxtest::ProcessEvents();
        after = w->pos();
        d.EndDialog(IDOK);
    });
    dlg.DoModal();
    EXPECT_EQ(after, before);
}

TEST(DialogTest, ALabelForwardingItsPressDragsTheDialog)
{
    class ForwardingLabel : public CStatic
    {
      protected:
        // Hands the press to the parent in label coordinates; the parent's OnLButtonDown then
        // posts the caption press.
        void OnLButtonDown(UINT flags, CPoint point) override
        {
            if (GetParent())
                GetParent()->SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
        }
    };
    class LabelDialog : public PictureDialog
    {
      public:
        ForwardingLabel forwarder;

      protected:
        BOOL OnInitDialog() override
        {
            PictureDialog::OnInitDialog();
            forwarder.Create(u"drag me", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(10, 50, 90, 70), this,
                             1001);
            return TRUE;
        }
    } dlg;
    QPoint before, after;
    ModalHookGuard hook([&](CDialog &d) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d.GetWidget()));
        QWidget *label = dlg.forwarder.GetWidget();
        before = d.GetWidget()->pos();
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
        vxtest::ProcessEvents();
        // Dragging the label from (5,5) to (25,-5) should move the dialog by (20,-10).
        QTest::mouseMove(label, QPoint(25, -5));
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(25, -5));
        after = d.GetWidget()->pos();
        d.EndDialog(IDOK);
    });
    dlg.DoModal();
    EXPECT_EQ(after - before, QPoint(20, -10));
}
} // namespace
