#include "platform/udisks/VolumeMount.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QVariantMap>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

namespace vxudisks
{
namespace
{
constexpr const char *kService = "org.freedesktop.UDisks2";
constexpr const char *kManagerPath = "/org/freedesktop/UDisks2/Manager";
constexpr const char *kManagerInterface = "org.freedesktop.UDisks2.Manager";
constexpr const char *kFilesystemInterface = "org.freedesktop.UDisks2.Filesystem";

std::mutex g_busMutex;
UdisksBus g_bus;

// The connection for the requests; a bus of a test's own gets a connection of its own name.
QDBusConnection Connection(const UdisksBus &bus)
{
    std::string chosen = bus.address;
    if (chosen.empty())
    {
        // Never honoured in a privileged process.
        const char *fromEnvironment = ::secure_getenv("VORMATIK_UDISKS_BUS");
        chosen = fromEnvironment ? fromEnvironment : "";
    }
    if (chosen.empty())
        return QDBusConnection::systemBus();
    const QString address = QString::fromStdString(chosen);
    return QDBusConnection::connectToBus(address, QStringLiteral("vormatik-udisks ") + address);
}

// What a device's volumes got from UDisks2 when it refused them or did not answer, by device as
// plugged in (UnmountedVolume::plug).
struct Remembered
{
    std::uint16_t vendorId = 0, productId = 0;
    std::string signature; // the unmounted volumes then, with their device numbers
    std::string address;   // the bus asked
    std::string owner;     // the unique name that owned UDisks2's name then ("" for none)
    VolumeMountOutcome outcome;
};
struct RefusalMemory
{
    std::mutex mutex;
    std::map<std::string, Remembered> byPlug;
};
RefusalMemory &Refusals()
{
    static RefusalMemory *const memory = new RefusalMemory;
    return *memory;
}

// The unique name that owns UDisks2's name on the bus now ("" for none or no bus): a restarted
// UDisks2 has another, and may answer otherwise. The bus daemon answers this itself, at once.
std::string ServiceOwner(const UdisksBus &bus)
{
    QDBusConnection connection = Connection(bus);
    if (!connection.isConnected())
        return {};
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << QString::fromLatin1(kService);
    const QDBusMessage reply = connection.call(ask, QDBus::Block, bus.timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().at(0).toString().toStdString();
}

std::string ErrorText(const QDBusMessage &reply)
{
    return (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString();
}

// The outcome of a call that came back as an error.
VolumeMountOutcome Failure(const std::string &device, const QDBusMessage &reply)
{
    VolumeMountOutcome outcome;
    outcome.device = device;
    outcome.reason = ErrorText(reply);
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
        outcome.status = VolumeMountOutcome::Status::ServiceAbsent;
    else if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
             name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
             name == QLatin1String("org.freedesktop.DBus.Error.TimedOut"))
        outcome.status = VolumeMountOutcome::Status::NoAnswer;
    else
        outcome.status = VolumeMountOutcome::Status::Refused;
    return outcome;
}
} // namespace

const char *StatusName(VolumeMountOutcome::Status status)
{
    switch (status)
    {
    case VolumeMountOutcome::Status::NothingToMount:
        return "nothing to mount";
    case VolumeMountOutcome::Status::Mounted:
        return "mounted";
    case VolumeMountOutcome::Status::ServiceAbsent:
        return "service absent";
    case VolumeMountOutcome::Status::Refused:
        return "refused";
    case VolumeMountOutcome::Status::NoAnswer:
        return "no answer";
    }
    return "?";
}

void SetUdisksBus(UdisksBus bus)
{
    std::lock_guard lock(g_busMutex);
    g_bus = std::move(bus);
}

UdisksBus GetUdisksBus()
{
    std::lock_guard lock(g_busMutex);
    return g_bus;
}

VolumeMountOutcome MountVolume(const std::string &deviceNode)
{
    const UdisksBus bus = GetUdisksBus();
    VolumeMountOutcome outcome;
    outcome.device = deviceNode;
    QDBusConnection connection = Connection(bus);
    if (!connection.isConnected())
    {
        outcome.status = VolumeMountOutcome::Status::ServiceAbsent;
        const QDBusError error = connection.lastError();
        outcome.reason = error.isValid()
                             ? (error.name() + QStringLiteral(": ") + error.message()).toStdString()
                             : std::string("no connection to the system bus");
        return outcome;
    }

    // The block object of the node.
    QDBusMessage resolve = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kManagerPath),
        QString::fromLatin1(kManagerInterface), QStringLiteral("ResolveDevice"));
    QVariantMap devspec;
    devspec.insert(QStringLiteral("path"), QString::fromStdString(deviceNode));
    resolve << devspec << QVariantMap();
    const QDBusMessage resolved = connection.call(resolve, QDBus::Block, bus.timeoutMs);
    if (resolved.type() != QDBusMessage::ReplyMessage)
        return Failure(deviceNode, resolved);
    QList<QDBusObjectPath> objects;
    if (resolved.arguments().size() == 1 && resolved.arguments().at(0).canConvert<QDBusArgument>())
        objects = qdbus_cast<QList<QDBusObjectPath>>(resolved.arguments().at(0));
    if (objects.isEmpty())
    {
        outcome.status = VolumeMountOutcome::Status::Refused;
        outcome.reason = "UDisks2 knows no block device " + deviceNode;
        return outcome;
    }

    // Mounted as a file manager mounts it, but without a password prompt: the request comes from a
    // device check, not from a click.
    QDBusMessage mount =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), objects.front().path(),
                                       QString::fromLatin1(kFilesystemInterface), QStringLiteral("Mount"));
    QVariantMap options;
    options.insert(QStringLiteral("auth.no_user_interaction"), true);
    mount << options;
    const QDBusMessage mounted = connection.call(mount, QDBus::Block, bus.timeoutMs);
    if (mounted.type() != QDBusMessage::ReplyMessage)
    {
        // Mounted in the meantime (an automounter came first): the volume is there all the same.
        if (mounted.errorName() == QLatin1String("org.freedesktop.UDisks2.Error.AlreadyMounted"))
        {
            outcome.status = VolumeMountOutcome::Status::Mounted;
            outcome.reason = ErrorText(mounted);
            return outcome;
        }
        return Failure(deviceNode, mounted);
    }
    outcome.status = VolumeMountOutcome::Status::Mounted;
    if (!mounted.arguments().isEmpty())
        outcome.mountPoint = mounted.arguments().at(0).toString().toStdString();
    return outcome;
}

VolumeMountOutcome MountUnmountedVolumes(std::uint16_t vendorId, std::uint16_t productId)
{
    const std::vector<UnmountedVolume> volumes = UnmountedVolumesOfDevices(vendorId, productId);
    const UdisksBus bus = GetUdisksBus();

    // The devices in the order of their first volume, each with the signature of its volumes.
    std::vector<std::string> plugs;
    std::map<std::string, std::string> signatures;
    for (const UnmountedVolume &volume : volumes)
    {
        if (!signatures.count(volume.plug))
            plugs.push_back(volume.plug);
        signatures[volume.plug] += volume.node + "=" + volume.devNumbers + ";";
    }

    RefusalMemory &memory = Refusals();
    std::lock_guard memoryLock(memory.mutex);
    // A device of the IDs no longer listed was unplugged, or has its volumes mounted now: whatever
    // it answered before is over.
    std::erase_if(memory.byPlug, [&](const auto &entry) {
        return entry.second.vendorId == vendorId && entry.second.productId == productId &&
               !signatures.count(entry.first);
    });

    std::optional<VolumeMountOutcome> mounted, failed;
    for (const std::string &plug : plugs)
    {
        const auto known = memory.byPlug.find(plug);
        if (known != memory.byPlug.end())
        {
            const Remembered &before = known->second;
            if (before.signature == signatures[plug] && before.address == bus.address &&
                before.owner == ServiceOwner(bus))
            {
                if (!failed)
                    failed = before.outcome;
                continue;
            }
            memory.byPlug.erase(known);
        }
        std::optional<VolumeMountOutcome> plugFailed;
        bool plugMounted = false, stop = false;
        for (const UnmountedVolume &volume : volumes)
        {
            if (volume.plug != plug)
                continue;
            const VolumeMountOutcome outcome = MountVolume(volume.node);
            if (outcome.status == VolumeMountOutcome::Status::Mounted)
            {
                plugMounted = true;
                if (!mounted)
                    mounted = outcome;
                continue;
            }
            if (!plugFailed)
                plugFailed = outcome;
            // Without a bus or a service every further request would end the same way.
            if (outcome.status == VolumeMountOutcome::Status::ServiceAbsent ||
                outcome.status == VolumeMountOutcome::Status::NoAnswer)
            {
                stop = true;
                break;
            }
        }
        if (plugFailed && !failed)
            failed = plugFailed;
        // A refusal or a silence is kept; an absent service costs nothing to ask again, and it may
        // be started at any time.
        if (!plugMounted && plugFailed &&
            (plugFailed->status == VolumeMountOutcome::Status::Refused ||
             plugFailed->status == VolumeMountOutcome::Status::NoAnswer))
            memory.byPlug[plug] = {vendorId,    productId,         signatures[plug],
                                   bus.address, ServiceOwner(bus), *plugFailed};
        if (stop)
            break;
    }
    if (mounted)
        return *mounted;
    return failed.value_or(VolumeMountOutcome{});
}

} // namespace vxudisks
