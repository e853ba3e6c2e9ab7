#include "platform/win/InstanceChannel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sys/LocalSocket.h"
#include "platform/win/InstanceRequest.h"
#include "platform/win/Wnd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
// What the listening instance serves with; made once per ListenForActivation and never changed,
// so the serving thread and the UI thread may both hold it.
struct Handlers
{
    std::function<int()> activate;
    std::function<HWND()> window;
    std::function<bool()> found;
};

// Whether the channel still stands: once it is stopped, nothing the UI thread finishes is handed back.
struct Liveness
{
    std::mutex mutex;
    bool open = true;
};

std::atomic<int> g_timeoutMs{vxwin::kInstanceRequestTimeoutMs};

long long Serve(const Handlers &handlers, const vxwin::InstanceRequest &request)
{
    switch (request.kind)
    {
    case vxwin::InstanceRequestKind::Activate:
        return handlers.activate && handlers.activate() == 1 ? 1 : 0;
    case vxwin::InstanceRequestKind::Post: {
        const HWND window = handlers.window ? handlers.window() : nullptr;
        return window && ::PostMessage(window, request.message, 0, 0) ? 1 : 0;
    }
    case vxwin::InstanceRequestKind::CopyData: {
        const HWND window = handlers.window ? handlers.window() : nullptr;
        if (!window)
            return 0;
        // The record and its bytes live on this stack for the whole (synchronous) call.
        std::vector<std::uint8_t> bytes = request.bytes;
        COPYDATASTRUCT data{request.dataType, static_cast<DWORD>(bytes.size()),
                            bytes.empty() ? nullptr : bytes.data()};
        return ::SendMessage(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
    }
    return 0;
}

// The server and its connections, on a thread of their own: the UI thread may be busy for seconds
// (a start that waits for the device, a long step), and a second start must still find the window
// then, as it would by the window's title. Whatever needs the window runs on the UI thread, and its
// answer is written when it is done.
class Server : public QObject
{
  public:
    Server(std::shared_ptr<const Handlers> handlers, std::shared_ptr<Liveness> liveness)
        : m_handlers(std::move(handlers)), m_liveness(std::move(liveness))
    {
    }

    bool Listen(int fd)
    {
        m_server = new QLocalServer(this);
        if (!m_server->listen(fd))
            return false;
        QObject::connect(m_server, &QLocalServer::newConnection, this, [this] { Accept(); });
        return true;
    }

    // Writes the answer to the request numbered `id`, if its client is still there.
    void Answer(quint64 id, long long result)
    {
        const auto it = m_waiting.find(id);
        if (it == m_waiting.end())
            return;
        const QPointer<QLocalSocket> socket = it->second;
        m_waiting.erase(it);
        if (socket)
            Finish(socket, result);
    }

  private:
    void Accept()
    {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
        {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (m_connections >= vxwin::kMaxInstanceConnections)
            {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            ++m_connections;
            QObject::connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
            auto *buffer = new QByteArray;
            auto *timer = new QTimer(socket);
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            timer->start(g_timeoutMs.load());
            const auto read = [this, socket, buffer, timer] { Read(socket, *buffer, *timer); };
            QObject::connect(socket, &QLocalSocket::readyRead, socket, read);
            QMetaObject::invokeMethod(socket, read, Qt::QueuedConnection);
        }
    }

    void Read(QLocalSocket *socket, QByteArray &buffer, QTimer &timer)
    {
        if (!timer.isActive())
            return; // answered already, or being answered
        const qint64 room = static_cast<qint64>(vxwin::kMaxInstanceRequestBytes) - buffer.size();
        if (room > 0)
            buffer += socket->read(room);
        vxwin::InstanceRequest request;
        const auto status =
            vxwin::ParseInstanceRequest(reinterpret_cast<const std::uint8_t *>(buffer.constData()),
                                        static_cast<std::size_t>(buffer.size()), request);
        if (status == vxwin::ParseStatus::NeedMore)
            return;
        timer.stop();
        buffer.clear();
        if (status != vxwin::ParseStatus::Complete)
        {
            Finish(socket, 0);
            return;
        }
        if (request.kind == vxwin::InstanceRequestKind::Activate && m_handlers->found)
        {
            // Found by title here, brought to the front when the UI thread comes to it.
            const bool found = m_handlers->found();
            if (found)
                ToUiThread([handlers = m_handlers] {
                    if (handlers->activate)
                        handlers->activate();
                });
            Finish(socket, found ? 1 : 0);
            return;
        }
        const quint64 id = ++m_lastId;
        m_waiting.emplace(id, QPointer<QLocalSocket>(socket));
        ToUiThread(
            [handlers = m_handlers, liveness = m_liveness, server = this, id, request = std::move(request)] {
                const long long result = Serve(*handlers, request);
                // The handler may have stopped the channel (in a nested loop): then the server is gone.
                std::lock_guard lock(liveness->mutex);
                if (liveness->open)
                    QMetaObject::invokeMethod(
                        server, [server, id, result] { server->Answer(id, result); }, Qt::QueuedConnection);
            });
    }

    void ToUiThread(std::function<void()> work)
    {
        const std::shared_ptr<Liveness> liveness = m_liveness;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [liveness, work = std::move(work)] {
                {
                    std::lock_guard lock(liveness->mutex);
                    if (!liveness->open)
                        return;
                }
                work();
            },
            Qt::QueuedConnection);
    }

    static void Finish(QLocalSocket *socket, long long result)
    {
        socket->write(vxwin::EncodeInstanceAnswer(result).c_str());
        socket->flush();
        socket->disconnectFromServer();
    }

    std::shared_ptr<const Handlers> m_handlers;
    std::shared_ptr<Liveness> m_liveness;
    QLocalServer *m_server = nullptr;
    int m_connections = 0;
    quint64 m_lastId = 0;
    std::map<quint64, QPointer<QLocalSocket>> m_waiting;
};

struct Channel
{
    QThread thread;
    Server *server = nullptr; // lives on `thread`, deleted there
    std::shared_ptr<Liveness> liveness;
    int folderFd = -1;

    ~Channel()
    {
        {
            std::lock_guard lock(liveness->mutex);
            liveness->open = false;
        }
        if (server)
            QMetaObject::invokeMethod(
                server,
                [server = server] {
                    delete server;
                    QThread::currentThread()->quit();
                },
                Qt::QueuedConnection);
        else
            thread.quit();
        thread.wait();
        if (folderFd >= 0)
            ::close(folderFd);
    }
};

std::unique_ptr<Channel> g_channel;

// One request, one answer line; false when nobody answers in time or the answer is not one.
bool Exchange(const std::string &path, const std::string &request, long long &result, int timeoutMs)
{
    // Connected by path of any length (a long home folder gives one no socket address holds).
    const int fd = vxsys::ConnectLocalSocket(path);
    if (fd < 0)
        return false;
    QLocalSocket socket;
    if (!socket.setSocketDescriptor(fd, QLocalSocket::ConnectedState))
    {
        ::close(fd);
        return false;
    }
    socket.write(request.data(), static_cast<qint64>(request.size()));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    std::string answer;
    while (answer.find('\n') == std::string::npos && answer.size() < 64)
    {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
            break;
        answer += socket.readAll().toStdString();
    }
    return vxwin::ParseInstanceAnswer(answer, result);
}
} // namespace

namespace vxwin
{
bool ListenForActivation(const std::string &path, std::function<int()> activate, std::function<HWND()> window,
                         std::function<bool()> found)
{
    StopListening();
    // Made at a path of any length (see LocalSocket.h); where it cannot be made at all, a second
    // start cannot reach this instance, which is said rather than left to a puzzling prompt.
    auto channel = std::make_unique<Channel>();
    channel->liveness = std::make_shared<Liveness>();
    const int fd = vxsys::ListenLocalSocket(path, channel->folderFd);
    bool listening = false;
    int error = errno;
    if (fd >= 0 && QCoreApplication::instance())
    {
        auto handlers =
            std::make_shared<Handlers>(Handlers{std::move(activate), std::move(window), std::move(found)});
        channel->server = new Server(std::move(handlers), channel->liveness);
        channel->server->moveToThread(&channel->thread);
        channel->thread.start();
        QMetaObject::invokeMethod(
            channel->server, [&] { listening = channel->server->Listen(fd); }, Qt::BlockingQueuedConnection);
        error = EINVAL;
    }
    if (!listening)
    {
        if (fd >= 0)
            ::close(fd);
        std::fprintf(stderr,
                     "vormatik: cannot listen at %s (%s): a second start will not find this instance\n",
                     path.c_str(), std::strerror(error));
        return false;
    }
    g_channel = std::move(channel);
    // Stopped before Qt goes, at the latest, so the thread never outlives the application.
    static QCoreApplication *watched = nullptr;
    if (watched != QCoreApplication::instance())
    {
        watched = QCoreApplication::instance();
        QObject::connect(watched, &QObject::destroyed, [] {
            watched = nullptr;
            StopListening();
        });
    }
    return true;
}

void StopListening()
{
    // Taken out first: a handler running in a nested loop may call this again.
    std::unique_ptr<Channel> channel = std::move(g_channel);
    channel.reset();
}

void SetInstanceRequestTimeout(int timeoutMs)
{
    g_timeoutMs = timeoutMs > 0 ? timeoutMs : kInstanceRequestTimeoutMs;
}

int RequestActivation(const std::string &path, int timeoutMs)
{
    long long result = 0;
    return Exchange(path, EncodeActivateRequest(), result, timeoutMs) && result == 1 ? 1 : 0;
}

bool RequestCopyData(const std::string &path, std::uint32_t dataType, const void *bytes, std::uint32_t length,
                     long long &result, int timeoutMs)
{
    if (length > kMaxCopyDataBytes || (length != 0 && !bytes))
        return false;
    return Exchange(path, EncodeCopyDataRequest(dataType, bytes, length), result, timeoutMs);
}

int RequestPostMessage(const std::string &path, std::uint32_t message, int timeoutMs)
{
    if (!IsPostableFromOutside(message))
        return 0;
    long long result = 0;
    return Exchange(path, EncodePostRequest(message), result, timeoutMs) && result == 1 ? 1 : 0;
}

BOOL BringLastActivePopupToFront(HWND hwnd)
{
    // Message boxes are plain Qt windows without a handle, so the modal window is raised as such,
    // over its owner brought up first: a prompt alone in front would leave the program buried.
    if (QWidget *modal = QApplication::activeModalWidget())
    {
        if (CWnd *wnd = CWnd::FromHandle(hwnd);
            wnd && wnd->GetWidget() && wnd->GetWidget()->window() != modal)
            wnd->GetWidget()->window()->raise();
        modal->raise();
        modal->activateWindow();
        return TRUE;
    }
    return ::SetForegroundWindow(hwnd);
}
} // namespace vxwin
