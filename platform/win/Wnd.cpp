/*
 * Implements CWnd on Qt widgets: each window owns a widget made by CreateWidget and registered in
 * the handle table under a new handle. A message enters through SendMessage, then Dispatch,
 * WindowProc and OnWndMsg, and reaches an On handler. Each default handler calls Default, which
 * leads to DefWindowProc. Dispatch keeps a chain of message contexts, so DefWindowProc can run the
 * widget's own behaviour once for the current message. A handler may delete its CWnd, so code that
 * calls into handlers first takes a weak_ptr to m_life and stops once it has expired. CreateEx
 * registers the window, sends WM_CREATE and only then shows it. DestroyWindow sends WM_DESTROY,
 * destroys the children, then unregisters and releases the widget.
 */
#include "platform/win/Wnd.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/sys/TextConvert.h"
#include "platform/win/App.h"
#include "platform/win/WindowTable.h"
#include "platform/win/WndBridge.h"

using vxwin::IsUiThread;
using vxwin::LookupWindow;

namespace
{

// The manual caption drag, for platforms that cannot move a window themselves.
class CaptionDrag : public QObject
{
  public:
    // The window keeps its offset from the press point: it moves by how far the cursor has gone
    // from m_anchor since the drag began.
    CaptionDrag(QWidget *window, QPoint anchor) : m_window(window), m_anchor(anchor), m_start(window->pos())
    {
    }

    bool eventFilter(QObject *obj, QEvent *e) override
    {
        // Events sent to objects that are not widgets pass through untouched.
        if (!obj->isWidgetType())
            return false;
        if (!m_window)
        {
            // The window was deleted, which cleared the QPointer, so the drag ends.
            Finish();
            return false;
        }
        if (e->type() == QEvent::MouseMove)
        {
            auto *me = static_cast<QMouseEvent *>(e);
            if (!(me->buttons() & Qt::LeftButton))
            {
                // A move with the left button no longer held means the release never reached this
                // filter; the drag ends there.
                Finish();
                return false;
            }
            const QPoint now = me->globalPosition().toPoint();
            // Press at (500, 300) with the window at (100, 50); the cursor now at (520, 310) puts
            // the window at (120, 60). Returning true keeps the move from the widget under the
            // cursor.
            m_window->move(m_start + (now - m_anchor));
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
        {
            Finish();
            return true;
        }
        return false;
    }

    // May be called from inside eventFilter, so deletion is deferred. The flag makes a second call
    // do nothing.
    void Finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        qApp->removeEventFilter(this);
        deleteLater();
    }

  private:
    QPointer<QWidget> m_window;
    QPoint m_anchor;
    QPoint m_start;
    bool m_finished = false;
};

// Cleared by itself when the drag object is deleted; StartCaptionDrag finishes the one still held
// before it starts another.
QPointer<CaptionDrag> g_drag;

// Moves a rectangle to where `map` takes its top-left corner; its size stays.
template <class Map> void MoveByCorner(LPRECT rect, Map map)
{
    if (!rect)
        return;
    // Only the corner is mapped and the rectangle is shifted by its change. (10, 20, 110, 70) with
    // the corner mapped to (310, 220) becomes (310, 220, 410, 270).
    POINT corner{rect->left, rect->top};
    map(&corner);
    OffsetRect(rect, corner.x - rect->left, corner.y - rect->top);
}
} // namespace

namespace vxwin
{
QFont MakePointFont(int pointTenths, const char16_t *faceName, int weight, bool italic)
{
    QFont font(QString::fromStdU16String(faceName ? faceName : u"Arial"));
    // 96 pixels per inch: a point is 4/3 of a pixel.
    const int pixels = static_cast<int>(std::lround(pointTenths * 96.0 / 720.0));
    font.setPixelSize(std::max(1, pixels));
    // Clamped to 100..900 so that any weight the program passes becomes a QFont weight.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    font.setItalic(italic);
    return font;
}
} // namespace vxwin

// ---- CWnd ---------------------------------------------------------------------------------

const CWnd CWnd::wndTop;
// These four sentinels are never made into windows: SetWindowPos only compares their addresses.
const CWnd CWnd::wndBottom;
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // A window still alive is destroyed first, with its WM_DESTROY. Then no child or parent keeps
    // a pointer to this object.
    if (m_hWnd)
        DestroyWindow();
    DetachFromTree();
}

void CWnd::DetachFromTree()
{
    // Children that outlive this object stop pointing to it, so they will not unlink themselves
    // from a parent already deleted.
    for (CWnd *child : m_children)
        child->m_parent = nullptr;
    m_children.clear();
    UnlinkFromParent();
}

void CWnd::UnlinkFromParent()
{
    if (!m_parent)
        return;
    auto &siblings = m_parent->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_parent = nullptr;
}

CWnd *CWnd::FromHandle(HWND hwnd)
{
    return LookupWindow(hwnd);
}

QWidget *CWnd::CreateWidget(QWidget *parent)
{
    return new vxwin::WndBridge<QWidget>(this, parent);
}

BOOL CWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT &rect, CWnd *parent, UINT id,
                  void *)
{
    // The trailing pointer is ignored and the window gets no extended style.
    return CreateEx(0, className, windowName, style, rect, parent, id, nullptr);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT &rect,
                    CWnd *parent, UINT id, LPVOID param)
{
    // Refuses a second creation and any call off the UI thread. It also refuses when no dispatcher
    // can be made, since posted messages and timers need one.
    if (m_hWnd || !IsUiThread() || !vxwin::EnsureDispatcher())
        return FALSE;
    const bool child = (style & WS_CHILD) != 0;
    if (child && (!parent || !parent->m_widget))
        return FALSE;
    QWidget *parentWidget = nullptr;
    if (parent && parent->m_widget)
        parentWidget = child ? parent->m_widget : parent->m_widget->window();

    // WS_VISIBLE is kept out of the stored style; the window is shown only after WM_CREATE has
    // succeeded.
    m_style = style & ~WS_VISIBLE;
    m_exStyle = exStyle;
    m_id = id;
    m_windowText = windowName ? windowName : u"";
    QWidget *widget = CreateWidget(parentWidget);
    m_widget = widget;
    if (!child)
    {
        // An owned window stays above its owner and goes with it; X marks only a window of the
        // dialog kind as its owner's (WM_TRANSIENT_FOR).
        widget->setWindowFlags(parentWidget ? Qt::Dialog : Qt::Window);
        ApplyTopLevelStyle();
        widget->setWindowTitle(QString::fromStdU16String(m_windowText.str()));
    }
    // Linked and registered before WM_CREATE, so OnCreate already has a handle and the parent's
    // GetDlgItem already finds the child.
    m_parent = parent;
    if (child)
        parent->m_children.push_back(this);
    m_hWnd = vxwin::RegisterWindow(this);
    if (!child)
        vxwin::NoteTopLevelTitle(m_hWnd, m_windowText.str());

    const CRect r(rect);
    // A child may be empty, but a top-level window is at least 1 by 1 pixel.
    if (child)
        widget->setGeometry(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
    else
    {
        widget->move(r.left, r.top);
        widget->resize(std::max(1, r.Width()), std::max(1, r.Height()));
    }
    // Explicitly hidden, so that a window made before its parent is shown stays hidden.
    widget->setVisible(false);
    if (style & WS_DISABLED)
        widget->setEnabled(false);

    // The fields follow the record's order of cy, cx, y, x; no instance or menu is passed.
    CREATESTRUCTW cs{param,     nullptr, nullptr, parent ? parent->m_hWnd : nullptr, r.Height(),
                     r.Width(), r.top,   r.left,  static_cast<LONG>(style),          windowName,
                     className, exStyle};
    const std::weak_ptr<int> life = m_life;
    const LRESULT created = SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    // A WM_CREATE handler that deleted the object leaves nothing to touch; FALSE is returned
    // without reading a member.
    if (life.expired())
        return FALSE;
    // Only -1 from OnCreate aborts: the half-made window is destroyed and FALSE returned. Any
    // other value lets creation go on.
    if (created == -1)
    {
        DestroyWindow();
        return FALSE;
    }
    // m_widget is checked again, since the handler may have destroyed the window without deleting
    // the object.
    if ((style & WS_VISIBLE) && m_widget)
    {
        PlaceAtFirstShow();
        m_widget->setVisible(true);
    }
    return m_hWnd != nullptr;
}

BOOL CWnd::DestroyWindow()
{
    // m_destroying turns a nested call into a no-op, such as an OnDestroy that calls DestroyWindow
    // again.
    if (!m_hWnd || m_destroying)
        return FALSE;
    m_destroying = true;
    const std::weak_ptr<int> life = m_life;

    // The window hears first, while its children still live (its OnDestroy may still reach
    // them, or delete them); then the children go, the last made first.
    SendMessage(WM_DESTROY);
    if (life.expired())
        return TRUE;
    // A copy, because each child's DestroyWindow unlinks it from m_children. The membership check
    // skips a child that an earlier step already removed.
    const std::vector<CWnd *> children = m_children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        if (std::find(m_children.begin(), m_children.end(), *it) != m_children.end())
            (*it)->DestroyWindow();
        if (life.expired())
            return TRUE;
    }

    // Capture held by this window is released before its handle goes.
    if (vxwin::CaptureHandle() == m_hWnd)
        ::ReleaseCapture();
    if (m_widget)
        for (const auto &[id, qtId] : m_timers)
            m_widget->killTimer(qtId);
    m_timers.clear();
    vxwin::UnregisterWindow(m_hWnd);
    m_hWnd = nullptr;
    // A destroyed window has no parent: the parent's object may be deleted before this one.
    UnlinkFromParent();
    // The handle and widget pointer are cleared before the widget is hidden, so SendMessage
    // answers 0 for anything the hide sets off.
    QWidget *widget = m_widget;
    m_widget = nullptr;
    if (widget)
    {
        if (auto *bridge = dynamic_cast<vxwin::BridgeBase *>(widget))
            bridge->Detach();
        widget->hide();
        // Released once the event loop is back; without a loop any more, at once.
        if (QCoreApplication::instance())
            widget->deleteLater();
        else
            delete widget;
    }
    m_trackLeave = m_trackHover = false;
    // Cleared before PostNcDestroy, which may delete the object; nothing after that call touches a
    // member.
    m_destroying = false;
    PostNcDestroy();
    return TRUE;
}

// Drops every link to the widget without touching it. It sends no WM_DESTROY, does not hide or
// delete the widget, and leaves the children linked. Capture is forgotten rather than released.
void CWnd::WidgetGone()
{
    if (m_hWnd)
        vxwin::UnregisterWindow(m_hWnd);
    UnlinkFromParent();
    if (vxwin::CaptureHandle() == m_hWnd)
        vxwin::SetCaptureHandle(nullptr);
    m_hWnd = nullptr;
    m_widget = nullptr;
    m_timers.clear();
    m_paint = nullptr;
}

LRESULT CWnd::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam, const std::function<void()> *base)
{
    const std::weak_ptr<int> life = m_life;
    // Each context points to the one before it, so a handler that sends another message to the
    // same window gets back its own context afterwards. `base` is the widget's own handling for
    // this message, if any.
    vxwin::MessageContext ctx{msg, wParam, lParam, base, false, m_message};
    m_message = &ctx;
    const LRESULT r = WindowProc(msg, wParam, lParam);
    // Restored only while the object lives; a handler may have deleted it.
    if (!life.expired())
        m_message = ctx.previous;
    return r;
}

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!m_hWnd)
        return 0;
    // Not on the UI thread, the caller waits until the UI thread has handled the message.
    if (!IsUiThread())
    {
        // Another thread waits until the UI thread has handled the message.
        return vxwin::SendFromOtherThread(m_hWnd, msg, wParam, lParam);
    }
    return Dispatch(msg, wParam, lParam, nullptr);
}

BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Goes by handle, so a window not yet created or already destroyed gets FALSE.
    return ::PostMessage(m_hWnd, msg, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(msg, wParam, lParam, &result))
        result = DefWindowProc(msg, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    LRESULT r = 0;
    // Each known message is unpacked into its handler's parameters; an unlisted message returns
    // FALSE and WindowProc hands it to DefWindowProc.
    switch (msg)
    {
    case WM_CREATE:
        r = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
        break;
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_PAINT:
        OnPaint();
        break;
    case WM_ERASEBKGND:
        r = OnEraseBkgnd(vxwin::DcFromHandle(reinterpret_cast<HDC>(wParam)));
        break;
    case WM_LBUTTONDOWN:
        OnLButtonDown(static_cast<UINT>(wParam), CPoint(lParam));
        break;
    case WM_LBUTTONUP:
        OnLButtonUp(static_cast<UINT>(wParam), CPoint(lParam));
        break;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(static_cast<UINT>(wParam), CPoint(lParam));
        break;
    case WM_RBUTTONDOWN:
        OnRButtonDown(static_cast<UINT>(wParam), CPoint(lParam));
        break;
    case WM_RBUTTONUP:
        OnRButtonUp(static_cast<UINT>(wParam), CPoint(lParam));
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(static_cast<UINT>(wParam), CPoint(lParam));
        break;
    case WM_MOUSEWHEEL:
        // The wheel delta is the signed high word: wParam 0xFF880000 gives -120, one notch towards
        // the user, and the low word carries the key state.
        r = OnMouseWheel(GET_KEYSTATE_WPARAM(wParam), GET_WHEEL_DELTA_WPARAM(wParam), CPoint(lParam));
        break;
    case WM_MOUSEHOVER:
        OnMouseHover(static_cast<UINT>(wParam), CPoint(lParam));
        break;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        break;
    case WM_NCLBUTTONDOWN:
        OnNcLButtonDown(static_cast<UINT>(wParam), CPoint(lParam));
        break;
    case WM_CHAR:
        OnChar(static_cast<UINT>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
               HIWORD(static_cast<std::uintptr_t>(lParam)));
        break;
    case WM_SETFOCUS:
        OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
        break;
    case WM_KILLFOCUS:
        OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
        break;
    case WM_ENABLE:
        OnEnable(wParam != 0);
        break;
    case WM_TIMER:
        OnTimer(wParam);
        break;
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
               HIWORD(static_cast<std::uintptr_t>(lParam)));
        break;
    case WM_CLOSE:
        OnClose();
        break;
    case WM_ACTIVATE:
        // The state is the low word and the high word is taken as a flag; lParam names the other
        // window, null when it has no handle here.
        OnActivate(LOWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam) != 0);
        break;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        // The three colour messages share one handler and differ by kind; its brush handle becomes
        // the result.
        r = reinterpret_cast<LRESULT>(OnCtlColor(vxwin::DcFromHandle(reinterpret_cast<HDC>(wParam)),
                                                 FromHandle(reinterpret_cast<HWND>(lParam)),
                                                 msg == WM_CTLCOLORDLG    ? CTLCOLOR_DLG
                                                 : msg == WM_CTLCOLOREDIT ? CTLCOLOR_EDIT
                                                                          : CTLCOLOR_STATIC));
        break;
    case WM_DEVICECHANGE:
        r = OnDeviceChange(static_cast<UINT>(wParam), static_cast<DWORD_PTR>(lParam));
        break;
    case WM_COPYDATA:
        r = OnCopyData(FromHandle(reinterpret_cast<HWND>(wParam)),
                       reinterpret_cast<COPYDATASTRUCT *>(lParam));
        break;
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<UINT>(wParam), lParam);
        break;
    case WM_QUERYDRAGICON:
        r = reinterpret_cast<LRESULT>(OnQueryDragIcon());
        break;
    case WM_COMMAND:
        // When OnCommand declines, the message counts as unhandled and DefWindowProc runs on it.
        if (!OnCommand(wParam, lParam))
            return FALSE;
        r = 0;
        break;
    default:
        return FALSE;
    }
    *result = r;
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A right-click on a top-level window itself stands for one on its caption, where the
    // system menu is (a borderless window's whole surface drags it, as a caption would).
    if (msg == WM_RBUTTONUP && !(m_style & WS_CHILD) && m_widget)
    {
        CPoint point(lParam);
        ClientToScreen(&point);
        // The system menu is shown before the widget's own handling is considered, so it appears
        // even when a base behaviour runs.
        ShowSystemMenu(QPoint(point.x, point.y));
    }
    // For the message being handled now, the widget's own behaviour runs once and replaces the
    // default cases below. A second Default call in the same handler falls through to the switch.
    if (m_message && m_message->msg == msg && m_message->base && !m_message->baseRan)
    {
        m_message->baseRan = true;
        (*m_message->base)();
        return 0;
    }
    switch (msg)
    {
    case WM_CLOSE:
        // Closing destroys the window; an OnClose that does not call Default keeps it.
        DestroyWindow();
        return 0;
    case WM_NCLBUTTONDOWN:
        if (wParam == HTCAPTION)
            StartCaptionDrag();
        return 0;
    case WM_MOUSEWHEEL:
        // A wheel message nobody handled goes on to the parent.
        if ((m_style & WS_CHILD) && m_parent)
            return m_parent->SendMessage(msg, wParam, lParam);
        return 0;
    case WM_SETTEXT:
        // A null text pointer sets an empty text.
        SetTextOfWindow(lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string());
        return TRUE;
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(GetTextOfWindow().size());
    case WM_GETTEXT:
        // wParam is the buffer's capacity; the result is the count U16CopyBounded reports.
        return static_cast<LRESULT>(vxsys::U16CopyBounded(
            reinterpret_cast<char16_t *>(lParam), static_cast<std::size_t>(wParam), GetTextOfWindow()));
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(m_smallIcon);
    case WM_SYSCOMMAND:
        // The low four bits are masked off, so 0xF061 is handled as SC_CLOSE.
        switch (wParam & 0xFFF0)
        {
        case SC_KEYMENU:
            // Only Alt+Space, the space key in lParam, opens the menu, at the window's top-left
            // corner.
            if (lParam == ' ' && m_widget)
            {
                CPoint origin(0, 0);
                ClientToScreen(&origin);
                ShowSystemMenu(QPoint(origin.x, origin.y));
            }
            return 0;
        case SC_CLOSE:
            // Sent as WM_CLOSE rather than destroying outright, so OnClose can refuse.
            SendMessage(WM_CLOSE);
            return 0;
        case SC_MINIMIZE:
            ShowWindow(SW_MINIMIZE);
            return 0;
        case SC_RESTORE:
            ShowWindow(SW_RESTORE);
            return 0;
        default:
            return 0;
        }
    case WM_SETFONT: {
        auto *font = reinterpret_cast<HFONT>(wParam);
        m_font = font;
        // A null font handle resets the widget to Qt's default font.
        SetWindowFont(font ? font->font : QFont(), lParam != 0);
        return 0;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    default:
        return 0;
    }
}

LRESULT CWnd::Default()
{
    // Called outside any message, it has nothing to default and gives 0.
    if (!m_message)
        return 0;
    return DefWindowProc(m_message->msg, m_message->wParam, m_message->lParam);
}

int CWnd::OnCreate(LPCREATESTRUCT)
{
    // Every handler's default body calls Default. An override that skips it suppresses both the
    // widget's behaviour and DefWindowProc for that message.
    return static_cast<int>(Default());
}
void CWnd::OnDestroy()
{
    Default();
}
void CWnd::OnPaint()
{
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC *)
{
    return static_cast<BOOL>(Default());
}
void CWnd::OnLButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint)
{
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint)
{
    return static_cast<BOOL>(Default());
}
void CWnd::OnMouseHover(UINT, CPoint)
{
    Default();
}
void CWnd::OnMouseLeave()
{
    Default();
}
void CWnd::OnNcLButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnSetFocus(CWnd *)
{
    Default();
}
void CWnd::OnKillFocus(CWnd *)
{
    Default();
}
void CWnd::OnEnable(BOOL)
{
    Default();
}
void CWnd::OnTimer(UINT_PTR)
{
    Default();
}
void CWnd::OnSize(UINT, int, int)
{
    Default();
}
void CWnd::OnClose()
{
    Default();
}
void CWnd::OnActivate(UINT, CWnd *, BOOL)
{
    Default();
}
HBRUSH CWnd::OnCtlColor(CDC *, CWnd *, UINT)
{
    return reinterpret_cast<HBRUSH>(Default());
}
BOOL CWnd::OnDeviceChange(UINT, DWORD_PTR)
{
    return static_cast<BOOL>(Default());
}
BOOL CWnd::OnCopyData(CWnd *, COPYDATASTRUCT *)
{
    return static_cast<BOOL>(Default());
}
void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}
HICON CWnd::OnQueryDragIcon()
{
    return reinterpret_cast<HICON>(Default());
}
BOOL CWnd::OnCommand(WPARAM, LPARAM)
{
    // Declines without calling Default; OnWndMsg then sends the command on to DefWindowProc.
    return FALSE;
}
// The last step of DestroyWindow; an override may delete the object.
void CWnd::PostNcDestroy() {}

BOOL CWnd::PreTranslateDialogKey(int)
{
    return FALSE;
}

void CWnd::SetTextOfWindow(const std::u16string &text)
{
    m_windowText = text;
    // Only a top-level widget shows the text as its title and makes it findable; a child only
    // stores it.
    if (m_widget && m_widget->isWindow())
    {
        m_widget->setWindowTitle(QString::fromStdU16String(text));
        vxwin::NoteTopLevelTitle(m_hWnd, text);
    }
}

std::u16string CWnd::GetTextOfWindow() const
{
    return m_windowText.str();
}

// ---- Tree ------------------------------------------------------------------------------

CWnd *CWnd::GetTopLevelParent() const
{
    const CWnd *w = this;
    // Climbs while the window is a child with a parent, so a top-level owned window is its own
    // top-level parent.
    while ((w->m_style & WS_CHILD) && w->m_parent)
        w = w->m_parent;
    return const_cast<CWnd *>(w);
}

CWnd *CWnd::GetDlgItem(int id) const
{
    // Searches direct children only and returns the first with that id.
    for (CWnd *child : m_children)
        if (static_cast<int>(child->m_id) == id)
            return child;
    return nullptr;
}

int CWnd::SetDlgCtrlID(int id)
{
    const int old = static_cast<int>(m_id);
    m_id = static_cast<UINT>(id);
    return old;
}

// ---- Geometry --------------------------------------------------------------------------

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    if (!m_widget)
        return;
    if (m_widget->isWindow())
    {
        const QPoint oldPos = m_widget->pos();
        const QSize oldSize = m_widget->size();
        m_widget->move(x, y);
        // Top-level windows are at least 1 by 1; NoteGeometryChange gets the geometry from before
        // the move.
        m_widget->resize(std::max(1, width), std::max(1, height));
        NoteGeometryChange(oldPos, oldSize.width(), oldSize.height());
    }
    else
    {
        m_widget->setGeometry(x, y, std::max(0, width), std::max(0, height));
    }
    if (repaint)
        m_widget->update();
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint)
{
    if (rect)
        MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd *insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    if (!m_widget)
        return FALSE;
    const QPoint oldPos = m_widget->pos();
    const QSize oldSize = m_widget->size();
    if (!(flags & SWP_NOMOVE))
        m_widget->move(x, y);
    if (!(flags & SWP_NOSIZE))
        m_widget->resize(std::max(m_widget->isWindow() ? 1 : 0, cx),
                         std::max(m_widget->isWindow() ? 1 : 0, cy));
    NoteGeometryChange(oldPos, oldSize.width(), oldSize.height());
    if (!(flags & SWP_NOZORDER) && insertAfter)
    {
        // The three topmost sentinels all just raise the window, and wndBottom lowers it. Stacking
        // under another window only works when both share a parent widget.
        if (insertAfter == &wndTop || insertAfter == &wndTopMost || insertAfter == &wndNoTopMost)
            BringWindowToTop();
        else if (insertAfter == &wndBottom)
            m_widget->lower();
        else if (insertAfter->m_widget && insertAfter->m_widget->parentWidget() == m_widget->parentWidget())
            m_widget->stackUnder(insertAfter->m_widget);
    }
    // With both show and hide flags the window ends up hidden, since hiding comes last.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(SW_HIDE);
    if (!(flags & SWP_NOREDRAW))
        m_widget->update();
    return TRUE;
}

void CWnd::GetClientRect(LPRECT rect) const
{
    if (!rect)
        return;
    if (!m_widget)
    {
        SetRectEmpty(rect);
        return;
    }
    *rect = RECT{0, 0, m_widget->width(), m_widget->height()};
}

void CWnd::GetWindowRect(LPRECT rect) const
{
    if (!rect)
        return;
    if (!m_widget)
    {
        SetRectEmpty(rect);
        return;
    }
    if (m_widget->isWindow())
    {
        // A top-level window reports its frame in screen coordinates; a child reports its widget
        // rectangle mapped to the screen.
        const QRect frame = m_widget->frameGeometry();
        *rect = RECT{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
        return;
    }
    const QPoint origin = m_widget->mapToGlobal(QPoint(0, 0));
    *rect = RECT{origin.x(), origin.y(), origin.x() + m_widget->width(), origin.y() + m_widget->height()};
}

void CWnd::ClientToScreen(LPPOINT point) const
{
    if (!point || !m_widget)
        return;
    const QPoint g = m_widget->mapToGlobal(QPoint(point->x, point->y));
    *point = POINT{g.x(), g.y()};
}

void CWnd::ClientToScreen(LPRECT rect) const
{
    MoveByCorner(rect, [this](LPPOINT corner) { ClientToScreen(corner); });
}

void CWnd::ScreenToClient(LPPOINT point) const
{
    if (!point || !m_widget)
        return;
    const QPoint c = m_widget->mapFromGlobal(QPoint(point->x, point->y));
    *point = POINT{c.x(), c.y()};
}

void CWnd::ScreenToClient(LPRECT rect) const
{
    MoveByCorner(rect, [this](LPPOINT corner) { ScreenToClient(corner); });
}

void CWnd::MapWindowPoints(CWnd *to, LPPOINT points, UINT count) const
{
    if (!points)
        return;
    for (UINT i = 0; i < count; ++i)
    {
        // Each point goes through screen coordinates; a null target leaves the points in screen
        // coordinates.
        ClientToScreen(&points[i]);
        if (to)
            to->ScreenToClient(&points[i]);
    }
}

void CWnd::MapWindowPoints(CWnd *to, LPRECT rect) const
{
    MoveByCorner(rect, [this, to](LPPOINT corner) { MapWindowPoints(to, corner, 1); });
}

// ---- State -----------------------------------------------------------------------------

BOOL CWnd::ShowWindow(int command)
{
    if (!m_widget)
        return FALSE;
    // Reports whether the widget was not explicitly hidden, which may be true while a hidden
    // parent keeps it unseen.
    const BOOL wasVisible = !m_widget->isHidden();
    ++m_showCount;
    m_lastShowCommand = command;
    if (command != SW_HIDE)
        PlaceAtFirstShow();
    switch (command)
    {
    case SW_HIDE:
        m_widget->hide();
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        // A child cannot be minimised or maximised, so it is only shown.
        if (m_widget->isWindow())
            m_widget->showMinimized();
        else
            m_widget->show();
        break;
    case SW_SHOWMAXIMIZED:
        if (m_widget->isWindow())
            m_widget->showMaximized();
        else
            m_widget->show();
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        if (m_widget->isWindow())
            m_widget->showNormal();
        else
            m_widget->show();
        break;
    default:
        // Any other command, such as SW_SHOW, SW_SHOWNA or SW_SHOWNOACTIVATE, is a plain show.
        m_widget->show();
        break;
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    return m_widget && m_widget->isVisible();
}

BOOL CWnd::IsIconic() const
{
    return m_widget && m_widget->isWindow() && m_widget->isMinimized();
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    if (!m_widget)
        return FALSE;
    const bool was = IsWindowEnabled();
    m_widget->setEnabled(enable != FALSE);
    // WM_ENABLE is sent only on a change. The result is TRUE when the window was disabled before.
    if (was != (enable != FALSE))
        SendMessage(WM_ENABLE, enable ? 1 : 0, 0);
    return was ? FALSE : TRUE;
}

BOOL CWnd::IsWindowEnabled() const
{
    // The window's own state: a child of a disabled window still counts as enabled.
    return m_widget && !m_widget->testAttribute(Qt::WA_ForceDisabled);
}

CWnd *CWnd::SetFocus()
{
    CWnd *old = GetFocus();
    if (m_widget)
        m_widget->setFocus(Qt::OtherFocusReason);
    return old;
}

CWnd *CWnd::GetFocus()
{
    // Null when focus is on no window of this layer, or on none at all.
    return vxwin::WndFromWidget(QApplication::focusWidget());
}

void CWnd::NoteEraseRequest(BOOL erase)
{
    // An erase request sticks against later requests without erase: Invalidate(TRUE) followed by
    // Invalidate(FALSE) still erases.
    if (erase)
    {
        m_eraseRequested = true;
        m_skipErase = false;
    }
    else if (!m_eraseRequested)
    {
        m_skipErase = true;
    }
}

void CWnd::Invalidate(BOOL erase)
{
    if (!m_widget)
        return;
    NoteEraseRequest(erase);
    m_widget->update();
    vxwin::NoteOwnRepaint(m_widget, m_widget->rect());
}

void CWnd::InvalidateRect(LPCRECT rect, BOOL erase)
{
    if (!m_widget)
        return;
    if (!rect)
    {
        Invalidate(erase);
        return;
    }
    NoteEraseRequest(erase);
    // Win32 corners become a Qt origin and size: (10, 20, 50, 60) is QRect(10, 20, 40, 40).
    const QRect area(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    m_widget->update(area);
    vxwin::NoteOwnRepaint(m_widget, area);
}

void CWnd::UpdateWindow()
{
    // Painted at once, but never from inside a paint and never while hidden.
    if (m_widget && !vxwin::InPaint() && m_widget->isVisible())
        m_widget->repaint();
}

namespace
{
// Whether raising a child changes what is seen: when a visible sibling above it overlaps it, or a
// hidden one lies above it that may be shown later. Several buttons of a page each raise
// themselves from their paint; if each of them had to be the topmost child, they would take turns
// for ever, repainting the window without end. Siblings that do overlap are kept from that by
// judging a raise asked for during a paint when it is asked for (the one on top asks for nothing),
// and by dropping those asked for in the paints that Qt adds for the raise (see NoteOwnRepaint).
bool NeedsRaise(QWidget *widget)
{
    if (widget->isWindow())
        return true;
    QWidget *parent = widget->parentWidget();
    if (!parent)
        return true;
    const QObjectList &siblings = parent->children();
    const QRect area = widget->geometry();
    // Walks from the topmost sibling down to this widget, so only siblings stacked above it are
    // checked.
    for (auto it = siblings.rbegin(); it != siblings.rend() && *it != widget; ++it)
    {
        const auto *sibling = qobject_cast<const QWidget *>(*it);
        // Top-level widgets parented here do not count as siblings.
        if (sibling && !sibling->isWindow() && (sibling->isHidden() || sibling->geometry().intersects(area)))
            return true;
    }
    return false;
}

// Raises a window, and a child when that matters (Qt does not repaint a raised child by itself).
void RaiseWidget(QWidget *widget)
{
    if (widget->isWindow())
    {
        // A top-level window is always raised, and activated only when visible.
        widget->raise();
        if (widget->isVisible())
            widget->activateWindow();
        return;
    }
    if (!NeedsRaise(widget))
        return;
    widget->raise();
    widget->update();
    vxwin::NoteOwnRepaint(widget, widget->rect());
}
} // namespace

void CWnd::BringWindowToTop()
{
    if (!m_widget)
        return;
    if (vxwin::InPaint())
    {
        // A paint that only repeats what another window's raise or invalidation touched would not
        // have reached the program, and neither would a raise asked for in it.
        if (vxwin::PaintOnlyRepeatsOthers() || !NeedsRaise(m_widget))
            return;
        // Raising a window repaints it over its siblings; not in the middle of a paint.
        QPointer<QWidget> widget(m_widget);
        // Deferred to the next event-loop turn; the QPointer drops the raise if the widget was
        // deleted meanwhile.
        QTimer::singleShot(0, m_widget, [widget] {
            if (widget)
                RaiseWidget(widget);
        });
        return;
    }
    RaiseWidget(m_widget);
}

BOOL CWnd::SetForegroundWindow()
{
    if (!m_widget)
        return FALSE;
    // Acts on the whole top-level window, restoring it first if it was minimised.
    QWidget *window = m_widget->window();
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    return TRUE;
}

// ---- Text ------------------------------------------------------------------------------

void CWnd::SetWindowText(LPCWSTR text)
{
    // Routed as WM_SETTEXT, so an override of that message sees every change; null text becomes
    // empty.
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u""));
}

int CWnd::GetWindowText(LPWSTR buffer, int maxCount) const
{
    // A null buffer or a count below 1 copies nothing and gives 0.
    if (!buffer || maxCount <= 0)
        return 0;
    return static_cast<int>(
        vxsys::U16CopyBounded(buffer, static_cast<std::size_t>(maxCount), GetTextOfWindow()));
}

void CWnd::GetWindowText(CString &text) const
{
    text = GetTextOfWindow();
}

int CWnd::GetWindowTextLength() const
{
    return static_cast<int>(GetTextOfWindow().size());
}

void CWnd::SetDlgItemText(int id, LPCWSTR text)
{
    if (CWnd *item = GetDlgItem(id))
        item->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, CString &text) const
{
    CWnd *item = GetDlgItem(id);
    if (!item)
    {
        // A missing item gives empty text and 0.
        text.Empty();
        return 0;
    }
    item->GetWindowText(text);
    return text.GetLength();
}

CMenu *CWnd::GetSystemMenu(BOOL revert) const
{
    if (revert)
    {
        // Reverting discards the menu and every appended item, returning null.
        m_systemMenu.reset();
        return nullptr;
    }
    // Child windows have no system menu. A top-level window makes its menu on first request and
    // keeps it until reverted.
    if (!m_hWnd || (m_style & WS_CHILD))
        return nullptr;
    if (!m_systemMenu)
        m_systemMenu = std::make_unique<CMenu>();
    return m_systemMenu.get();
}

void CWnd::ShowSystemMenu(const QPoint &global)
{
    if (!m_widget || !m_systemMenu)
        return;
    const auto &items = m_systemMenu->Items();
    // A menu of separators alone counts as empty and is not shown.
    if (std::none_of(items.begin(), items.end(),
                     [](const CMenu::Item &item) { return item.flags == MF_STRING; }))
        return;
    // A child of the window, so it goes with it; the choice is posted, so the window may be
    // gone by the time it would arrive.
    auto *menu = new QMenu(m_widget);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const HWND window = m_hWnd;
    // Packed as signed 16-bit halves: x = -10 becomes 0xFFF6 and reads back as -10.
    const LPARAM where = MAKELPARAM(static_cast<WORD>(global.x()), static_cast<WORD>(global.y()));
    for (const CMenu::Item &item : items)
    {
        if (item.flags == MF_SEPARATOR)
        {
            menu->addSeparator();
            continue;
        }
        const UINT_PTR id = item.id;
        QObject::connect(menu->addAction(QString::fromStdU16String(item.text)), &QAction::triggered, menu,
                         [window, id, where] { ::PostMessage(window, WM_SYSCOMMAND, id, where); });
    }
    menu->popup(global);
}

void CWnd::SetWindowFont(const QFont &font, BOOL redraw)
{
    if (!m_widget)
        return;
    m_widget->setFont(font);
    if (redraw)
        m_widget->update();
}

// ---- Timers, capture, hover ------------------------------------------------------------

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void (*)(HWND, UINT, UINT_PTR, DWORD))
{
    if (!m_widget)
        return 0;
    // Setting an id already in use replaces that timer.
    KillTimer(id);
    // Delays above the largest int are clamped; Qt's timer id 0 means it failed, and then 0 is
    // returned.
    const int qtId = m_widget->startTimer(static_cast<int>(std::min<UINT>(elapse, 0x7FFFFFFF)));
    if (qtId == 0)
        return 0;
    m_timers[id] = qtId;
    // An id of 0 is stored under 0 but reported as 1, so success is nonzero.
    return id ? id : 1;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    const auto it = m_timers.find(id);
    // An id with no timer gives FALSE.
    if (it == m_timers.end())
        return FALSE;
    if (m_widget)
        m_widget->killTimer(it->second);
    m_timers.erase(it);
    return TRUE;
}

CWnd *CWnd::SetCapture()
{
    CWnd *old = FromHandle(vxwin::CaptureHandle());
    if (!m_widget)
        return old;
    // Qt grabs the mouse only for a visible widget, but the handle is recorded either way; the
    // previous capture window is returned.
    if (m_widget->isVisible())
        m_widget->grabMouse();
    vxwin::SetCaptureHandle(m_hWnd);
    return old;
}

CWnd *CWnd::GetCapture()
{
    return FromHandle(vxwin::CaptureHandle());
}

void CWnd::ArmHoverTimer()
{
    // Only bridge widgets can arm hover; any other widget ignores the request.
    if (auto *bridge = dynamic_cast<vxwin::BridgeBase *>(m_widget))
        bridge->ArmHover(m_hoverTime);
}

void CWnd::StartCaptionDrag()
{
    // The caption press is posted, so it may be handled after the release (a tap sends both at
    // once); a move started then would carry the window along until the next click.
    if (!m_widget || !vxwin::LeftButtonHeld())
        return;
    QWidget *window = m_widget->window();
    // The platform's own move is tried first; the filter drag runs only when it is refused.
    if (QWindow *handle = window->windowHandle())
        if (handle->startSystemMove())
            return;
    // A drag still running is ended before a new one takes over the event filter.
    if (g_drag)
        g_drag->Finish();
    auto *drag = new CaptionDrag(window, vxwin::LastPressPosition());
    g_drag = drag;
    qApp->installEventFilter(drag);
}

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type)
{
    // The message box is owned by this window's handle, null once destroyed.
    return ::MessageBox(m_hWnd, text, caption, type);
}
