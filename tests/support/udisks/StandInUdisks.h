#pragma once
// A private D-Bus daemon and a stand-in UDisks2 on it, for the tests of the volume mount request: nothing
// is asked of the machine's system bus or its UDisks2.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QVariantMap>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/TestEnvironment.h"

namespace vxtest
{
// A D-Bus daemon of the test's own, on a socket in a temporary folder: nothing is asked of the
// machine's system bus.
class PrivateBus
{
  public:
    PrivateBus()
    {
        const std::string dir = vxtest::MakeTempDir("bus");
        const std::string config = dir + "/bus.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << dir << "/socket</listen><auth>EXTERNAL</auth>"
            << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        int out[2];
        if (::pipe(out) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::dup2(out[1], 3);
            ::close(out[0]);
            if (out[1] != 3)
                ::close(out[1]);
            ::execlp("dbus-daemon", "dbus-daemon", ("--config-file=" + config).c_str(), "--nofork",
                     "--print-address=3", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // The daemon writes its address once it listens.
        char buffer[512];
        std::string line;
        ssize_t got;
        while ((got = ::read(out[0], buffer, sizeof buffer)) > 0)
        {
            line.append(buffer, static_cast<std::size_t>(got));
            if (line.find('\n') != std::string::npos)
                break;
        }
        ::close(out[0]);
        m_address = line.substr(0, line.find('\n'));
    }
    ~PrivateBus()
    {
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    const std::string &Address() const { return m_address; }

  private:
    pid_t m_pid = -1;
    std::string m_address;
};

// UDisks2 as the program meets it, standing in on a private bus: the manager resolves device nodes to
// block objects, and a block object's file system mounts as the test says. Every call is recorded.
class StandInUdisks : public QDBusVirtualObject
{
  public:
    enum class Mount
    {
        Mounts,       // replies with the mount point and calls onMount
        Refuses,      // org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain
        AlreadyThere, // org.freedesktop.UDisks2.Error.AlreadyMounted
        Silent,       // never replies
    };
    struct Call
    {
        std::string path;
        std::string member;
        QVariantMap map; // the devspec of ResolveDevice, the options of Mount
    };

    // node -> what its file system does
    std::map<std::string, Mount> blocks;
    std::function<void(const std::string &node)> onMount;

    std::vector<Call> Calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const std::string path = message.path().toStdString();
        const std::string member = message.member().toStdString();
        QVariantMap map;
        if (!message.arguments().isEmpty())
            map = qdbus_cast<QVariantMap>(message.arguments().at(0));
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back({path, member, map});
        }
        if (path == "/org/freedesktop/UDisks2/Manager" && member == "ResolveDevice")
        {
            QList<QDBusObjectPath> found;
            const std::string node = map.value(QStringLiteral("path")).toString().toStdString();
            if (blocks.count(node))
                found.push_back(QDBusObjectPath(QString::fromStdString(ObjectOf(node))));
            connection.send(message.createReply(QVariant::fromValue(found)));
            return true;
        }
        for (const auto &[node, behaviour] : blocks)
        {
            if (path != ObjectOf(node) || member != "Mount" ||
                message.interface() != QLatin1String("org.freedesktop.UDisks2.Filesystem"))
                continue;
            switch (behaviour)
            {
            case Mount::Mounts:
                if (onMount)
                    onMount(node);
                connection.send(message.createReply(QStringLiteral("/media/user/MONITOR")));
                break;
            case Mount::Refuses:
                connection.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"),
                    QStringLiteral("Not authorized to perform operation")));
                break;
            case Mount::AlreadyThere:
                connection.send(
                    message.createErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.AlreadyMounted"),
                                             QStringLiteral("Device is already mounted")));
                break;
            case Mount::Silent:
                break;
            }
            return true;
        }
        return false;
    }

    static std::string ObjectOf(const std::string &node)
    {
        return "/org/freedesktop/UDisks2/block_devices/" + node.substr(node.rfind('/') + 1);
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// The stand-in, served on its own connection to the bus by the test's thread, while the code under
// test runs on another (OffThread), as it runs on the device watcher's thread in the program.
class ServedStandIn
{
  public:
    explicit ServedStandIn(const std::string &address)
    {
        m_name = QStringLiteral("standin-udisks ") + QString::fromStdString(address);
        QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(address), m_name);
        registered = connection.isConnected() &&
                     connection.registerVirtualObject(QStringLiteral("/org/freedesktop/UDisks2"), &udisks,
                                                      QDBusConnection::SubPath) &&
                     connection.registerService(QStringLiteral("org.freedesktop.UDisks2"));
    }
    ~ServedStandIn()
    {
        QDBusConnection connection(m_name);
        connection.unregisterObject(QStringLiteral("/org/freedesktop/UDisks2"),
                                    QDBusConnection::UnregisterTree);
        connection.unregisterService(QStringLiteral("org.freedesktop.UDisks2"));
        QDBusConnection::disconnectFromBus(m_name);
    }

    StandInUdisks udisks;
    bool registered = false;

  private:
    QString m_name;
};

} // namespace vxtest
