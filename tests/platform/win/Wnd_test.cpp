/*
 * Exercises a Win32-style window layer built on Qt widgets: each test makes windows, drives them
 * with QTest input or with posted and sent messages, and checks what their handlers recorded. Most
 * tests share WndTest, whose SetUp builds a host window and whose TearDown destroys it and drains
 * the event queue, so widgets released late are gone before the next test. Many tests cover
 * lifetimes: windows deleted or destroyed inside their own handlers, inside nested modal loops, or
 * after Qt deleted their widgets. The rest check routing across threads, dialog-item lookup,
 * timers, focus, capture, stacking order, geometry and the helpers that pack parameters, colours
 * and rectangles.
 */
#include <QApplication>
#include <QPointer>
#include <QWheelEvent>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include "tests/platform/win/WinTestSupport.h"

using wintest::HostWindow;
using wintest::Recorder;

namespace
{
class WndTest : public testing::Test
{
  protected:
    // A fatal failure here makes googletest skip the test body, so no test runs without a host.
    void SetUp() override { ASSERT_TRUE(host.Make()); }
    void TearDown() override
    {
        // Destroying first and then processing events lets any widget whose deletion was deferred
        // go before the next test makes its host.
        host.DestroyWindow();
        vxtest::ProcessEvents();
    }
    HostWindow host;
};

TEST_F(WndTest, HoverAndLeaveFollowThePointer)
{
    Recorder child;
    ASSERT_TRUE(child.MakeChild(&host, CRect(10, 10, 110, 60), 100));
    // The point (20, 20) lies inside the child, whose rectangle spans 10..110 by 10..60 in the
    // host.
    QTest::mouseMove(child.GetWidget(), QPoint(20, 20));
    EXPECT_GE(child.Count("move"), 1);
    // Hover is checked with WaitFor because it is expected to arrive later than the move, not
    // during it.
    ASSERT_TRUE(vxtest::WaitFor([&] { return child.Count("hover") == 1; }));
    EXPECT_EQ(child.Count("leave"), 0);

    // (300, 250) in host coordinates is outside the child's rectangle, so the pointer has left it.
    QTest::mouseMove(host.GetWidget(), QPoint(300, 250));
    ASSERT_TRUE(vxtest::WaitFor([&] { return child.Count("leave") == 1; }));
    // Draining once more shows that no second hover or leave follows the first leave.
    vxtest::ProcessEvents();
    EXPECT_EQ(child.Count("hover"), 1);
    EXPECT_EQ(child.Count("leave"), 1);
}

TEST_F(WndTest, LeaveIsPostedAtOnceWhenThePointerIsElsewhere)
{
    // The pointer is parked outside the child before it exists, so the child never sees it enter.
    QTest::mouseMove(host.GetWidget(), QPoint(300, 250));
    Recorder child;
    ASSERT_TRUE(child.MakeChild(&host, CRect(10, 10, 110, 60), 100));
    // Only TME_LEAVE is asked for, so the call must report a leave at once because the pointer is
    // not over the window.
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, child.m_hWnd, HOVER_DEFAULT};
    EXPECT_TRUE(TrackMouseEvent(&tme));
    ASSERT_TRUE(vxtest::WaitFor([&] { return child.Count("leave") == 1; }));
}

TEST_F(WndTest, PressReleaseAndDoubleClickReachTheirHandlersOnce)
{
    Recorder child;
    ASSERT_TRUE(child.MakeChild(&host, CRect(10, 10, 110, 60), 100));
    QWidget *w = child.GetWidget();
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(w, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseRelease(w, Qt::RightButton, {}, QPoint(5, 5));
    // No entry is expected for the right release, so the sequence ends at the right press.
    const std::vector<std::string> expected = {"ldown", "lup", "ldbl", "lup", "rdown"};
    std::vector<std::string> clicks;
    // Pointer moves and redraws are filtered out so that only button messages are compared, in
    // their order.
    for (const auto &e : child.log)
        if (e != "move" && e != "erase" && e != "paint")
            clicks.push_back(e);
    EXPECT_EQ(clicks, expected);
}

TEST_F(WndTest, HandledEventsDoNotTravelToTheParent)
{
    Recorder parent;
    // The parent is itself a Recorder, so any press or release that bubbled up would show in its
    // log.
    ASSERT_TRUE(parent.MakeChild(&host, CRect(0, 0, 300, 200), 1));
    Recorder child;
    child.passOn = true; // even the default handling of the press keeps it here
    ASSERT_TRUE(child.MakeChild(&parent, CRect(10, 10, 60, 60), 2));
    QTest::mousePress(child.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(child.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(child.Count("ldown"), 1);
    EXPECT_EQ(parent.Count("ldown"), 0);
    EXPECT_EQ(parent.Count("lup"), 0);
}

TEST_F(WndTest, AnUnhandledWheelGoesToTheParent)
{
    Recorder parent;
    ASSERT_TRUE(parent.MakeChild(&host, CRect(0, 0, 300, 200), 1));
    Recorder child;
    ASSERT_TRUE(child.MakeChild(&parent, CRect(10, 10, 60, 60), 2));
    // Wheel events are sent straight to the child's widget, bypassing the pointer position.
    auto wheel = [&](int delta) {
        QWidget *w = child.GetWidget();
        // The delta goes in the vertical angle; 120 is one notch (WHEEL_DELTA), so -240 is two
        // notches the other way.
        QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    };
    wheel(-240);
    EXPECT_EQ(child.wheelDelta, -240);
    EXPECT_EQ(parent.wheelCount, 0);
    // With handleWheel false the child declines the wheel, and the test expects the parent to
    // receive it once with the same delta of 120.
    child.handleWheel = false;
    wheel(120);
    EXPECT_EQ(parent.wheelCount, 1);
    EXPECT_EQ(parent.wheelDelta, 120);
}

// A window that deletes its own object while its release handler runs.
class SelfDeleting : public CWnd
{
  public:
    explicit SelfDeleting(bool *deleted) : m_deleted(deleted) {}
    // Sets the caller's flag so the test can see that the object really went.
    ~SelfDeleting() override { *m_deleted = true; }

  protected:
    void OnLButtonUp(UINT, CPoint) override
    {
        // As a button's callback may do: the page that owns the control deletes it.
        delete this;
    }

  private:
    bool *m_deleted;
};

TEST_F(WndTest, AWindowDeletedInItsOwnClickHandlerIsSafe)
{
    bool deleted = false;
    auto *w = new SelfDeleting(&deleted);
    ASSERT_TRUE(w->CreateEx(0, u"x", u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 60), &host, 5));
    const HWND hwnd = w->m_hWnd;
    // QPointer becomes null when the QWidget is deleted, which lets the test watch the deferred
    // deletion without holding a dangling pointer.
    QPointer<QWidget> widget = w->GetWidget();
    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(deleted);
    // The handle died with the object, and the host no longer finds a child under id 5.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(host.GetDlgItem(5), nullptr);
    ASSERT_FALSE(widget.isNull()); // released later, not under the handler's feet
    // Until then the widget is only hidden, so it stays safe to use while the press and release
    // return through it.
    EXPECT_TRUE(widget->isHidden());
    vxtest::ProcessEvents();
    EXPECT_TRUE(widget.isNull());
}

// A modal prompt inside whose loop a posted message destroys another window (whose object
// lives on) and lets Qt delete its widget there.
class DestroyingPrompt : public CDialog
{
  public:
    // The victim is not owned; its object must outlive the modal loop, since only its window is
    // destroyed here.
    explicit DestroyingPrompt(CWnd *victim) : m_victim(victim) {}

  protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // The tests' modal hook posts this message to the dialog, so it is handled inside
        // DoModal's loop.
        if (msg == WM_USER + 116)
        {
            m_victim->DestroyWindow();
            vxtest::ProcessEvents(); // the released widget goes inside this loop
            // Ending the dialog makes DoModal return to whichever handler opened the prompt.
            EndDialog(IDOK);
            return 0;
        }
        return CDialog::WindowProc(msg, wParam, lParam);
    }

  private:
    CWnd *m_victim;
};

// A window whose release handler runs such a prompt on itself, then hands the release on.
class PromptOnRelease : public CWnd
{
  public:
    bool handlerReturned = false;

  protected:
    // The prompt destroys this very window, so when DoModal returns the handler is running on an
    // object with no window.
    void OnLButtonUp(UINT, CPoint) override
    {
        DestroyingPrompt prompt(this);
        prompt.DoModal();
        // Default is called after the handle is gone; the test requires it to come back so that
        // the flag below gets set.
        Default();
        handlerReturned = true;
    }
};

TEST_F(WndTest, AWindowDestroyedInsideANestedLoopOfItsOwnHandlerIsSafe)
{
    // The hook is installed only for this test and cleared afterwards, so dialogs in other tests
    // are left alone.
    vxwin::SetModalHook([](CDialog &d) { d.PostMessage(WM_USER + 116); });
    PromptOnRelease w;
    ASSERT_TRUE(w.CreateEx(0, u"x", u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 60), &host, 5));
    QPointer<QWidget> widget = w.GetWidget();
    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(5, 5));
    vxwin::SetModalHook({});
    EXPECT_TRUE(w.handlerReturned);
    // The object is on the stack and lives on, but it is windowless and its widget has already
    // been deleted.
    EXPECT_EQ(w.m_hWnd, nullptr);
    EXPECT_TRUE(widget.isNull());
}

TEST(WndLifetime, AKeyWhoseDialogHandlingDestroysTheFocusedWindowIsSafe)
{
    // A top-level window whose Enter handling runs a prompt that destroys the edit the key
    // was typed into, and then leaves the key to the edit.
    class KeyPromptHost : public HostWindow
    {
      public:
        CWnd *victim = nullptr;

      protected:
        // Returning FALSE hands the key on to the edit, whose window the prompt has destroyed by
        // then.
        BOOL PreTranslateDialogKey(int) override
        {
            DestroyingPrompt prompt(victim);
            prompt.DoModal();
            return FALSE;
        }
    } owner;
    // This test uses no fixture, so it makes and later destroys its own host.
    ASSERT_TRUE(owner.Make());
    CEdit field;
    ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), &owner, 1005));
    // The edit is named as victim only once it exists, before the key that triggers the prompt.
    owner.victim = &field;
    vxwin::SetModalHook([](CDialog &d) { d.PostMessage(WM_USER + 116); });
    QPointer<QWidget> widget = field.GetWidget();
    QTest::keyClick(widget, Qt::Key_Return);
    vxwin::SetModalHook({});
    EXPECT_EQ(field.m_hWnd, nullptr);
    EXPECT_TRUE(widget.isNull());
    // Cleanup by hand, matching what WndTest's TearDown does for the fixture's host.
    owner.DestroyWindow();
    vxtest::ProcessEvents();
}

// Records the order of WM_DESTROY and what each window still finds then.
std::vector<std::string> g_destroyLog;

class DestroyWatcher : public CWnd
{
  public:
    explicit DestroyWatcher(std::string name) : m_name(std::move(name)) {}
    int childId = 0;

  protected:
    // Records the window's name and, when childId is set, whether that child still has a live
    // handle; it then records whether the parent still has one.
    void OnDestroy() override
    {
        std::string entry = m_name;
        if (childId)
            entry +=
                GetDlgItem(childId) && IsWindow(GetDlgItem(childId)->m_hWnd) ? " child-alive" : " child-gone";
        if (GetParent())
            entry += IsWindow(GetParent()->m_hWnd) ? " parent-alive" : " parent-gone";
        g_destroyLog.push_back(entry);
        // Logging comes before the base handler so the entry reflects the state at notification
        // time.
        CWnd::OnDestroy();
    }

  private:
    std::string m_name;
};

TEST_F(WndTest, AParentHearsOfItsDestructionBeforeItsChildren)
{
    g_destroyLog.clear();
    DestroyWatcher page("page");
    DestroyWatcher first("first");
    DestroyWatcher second("second");
    DestroyWatcher inner("inner");
    // page watches id 2 (first) and first watches id 4 (inner); second and inner keep childId 0
    // and log only their parent's state.
    page.childId = 2;
    first.childId = 4;
    ASSERT_TRUE(page.CreateEx(0, u"x", u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &host, 1));
    ASSERT_TRUE(first.CreateEx(0, u"x", u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &page, 2));
    ASSERT_TRUE(second.CreateEx(0, u"x", u"", WS_CHILD | WS_VISIBLE, CRect(60, 0, 110, 50), &page, 3));
    ASSERT_TRUE(inner.CreateEx(0, u"x", u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &first, 4));
    // Expected order: the parent is told first, while all its children still exist; siblings
    // follow in reverse creation order (second before first), and each one before its own
    // children, so inner comes last with first still alive.
    page.DestroyWindow();
    const std::vector<std::string> expected = {"page child-alive parent-alive", "second parent-alive",
                                               "first child-alive parent-alive", "inner parent-alive"};
    EXPECT_EQ(g_destroyLog, expected);
    EXPECT_EQ(page.m_hWnd, nullptr);
    EXPECT_EQ(first.m_hWnd, nullptr);
    EXPECT_EQ(second.m_hWnd, nullptr);
    EXPECT_EQ(inner.m_hWnd, nullptr);
}

// Page controls are deleted in the order they were made: a panel before the labels inside it.
TEST_F(WndTest, AChildMayOutliveTheObjectOfAParentThatDestroyedIt)
{
    auto panel = std::make_unique<Recorder>();
    auto label = std::make_unique<Recorder>();
    ASSERT_TRUE(panel->MakeChild(&host, CRect(0, 0, 200, 100), 1));
    ASSERT_TRUE(label->MakeChild(panel.get(), CRect(5, 5, 50, 20), 2));
    EXPECT_EQ(label->GetParent(), panel.get());
    // Deleting the panel's object destroys the label's window too, while the label's object itself
    // survives.
    panel.reset();
    EXPECT_EQ(label->m_hWnd, nullptr);
    // The surviving object keeps no pointer to its deleted parent.
    EXPECT_EQ(label->GetParent(), nullptr);
    label.reset();
    // Lets any widget released during these deletions go while the host still exists.
    vxtest::ProcessEvents();
}

class DeletesChildrenOnDestroy : public CWnd
{
  public:
    std::vector<CWnd *> owned;

  protected:
    // The children's windows are still alive when they are deleted here, from within the parent's
    // own destruction.
    void OnDestroy() override
    {
        // As pages do: their controls are deleted when the page goes.
        for (CWnd *w : owned)
            delete w;
        // Clearing leaves no dangling pointers behind, and the test checks that the list is empty
        // afterwards.
        owned.clear();
        CWnd::OnDestroy();
    }
};

TEST_F(WndTest, AParentMayDeleteItsChildrenInItsOwnOnDestroy)
{
    DeletesChildrenOnDestroy page;
    ASSERT_TRUE(page.CreateEx(0, u"x", u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &host, 1));
    for (int i = 0; i < 3; ++i)
    {
        // Each child is allocated with new and handed over to page.owned, which deletes it in
        // OnDestroy.
        auto *child = new Recorder;
        ASSERT_TRUE(child->MakeChild(&page, CRect(i * 20, 0, i * 20 + 10, 10), 10 + i));
        page.owned.push_back(child);
    }
    EXPECT_TRUE(page.DestroyWindow());
    EXPECT_TRUE(page.owned.empty());
    EXPECT_EQ(page.m_hWnd, nullptr);
    vxtest::ProcessEvents();
}

class MessageLog : public CWnd
{
  public:
    std::vector<std::pair<UINT, std::thread::id>> seen;
    WPARAM lastW = 0;
    LPARAM lastL = 0;

  protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Only application messages are logged; lower ones go to the base so creation, painting
        // and the like keep working.
        if (msg >= WM_USER)
        {
            seen.emplace_back(msg, std::this_thread::get_id());
            lastW = wParam;
            lastL = lParam;
            // The reply is wParam plus lParam, so senders can check it: 5 + 6 gives 11, and 20 +
            // 22 gives 42.
            return static_cast<LRESULT>(wParam + static_cast<WPARAM>(lParam));
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};

TEST_F(WndTest, APostFromAWorkerThreadArrivesOnTheUiThread)
{
    MessageLog target;
    ASSERT_TRUE(target.CreateEx(0, u"x", u"", WS_CHILD, CRect(0, 0, 10, 10), &host, 7));
    const HWND hwnd = target.m_hWnd;
    // The worker stores the result of its post here, and the test reads it back after the join.
    std::atomic<BOOL> posted{FALSE};
    std::thread worker([&] { posted = PostMessage(hwnd, WM_USER + 104, 3, 4); });
    // After the join the post has surely been made, yet the handler must not have run yet.
    worker.join();
    EXPECT_TRUE(posted);
    EXPECT_TRUE(target.seen.empty()); // posted, not sent
    // WaitFor pumps the queue until the message is delivered on this thread.
    ASSERT_TRUE(vxtest::WaitFor([&] { return !target.seen.empty(); }));
    EXPECT_EQ(target.seen[0].first, WM_USER + 104);
    EXPECT_EQ(target.seen[0].second, std::this_thread::get_id());
    EXPECT_EQ(target.lastW, 3u);
    EXPECT_EQ(target.lastL, 4);
}

TEST_F(WndTest, PostsToDeadWindowsFailQuietly)
{
    auto *target = new MessageLog;
    ASSERT_TRUE(target->CreateEx(0, u"x", u"", WS_CHILD, CRect(0, 0, 10, 10), &host, 7));
    const HWND hwnd = target->m_hWnd;
    // This message is still queued when the object and its window are deleted.
    EXPECT_TRUE(PostMessage(hwnd, WM_USER + 105, 0, 0)); // in flight when the window dies
    delete target;
    EXPECT_FALSE(PostMessage(hwnd, WM_USER + 105, 0, 0));
    EXPECT_FALSE(PostMessage(nullptr, WM_USER + 105, 0, 0));
    // Sending to a dead handle returns 0 instead of reaching the deleted object.
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 105, 1, 1), 0);
    // Draining shows that the queued message is discarded rather than delivered to freed memory.
    vxtest::ProcessEvents(); // the message in flight is dropped
}

TEST_F(WndTest, SendMessageRunsAtOnce)
{
    MessageLog target;
    ASSERT_TRUE(target.CreateEx(0, u"x", u"", WS_CHILD, CRect(0, 0, 10, 10), &host, 7));
    EXPECT_EQ(target.SendMessage(WM_USER + 1000, 5, 6), 11);
    // A send is handled before it returns, so exactly one entry exists right away.
    ASSERT_EQ(target.seen.size(), 1u);
    EXPECT_EQ(SendMessage(target.m_hWnd, WM_USER + 1001, 1, 2), 3);
    EXPECT_EQ(target.seen.size(), 2u);

    // From another thread the sender waits for the UI thread's answer.
    std::atomic<LRESULT> answer{-1};
    const HWND hwnd = target.m_hWnd;
    // The worker blocks inside SendMessage until this thread pumps the queue in WaitFor below,
    // which runs the handler here and then passes the reply back.
    std::thread worker([&] { answer = SendMessage(hwnd, WM_USER + 1002, 20, 22); });
    ASSERT_TRUE(vxtest::WaitFor([&] { return answer.load() != -1; }));
    // Joining only after the answer arrived avoids blocking the UI thread the worker is waiting
    // on.
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(target.seen.back().second, std::this_thread::get_id());
}

TEST_F(WndTest, GetDlgItemLooksAtDirectChildrenInCreationOrder)
{
    Recorder pageA;
    Recorder pageB;
    ASSERT_TRUE(pageA.MakeChild(&host, CRect(0, 0, 100, 100), 1));
    ASSERT_TRUE(pageB.MakeChild(&host, CRect(100, 0, 200, 100), 2));
    Recorder a1, a2, b1, grandchild;
    // a1 and a2 share id 1187 under pageA, and b1 uses the same id under pageB.
    ASSERT_TRUE(a1.MakeChild(&pageA, CRect(0, 0, 10, 10), 1187));
    ASSERT_TRUE(a2.MakeChild(&pageA, CRect(0, 20, 10, 30), 1187));
    ASSERT_TRUE(b1.MakeChild(&pageB, CRect(0, 0, 10, 10), 1187));
    ASSERT_TRUE(grandchild.MakeChild(&b1, CRect(0, 0, 5, 5), 1300));
    a2.BringWindowToTop(); // the stacking order does not change the lookup order
    // With duplicate ids the child made first wins, even though a2 now lies on top.
    EXPECT_EQ(pageA.GetDlgItem(1187), &a1);
    EXPECT_EQ(pageB.GetDlgItem(1187), &b1);
    EXPECT_EQ(GetDlgItem(pageB.m_hWnd, 1187), b1.m_hWnd);
    // The lookup checks direct children only, so b1's child 1300 is not found through pageB, nor
    // 1187 through the host.
    EXPECT_EQ(pageB.GetDlgItem(1300), nullptr);
    EXPECT_EQ(host.GetDlgItem(1187), nullptr);
    EXPECT_EQ(a1.GetDlgCtrlID(), 1187);
    EXPECT_EQ(a1.GetParent(), &pageA);
    a1.DestroyWindow();
    // Once a1 is gone the next child with the id, a2, is found.
    EXPECT_EQ(pageA.GetDlgItem(1187), &a2);
}

TEST_F(WndTest, TimersArriveByTheirOwnIds)
{
    Recorder r;
    ASSERT_TRUE(r.MakeChild(&host, CRect(0, 0, 10, 10), 1));
    // SetTimer returns the id that it was given.
    EXPECT_EQ(r.SetTimer(1, 5), 1u);
    EXPECT_EQ(r.SetTimer(7, 5), 7u);
    // Counts how often each timer id was recorded in r.timers by the window.
    auto count = [&](UINT_PTR id) { return std::count(r.timers.begin(), r.timers.end(), id); };
    ASSERT_TRUE(vxtest::WaitFor([&] { return count(1) >= 1 && count(7) >= 1; }));
    EXPECT_TRUE(r.KillTimer(1));
    // Killing an id that is no longer running reports failure.
    EXPECT_FALSE(r.KillTimer(1));
    r.timers.clear();
    // Three more ticks of timer 7 give timer 1 time to show up if it were still running.
    ASSERT_TRUE(vxtest::WaitFor([&] { return count(7) >= 3; }));
    EXPECT_EQ(count(1), 0);
    r.DestroyWindow();
    // After the window is destroyed its timers stop: with the log cleared, draining adds nothing.
    r.timers.clear();
    vxtest::ProcessEvents();
    EXPECT_TRUE(r.timers.empty());
}

TEST_F(WndTest, CreationHidesUnlessVisibleAndPassesTheCreateRecord)
{
    class Creator : public CWnd
    {
      public:
        CREATESTRUCT seen{};
        int result = 0;

      protected:
        int OnCreate(LPCREATESTRUCT cs) override
        {
            // The creation record is copied, because the pointer is valid only during the call.
            seen = *cs;
            return result;
        }
    };
    Creator hidden;
    ASSERT_TRUE(hidden.CreateEx(0, u"cls", u"name", WS_CHILD, CRect(5, 6, 25, 46), &host, 9));
    // Without WS_VISIBLE in the style the window is created hidden.
    EXPECT_FALSE(hidden.IsWindowVisible());
    EXPECT_EQ(hidden.seen.x, 5);
    // cy is the height: 46 - 6 = 40; x is the left edge, 5.
    EXPECT_EQ(hidden.seen.cy, 40);
    EXPECT_EQ(hidden.seen.hwndParent, host.m_hWnd);
    EXPECT_EQ(std::u16string(hidden.seen.lpszName), u"name");
    hidden.ShowWindow(SW_SHOW);
    EXPECT_TRUE(hidden.IsWindowVisible());

    Creator refused;
    // Returning -1 from OnCreate refuses creation.
    refused.result = -1;
    EXPECT_FALSE(refused.CreateEx(0, u"cls", u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 5), &host, 10));
    EXPECT_EQ(refused.m_hWnd, nullptr);
    // A refused window leaves neither a handle nor a child under id 10.
    EXPECT_EQ(host.GetDlgItem(10), nullptr);
}

TEST_F(WndTest, GeometryAndCoordinateMapping)
{
    Recorder child;
    ASSERT_TRUE(child.MakeChild(&host, CRect(30, 40, 130, 90), 1));
    CRect client;
    child.GetClientRect(&client);
    // The client rectangle is 100 by 50 (130 - 30, 90 - 40), starting at the origin.
    EXPECT_EQ(client, CRect(0, 0, 100, 50));
    CRect window;
    child.GetWindowRect(&window);
    CRect hostRect;
    host.GetWindowRect(&hostRect);
    // The window rectangle is in screen coordinates, so it is compared as an offset from the
    // host's.
    EXPECT_EQ(window.left - hostRect.left, 30);
    EXPECT_EQ(window.top - hostRect.top, 40);
    host.ScreenToClient(&window);
    EXPECT_EQ(window, CRect(30, 40, 130, 90));
    CPoint p(1, 2);
    // (1, 2) in the child becomes (1 + 30, 2 + 40) = (31, 42) in the host.
    child.MapWindowPoints(&host, &p, 1);
    EXPECT_EQ(p, CPoint(31, 42));
    child.MoveWindow(0, 0, 20, 10);
    child.GetClientRect(&client);
    EXPECT_EQ(client.Width(), 20);
    // SWP_NOSIZE keeps the 20 by 10 size from MoveWindow, so the window now spans 3..23 by 4..14.
    child.SetWindowPos(nullptr, 3, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    child.GetWindowRect(&window);
    host.ScreenToClient(&window);
    EXPECT_EQ(window, CRect(3, 4, 23, 14));
}

TEST_F(WndTest, EnableSendsOnlyOnChangeAndInvalidateChoosesTheErase)
{
    Recorder r;
    ASSERT_TRUE(r.MakeChild(&host, CRect(0, 0, 50, 50), 1));
    r.EnableWindow(FALSE);
    // A second disable changes nothing and sends no notification, so only one disable is counted.
    r.EnableWindow(FALSE);
    r.EnableWindow(TRUE);
    EXPECT_EQ(r.Count("disable"), 1);
    EXPECT_EQ(r.Count("enable"), 1);

    // A child of a disabled window keeps its own state.
    Recorder inner;
    ASSERT_TRUE(inner.MakeChild(&r, CRect(0, 0, 5, 5), 2));
    r.EnableWindow(FALSE);
    // Disabling r leaves its child's own enabled flag unchanged.
    EXPECT_TRUE(inner.IsWindowEnabled());
    EXPECT_FALSE(r.IsWindowEnabled());
    r.EnableWindow(TRUE);

    // Flushes paints left from creation so that the log holds only what the following calls
    // produce.
    vxtest::ProcessEvents();
    r.log.clear();
    // FALSE asks for no erase, so only a paint is expected; TRUE below brings an erase before the
    // paint.
    r.Invalidate(FALSE);
    r.UpdateWindow();
    EXPECT_EQ(r.log, (std::vector<std::string>{"paint"}));
    r.log.clear();
    r.Invalidate(TRUE);
    r.UpdateWindow();
    EXPECT_EQ(r.log, (std::vector<std::string>{"erase", "paint"}));
}

TEST_F(WndTest, WindowTextTravelsAsMessages)
{
    Recorder r;
    ASSERT_TRUE(r.MakeChild(&host, CRect(0, 0, 50, 50), 1));
    r.SetWindowText(u"Vormatik");
    CString text;
    r.GetWindowText(text);
    EXPECT_EQ(text.str(), u"Vormatik");
    // The length, 8, is counted in UTF-16 units, without a terminator.
    EXPECT_EQ(r.GetWindowTextLength(), 8);
    char16_t small[5];
    // A buffer of 5 takes 4 characters plus the terminating null, and the call returns the 4
    // copied.
    EXPECT_EQ(r.GetWindowText(small, 5), 4);
    EXPECT_EQ(std::u16string(small), u"Vorm");
}

TEST(WinTypes, ParameterPackingKeepsSignedCoordinates)
{
    // -5 is packed into the low word as 16 bits; GET_X_LPARAM sign-extends it back.
    const LPARAM lp = MAKELPARAM(-5, 300);
    EXPECT_EQ(GET_X_LPARAM(lp), -5);
    EXPECT_EQ(GET_Y_LPARAM(lp), 300);
    EXPECT_EQ(CPoint(lp), CPoint(-5, 300));
    // -120 is cast through SHORT to WORD to keep its bit pattern in the high word, with the key
    // state in the low word.
    const WPARAM wp = MAKEWPARAM(MK_LBUTTON, static_cast<WORD>(static_cast<SHORT>(-120)));
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wp), -WHEEL_DELTA);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(wp), MK_LBUTTON);
    // LOWORD and HIWORD take the low and high 16 bits of a 32-bit value.
    EXPECT_EQ(LOWORD(0x12345678u), 0x5678);
    EXPECT_EQ(HIWORD(0x12345678u), 0x1234);
}

TEST(WinTypes, ColourValuesConvertOnlyExplicitly)
{
    // A COLORREF holds red in the lowest byte, then green, then blue.
    constexpr COLORREF face = COLORREF{0x00ECE9D8};
    EXPECT_EQ(GetRValue(face), 0xD8);
    EXPECT_EQ(GetGValue(face), 0xE9);
    EXPECT_EQ(GetBValue(face), 0xEC);
    EXPECT_EQ(face, RGB(0xD8, 0xE9, 0xEC));
    // The ARGB form puts alpha highest, then red, green and blue; alpha is 0xFF by default, and
    // the second argument replaces it.
    EXPECT_EQ(ColorRefToArgb(face), 0xFFD8E9ECu);
    EXPECT_EQ(ColorRefToArgb(face, 0), 0x00D8E9ECu);
    EXPECT_EQ(ArgbToColorRef(0xFFDD137Bu), RGB(0xDD, 0x13, 0x7B));
    // Neither type converts implicitly into the other, so every crossing needs one of the
    // conversion functions.
    static_assert(!std::is_convertible_v<COLORREF, ARGB>);
    static_assert(!std::is_convertible_v<ARGB, COLORREF>);
}

TEST(WinTypes, RectangleHelpers)
{
    CRect r(10, 20, 30, 60);
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 40);
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    // Left and top are inside the rectangle; right and bottom are not.
    EXPECT_FALSE(r.PtInRect(CPoint(30, 20))); // right and bottom are outside
    CRect out;
    CRect other(25, 0, 100, 30);
    EXPECT_TRUE(IntersectRect(&out, &r, &other));
    // The overlap spans x 25..30 and y 20..30.
    EXPECT_EQ(out, CRect(25, 20, 30, 30));
    CRect apart(100, 100, 110, 110);
    EXPECT_FALSE(IntersectRect(&out, &r, &apart));
    // When there is no overlap, IntersectRect returns FALSE and also empties the output.
    EXPECT_TRUE(out.IsRectEmpty());
    r.InflateRect(1, 2);
    // InflateRect(1, 2) moves each side outwards: 1 to the left and right, 2 to the top and
    // bottom.
    EXPECT_EQ(r, CRect(9, 18, 31, 62));
    CRect flipped(5, 5, 0, 0);
    // NormalizeRect swaps the edges so that left <= right and top <= bottom.
    flipped.NormalizeRect();
    EXPECT_EQ(flipped, CRect(0, 0, 5, 5));
}
} // namespace

namespace
{
class FocusRecorder : public CEdit
{
  public:
    std::vector<std::string> log;

  protected:
    // Logs whether a window lost the focus to this one, or none did.
    void OnSetFocus(CWnd *old) override
    {
        log.push_back(old ? "set-from-window" : "set");
        CEdit::OnSetFocus(old);
    }
    void OnKillFocus(CWnd *next) override
    {
        log.push_back("kill");
        CEdit::OnKillFocus(next);
    }
};

TEST_F(WndTest, FocusMovesBetweenWindowsWithTheirHandlers)
{
    host.GetWidget()->activateWindow();
    // Focus moves only in an active window, so the test waits for the host to become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.GetWidget()));
    FocusRecorder first;
    FocusRecorder second;
    ASSERT_TRUE(first.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), &host, 1));
    ASSERT_TRUE(second.Create(WS_CHILD | WS_VISIBLE, CRect(0, 30, 100, 50), &host, 2));
    first.SetFocus();
    EXPECT_EQ(CWnd::GetFocus(), &first);
    EXPECT_EQ(GetFocus(), first.m_hWnd);
    // SetFocus returns the window that had the focus before.
    EXPECT_EQ(second.SetFocus(), &first);
    EXPECT_EQ(CWnd::GetFocus(), &second);
    // first got the focus from nowhere and then lost it to second, which saw first as the previous
    // holder.
    EXPECT_EQ(first.log, (std::vector<std::string>{"set", "kill"}));
    ASSERT_EQ(second.log.size(), 1u);
    EXPECT_EQ(second.log[0], "set-from-window");
}

TEST_F(WndTest, CaptureBelongsToOneWindowUntilReleased)
{
    Recorder a;
    ASSERT_TRUE(a.MakeChild(&host, CRect(0, 0, 50, 50), 1));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    a.SetCapture();
    EXPECT_EQ(CWnd::GetCapture(), &a);
    EXPECT_EQ(GetCapture(), a.m_hWnd);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    a.SetCapture();
    // Destroying the window that holds the capture releases the capture too.
    a.DestroyWindow();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(WndTest, RaisingDuringAPaintWaitsUntilThePaintIsOver)
{
    class RaiseOnPaint : public CWnd
    {
      public:
        int paints = 0;

      protected:
        // Raises itself from within every paint, the case this test is about.
        void OnPaint() override
        {
            ++paints;
            BringWindowToTop();
        }
    };
    RaiseOnPaint low;
    ASSERT_TRUE(low.CreateEx(0, u"x", u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &host, 1));
    Recorder high;
    ASSERT_TRUE(high.MakeChild(&host, CRect(10, 10, 60, 60), 2));
    // children() is bound by reference and is topmost at its end, so later checks read the live
    // order.
    const QObjectList &order = host.GetWidget()->children();
    ASSERT_EQ(order.back(), high.GetWidget());
    low.Invalidate();
    low.UpdateWindow();
    EXPECT_GE(low.paints, 1);
    // The raise requested inside the paint is not applied while the paint runs.
    EXPECT_EQ(order.back(), high.GetWidget()); // not yet: the paint was running
    vxtest::ProcessEvents();
    // Once events are processed, the deferred raise has put low on top.
    EXPECT_EQ(host.GetWidget()->children().back(), low.GetWidget());
}

// Windows that raise themselves from every paint, as the kit's buttons do, laid out in ways that
// overlap: once drawn, each set must come to rest; a window that repaints itself afterwards still
// comes out on top, and the set rests again.
TEST_F(WndTest, OverlappingSiblingsThatRaiseThemselvesFromTheirPaintComeToRest)
{
    class RaiseOnPaint : public CWnd
    {
      public:
        int *paints = nullptr;

      protected:
        void OnPaint() override
        {
            CPaintDC dc(this);
            ++*paints;
            BringWindowToTop();
        }
    };
    struct Layout
    {
        const char *name;
        // In nested layouts the third and fourth rectangles are in the coordinates of the first
        // and second windows.
        std::vector<CRect> rects; // in creation order; a child of the one before when `nested`
        bool hiddenAbove = false; // a hidden sibling made after them all
        bool nested = false;      // the last two are children of the first two
    };
    const Layout layouts[] = {
        {"two by five pixels", {CRect(10, 10, 58, 30), CRect(53, 10, 101, 30)}},
        {"three on one spot", {CRect(10, 10, 60, 60), CRect(20, 20, 70, 70), CRect(30, 30, 80, 80)}},
        {"a chain",
         {CRect(0, 0, 40, 20), CRect(35, 0, 75, 20), CRect(70, 0, 110, 20), CRect(105, 0, 145, 20)}},
        {"one inside another", {CRect(0, 0, 100, 100), CRect(20, 20, 40, 40)}},
        {"two the same", {CRect(10, 10, 60, 40), CRect(10, 10, 60, 40)}},
        {"under a hidden one", {CRect(10, 10, 58, 30), CRect(53, 10, 101, 30)}, true},
        {"children of overlapping parents",
         {CRect(0, 0, 100, 60), CRect(80, 0, 180, 60), CRect(70, 10, 100, 30), CRect(0, 10, 30, 30)},
         false,
         true},
    };
    for (const Layout &layout : layouts)
    {
        int paints = 0;
        std::vector<std::unique_ptr<RaiseOnPaint>> windows;
        for (std::size_t i = 0; i < layout.rects.size(); ++i)
        {
            // In nested layouts windows 2 and 3 are made children of windows 0 and 1; all others
            // go directly under the host.
            CWnd *parent = layout.nested && i >= 2 ? windows[i - 2].get() : static_cast<CWnd *>(&host);
            windows.push_back(std::make_unique<RaiseOnPaint>());
            windows.back()->paints = &paints;
            ASSERT_TRUE(windows.back()->CreateEx(0, u"x", u"", WS_CHILD | WS_VISIBLE, layout.rects[i], parent,
                                                 static_cast<UINT>(i + 1)));
        }
        Recorder hidden;
        if (layout.hiddenAbove)
        {
            // The hidden sibling covers every rectangle and is made last, so it is above them all,
            // but without WS_VISIBLE.
            ASSERT_TRUE(hidden.MakeChild(&host, CRect(0, 0, 200, 100), 99, WS_CHILD));
        }
        // The first 30 rounds let paints and raises run out; paints counted over the next 30 must
        // be zero, or the windows keep raising and repainting each other.
        auto settle = [&] {
            for (int i = 0; i < 30; ++i)
                vxtest::ProcessEvents();
            paints = 0;
            for (int i = 0; i < 30; ++i)
                vxtest::ProcessEvents();
            return paints;
        };
        host.Invalidate();
        EXPECT_EQ(settle(), 0) << layout.name;
        for (auto &w : windows)
        {
            // Only the host's direct children are checked, since the order read below is the
            // host's.
            if (w->GetParent() != &host)
                continue;
            w->Invalidate();
            EXPECT_EQ(settle(), 0) << layout.name;
            const QObjectList &order = host.GetWidget()->children();
            // Walks from the topmost child down to w; any visible sibling above w that overlaps it
            // fails the test.
            for (auto o = order.rbegin(); o != order.rend() && *o != w->GetWidget(); ++o)
            {
                auto *above = qobject_cast<QWidget *>(*o);
                EXPECT_FALSE(above && above->isVisible() &&
                             above->geometry().intersects(w->GetWidget()->geometry()))
                    << layout.name << ": a window that repainted itself lies under a sibling";
            }
        }
        // Destroying in reverse creation order takes nested children down before their parents;
        // the objects are freed when windows goes out of scope.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            (*it)->DestroyWindow();
        vxtest::ProcessEvents();
    }
}

TEST_F(WndTest, EnterAndEscapeOutsideADialogAreCharacters)
{
    class Keys : public CEdit
    {
      public:
        std::vector<UINT> chars;

      protected:
        void OnChar(UINT ch, UINT repeat, UINT flags) override
        {
            chars.push_back(ch);
            CEdit::OnChar(ch, repeat, flags);
        }
    } keys;
    ASSERT_TRUE(keys.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), &host, 1));
    QTest::keyClick(keys.GetWidget(), Qt::Key_Return);
    QTest::keyClick(keys.GetWidget(), Qt::Key_Escape);
    QTest::keyClick(keys.GetWidget(), Qt::Key_Z, Qt::ControlModifier);
    // Outside a dialog, Enter, Escape and Ctrl+Z reach OnChar as their control codes 13, 27 and
    // 26.
    EXPECT_EQ(keys.chars, (std::vector<UINT>{13, 27, 26}));
}
} // namespace

namespace
{
TEST(WndLifetime, WindowsWhoseWidgetsQtDeletedBecomeWindowless)
{
    HostWindow owner;
    ASSERT_TRUE(owner.Make());
    CDialog modeless;
    ASSERT_TRUE(modeless.Create(0, &owner));
    const HWND dialogHandle = modeless.m_hWnd;
    Recorder page;
    ASSERT_TRUE(page.MakeChild(&modeless, CRect(0, 0, 50, 50), 3));
    CEdit field;
    ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 20), &page, 1005));
    // The text travels to the page found by id 3, and reading it back returns its length, 4.
    modeless.SetDlgItemText(3, u"page");
    CString text;
    EXPECT_EQ(modeless.GetDlgItemText(3, text), 4);
    EXPECT_EQ(text.str(), u"page");

    // The owner goes first: Qt takes the owned dialog's widgets with it.
    owner.DestroyWindow();
    vxtest::ProcessEvents();
    EXPECT_FALSE(IsWindow(dialogHandle));
    EXPECT_EQ(modeless.m_hWnd, nullptr);
    EXPECT_EQ(page.m_hWnd, nullptr);
    EXPECT_EQ(field.m_hWnd, nullptr);
    // A windowless dialog finds no items, and posting to it fails.
    EXPECT_EQ(modeless.GetDlgItem(3), nullptr);
    EXPECT_FALSE(modeless.PostMessage(WM_USER, 0, 0));
    EXPECT_EQ(modeless.GetDlgItemText(3, text), 0);
}
} // namespace

namespace
{
// The same host fixture, under its own name for the routing tests.
class MouseRoutingTest : public WndTest
{
};

TEST_F(MouseRoutingTest, AReleaseGoesToTheWindowUnderThePointer)
{
    Recorder a;
    Recorder b;
    ASSERT_TRUE(a.MakeChild(&host, CRect(10, 10, 60, 60), 1));
    ASSERT_TRUE(b.MakeChild(&host, CRect(100, 10, 150, 60), 2));
    QTest::mousePress(a.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    // Qt hands the release to the widget that took the press; the pointer is over b.
    QTest::mouseRelease(a.GetWidget(), Qt::LeftButton, {}, QPoint(95, 5));
    EXPECT_EQ(a.Count("ldown"), 1);
    EXPECT_EQ(a.Count("lup"), 0);
    EXPECT_EQ(b.Count("lup"), 1);
}

TEST_F(MouseRoutingTest, TheCaptureKeepsTheMessagesWhereverThePointerIs)
{
    Recorder a;
    Recorder b;
    ASSERT_TRUE(a.MakeChild(&host, CRect(10, 10, 60, 60), 1));
    ASSERT_TRUE(b.MakeChild(&host, CRect(100, 10, 150, 60), 2));
    QTest::mousePress(a.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    // With the capture set, the release stays with a even though the pointer is over b.
    a.SetCapture();
    QTest::mouseRelease(a.GetWidget(), Qt::LeftButton, {}, QPoint(95, 5));
    ReleaseCapture();
    EXPECT_EQ(a.Count("lup"), 1);
    EXPECT_EQ(b.Count("lup"), 0);
}
} // namespace

namespace
{
// The lookup by title sees top-level windows only, under their title of the moment, until they go;
// another thread may ask it while the UI thread is busy.
TEST(WndLookup, ATopLevelWindowIsFoundByItsExactTitleFromAnyThread)
{
    // Runs the lookup on a fresh thread and joins it before returning the result.
    const auto findElsewhere = [](std::u16string title) {
        HWND found = nullptr;
        std::thread([&] { found = vxwin::FindTopLevelWindow(title); }).join();
        return found;
    };
    EXPECT_EQ(vxwin::FindTopLevelWindow(u"Lookup main"), nullptr);
    CWnd main;
    // A null parent makes the window top-level; without WS_VISIBLE it stays hidden.
    ASSERT_TRUE(main.CreateEx(0, u"main", u"Lookup main", WS_POPUP, CRect(0, 0, 80, 60), nullptr, 0));
    CWnd child;
    ASSERT_TRUE(
        child.Create(u"STATIC", u"Lookup child", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &main, 7));
    EXPECT_EQ(findElsewhere(u"Lookup main"), main.GetSafeHwnd()) << "hidden as it is";
    EXPECT_EQ(findElsewhere(u"Lookup child"), nullptr) << "a child window is not a top-level one";
    EXPECT_EQ(findElsewhere(u"lookup main"), nullptr) << "the title matches exactly";
    EXPECT_EQ(findElsewhere(u"Lookup"), nullptr);

    main.SetWindowText(u"Lookup renamed");
    EXPECT_EQ(findElsewhere(u"Lookup main"), nullptr);
    EXPECT_EQ(findElsewhere(u"Lookup renamed"), main.GetSafeHwnd());

    CWnd second;
    ASSERT_TRUE(second.CreateEx(0, u"main", u"Lookup renamed", WS_POPUP, CRect(0, 0, 80, 60), nullptr, 0));
    // With two windows sharing a title, the one made first is returned until it is destroyed.
    EXPECT_EQ(findElsewhere(u"Lookup renamed"), main.GetSafeHwnd()) << "the first made";
    main.DestroyWindow();
    EXPECT_EQ(findElsewhere(u"Lookup renamed"), second.GetSafeHwnd());
    second.DestroyWindow();
    EXPECT_EQ(findElsewhere(u"Lookup renamed"), nullptr);
    vxtest::ProcessEvents();
}
} // namespace
