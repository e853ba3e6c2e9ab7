/*
 * Keeps the table from handles to CWnd objects, the titles of top-level windows, and the
 * dispatcher that moves messages onto the UI thread. One mutex guards the table, the titles and
 * the handle counter, so any thread may look up a handle. A posted message travels as a custom
 * QEvent to a single dispatcher object made on the UI thread. The dispatcher looks the handle up
 * again on arrival, so a message for a window that died in between is dropped. A send from another
 * thread blocks its caller on a queued call to the same dispatcher. Without a dispatcher, posting
 * returns FALSE and a cross-thread send returns 0.
 */
#include "platform/win/WindowTable.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/win/Wnd.h"

namespace
{
std::mutex g_tableMutex;
std::unordered_map<HWND, CWnd *> g_table;
// The titles of top-level windows, by handle (handles grow, so the first made comes first).
std::map<HWND, std::u16string> g_titles;
// Raised by 4 before each use, so the first window gets 0x10004. No handle is null, and none
// repeats while the counter grows.
std::uintptr_t g_nextHandle = 0x10000;

// ---- Posted messages -------------------------------------------------------------------

const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::registerEventType());

// Carries the handle rather than the CWnd pointer, so delivery can check that the window still
// exists.
class PostedMessageEvent : public QEvent
{
  public:
    PostedMessageEvent(HWND h, UINT m, WPARAM w, LPARAM l)
        : QEvent(kPostedMessage), hwnd(h), msg(m), wParam(w), lParam(l)
    {
    }
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Lives on the UI thread; turns posted events back into messages for windows still alive.
class MessageDispatcher : public QObject
{
  public:
    bool event(QEvent *e) override
    {
        if (e->type() != kPostedMessage)
            return QObject::event(e);
        auto *m = static_cast<PostedMessageEvent *>(e);
        // The result of a posted message is dropped. A handle unregistered since posting finds no
        // window, and the event is still consumed.
        if (CWnd *wnd = vxwin::LookupWindow(m->hwnd))
            wnd->SendMessage(m->msg, m->wParam, m->lParam);
        return true;
    }
};

// Atomic because other threads read it in PostMessage and SendFromOtherThread. Only the UI thread
// stores it, through EnsureDispatcher.
std::atomic<MessageDispatcher *> g_dispatcher{nullptr};
} // namespace

namespace vxwin
{
HWND RegisterWindow(CWnd *wnd)
{
    std::lock_guard<std::mutex> lock(g_tableMutex);
    g_nextHandle += 4;
    HWND hwnd = reinterpret_cast<HWND>(g_nextHandle);
    g_table[hwnd] = wnd;
    return hwnd;
}

void UnregisterWindow(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(g_tableMutex);
    g_table.erase(hwnd);
    g_titles.erase(hwnd);
}

void NoteTopLevelTitle(HWND hwnd, const std::u16string &title)
{
    std::lock_guard<std::mutex> lock(g_tableMutex);
    // Only a registered handle gets a title, so a late note for a window already unregistered
    // leaves nothing behind.
    if (g_table.count(hwnd) != 0)
        g_titles[hwnd] = title;
}

HWND FindTopLevelWindow(std::u16string_view title)
{
    std::lock_guard<std::mutex> lock(g_tableMutex);
    for (const auto &[hwnd, text] : g_titles)
        if (text == title)
            return hwnd;
    return nullptr;
}

CWnd *LookupWindow(HWND hwnd)
{
    // A null handle is answered without taking the lock.
    if (!hwnd)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    const auto it = g_table.find(hwnd);
    return it == g_table.end() ? nullptr : it->second;
}

bool IsUiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    // False before an application exists, so early code counts as off the UI thread.
    return app && QThread::currentThread() == app->thread();
}

bool EnsureDispatcher()
{
    if (g_dispatcher.load())
        return true;
    if (!IsUiThread())
        return false;
    // Made on the UI thread, so the object belongs to that thread; posted events and blocking
    // calls run there.
    g_dispatcher.store(new MessageDispatcher);
    return true;
}

LRESULT SendFromOtherThread(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    MessageDispatcher *d = g_dispatcher.load();
    // Checks the window first, so a dead handle does not make the caller wait.
    if (!d || !LookupWindow(hwnd))
        return 0;
    LRESULT result = 0;
    QMetaObject::invokeMethod(
        d,
        [hwnd, msg, wParam, lParam]() -> LRESULT {
            // Looked up again on the UI thread, because the window may die between the check and
            // the call.
            CWnd *wnd = LookupWindow(hwnd);
            return wnd ? wnd->SendMessage(msg, wParam, lParam) : 0;
        },
        Qt::BlockingQueuedConnection, &result);
    return result;
}
} // namespace vxwin

// ---- Handle-based messages -------------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // On the UI thread the message runs at once; an unknown handle gives 0.
    if (vxwin::IsUiThread())
    {
        CWnd *wnd = vxwin::LookupWindow(hwnd);
        return wnd ? wnd->SendMessage(msg, wParam, lParam) : 0;
    }
    return vxwin::SendFromOtherThread(hwnd, msg, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    MessageDispatcher *d = g_dispatcher.load();
    if (!d || !vxwin::LookupWindow(hwnd))
        return FALSE;
    // TRUE means only that the message was queued; the window may be gone by the time it arrives.
    QCoreApplication::postEvent(d, new PostedMessageEvent(hwnd, msg, wParam, lParam));
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    return vxwin::LookupWindow(hwnd) != nullptr;
}
