#include "platform/mtp/MtpDeviceManager.h"

#include "platform/mtp/MtpPause.h"
#include "platform/mtp/MtpSessionKeeper.h"
#include "platform/mtp/UsbMtpTransport.h"
#include "platform/sys/DeviceReport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace vxmtp
{
namespace
{
std::mutex g_sourceMutex;
DeviceSource g_source;

constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

// An interface another program holds (a desktop MTP service probing a new device) is often let go
// within a second; it is tried again a few times before the device counts as absent.
constexpr int kBusyTries = 5;
constexpr unsigned kBusyRetryMs = 250;

// A monitor that is there and cannot be had says why, or it looks like no monitor at all.
void ReportUnavailable(const UsbLocation &location, TransferStatus status, const std::string &why)
{
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", location.vendorId, location.productId);
    const bool busy = status == TransferStatus::Busy;
    vxsys::ReportDevice(
        vxsys::DeviceArea::Mtp, busy ? vxsys::DeviceCause::Busy : vxsys::DeviceCause::AccessDenied,
        busy ? EBUSY : EACCES, "USB device " + location.SysfsName() + " (" + ids + ")",
        why.empty() ? std::string("claim of the MTP interface") : "claim of the MTP interface: " + why);
}

bool Lists(const std::vector<std::uint16_t> &codes, std::uint16_t code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool ReadLocalFile(const std::string &path, std::vector<std::uint8_t> &bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteAll(int fd, const std::vector<std::uint8_t> &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes through a temporary file beside the target and renames it over the target, so that a
// reader never sees a partial copy and a failure leaves nothing behind.
bool WriteFileAtomically(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    std::string temp = path + ".part-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}
} // namespace

std::string UsbLocation::SysfsName() const
{
    if (portNumbers.empty())
        return "usb" + std::to_string(busNumber);
    std::string name = std::to_string(busNumber) + "-";
    for (std::size_t i = 0; i < portNumbers.size(); ++i)
    {
        if (i > 0)
            name += '.';
        name += std::to_string(portNumbers[i]);
    }
    return name;
}

bool operator<(const UsbLocation &a, const UsbLocation &b)
{
    if (a.busNumber != b.busNumber)
        return a.busNumber < b.busNumber;
    return a.portNumbers < b.portNumbers;
}

void SetDeviceSource(DeviceSource source)
{
    std::lock_guard lock(g_sourceMutex);
    g_source = std::move(source);
}

MtpDevice::MtpDevice(UsbLocation location, std::unique_ptr<PtpSession> session, DeviceInfo info)
    : m_location(std::move(location)), m_session(std::move(session)), m_info(std::move(info))
{
}

PtpResult MtpDevice::LastResult() const
{
    std::lock_guard lock(m_mutex);
    return m_last;
}

bool MtpDevice::Check(const PtpResult &r)
{
    m_last = r;
    return r.IsOk();
}

bool MtpDevice::Describe(std::uint32_t handle, MtpStorage &object, ObjectInfo *infoOut)
{
    ObjectInfo info;
    if (!Check(m_session->GetObjectInfo(handle, info)))
        return false;
    MtpStorage o;
    o.storageId = info.storageId;
    o.handle = handle;
    o.name = info.filename;
    o.size = info.objectCompressedSize;
    o.attributes = kAttrCanRead | (info.objectFormat == kFormatAssociation ? kAttrFolder : kAttrFile);
    if (info.protectionStatus == kProtectionNonTransferable)
        o.attributes |= kAttrNotTransferable;
    bool hidden = false;
    const PtpResult h = m_session->GetHidden(handle, hidden);
    // A device without the Hidden property shows everything.
    if (!h.Completed())
        return Check(h);
    if (h.IsOk() && hidden)
        o.attributes |= kAttrHidden;
    object = std::move(o);
    if (infoOut)
        *infoOut = std::move(info);
    return true;
}

bool MtpDevice::Storages(std::vector<MtpStorage> &roots)
{
    std::lock_guard lock(m_mutex);
    m_last = {};
    std::vector<std::uint32_t> ids;
    if (!Check(m_session->GetStorageIds(ids)))
        return false;
    std::vector<MtpStorage> out;
    for (std::uint32_t id : ids)
    {
        StorageInfo info;
        if (!Check(m_session->GetStorageInfo(id, info)))
            return false;
        MtpStorage s;
        s.storageId = id;
        s.name = info.storageDescription;
        s.attributes = kAttrFolder | kAttrCanRead;
        s.size = info.maxCapacity;
        out.push_back(std::move(s));
    }
    roots = std::move(out);
    return true;
}

bool MtpDevice::Children(const MtpStorage &parent, std::vector<MtpStorage> &children)
{
    std::lock_guard lock(m_mutex);
    m_last = {};
    if (!parent.IsFolder())
        return false;
    std::vector<std::uint32_t> handles;
    if (!Check(m_session->GetObjectHandles(parent.storageId, parent.IsRoot() ? kHandleRoot : parent.handle,
                                           handles)))
        return false;
    std::vector<MtpStorage> out;
    for (std::uint32_t h : handles)
    {
        MtpStorage child;
        if (!Describe(h, child))
            return false;
        out.push_back(std::move(child));
    }
    children = std::move(out);
    return true;
}

bool MtpDevice::Refresh(MtpStorage &object)
{
    std::lock_guard lock(m_mutex);
    m_last = {};
    if (object.IsRoot())
        return true;
    return Describe(object.handle, object);
}

bool MtpDevice::ReadToFile(const MtpStorage &file, const std::string &localPath)
{
    std::lock_guard lock(m_mutex);
    m_last = {};
    if (file.IsRoot())
        return false;
    MtpStorage current;
    ObjectInfo info;
    if (!Describe(file.handle, current, &info) || !current.IsFile())
        return false;
    std::vector<std::uint8_t> bytes;
    if (!Check(m_session->GetObject(file.handle, bytes)))
        return false;
    // A data phase shorter than the object is a failed read, not a shorter file.
    if (info.objectCompressedSize != kUnknownSize && bytes.size() != info.objectCompressedSize)
    {
        m_last.protocolError = true;
        return false;
    }
    return WriteFileAtomically(localPath, bytes);
}

namespace
{
bool SameIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char16_t x, char16_t y) { return upper(x) == upper(y); });
}

// The name up to its last dot, and what follows the dot (empty without one).
std::pair<std::u16string_view, std::u16string_view> SplitExtension(std::u16string_view name)
{
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// Names under which a leftover holding what must not be lost is set aside: "FR.K00" to "FR.K99".
constexpr int kSetAsideNames = 100;

std::u16string SetAsideName(std::u16string_view name, int n)
{
    std::u16string out(SplitExtension(name).first);
    out += u".K";
    out += static_cast<char16_t>(u'0' + n / 10);
    out += static_cast<char16_t>(u'0' + n % 10);
    return out;
}
} // namespace

std::u16string ReplacementName(std::u16string_view name)
{
    // The name's own stem with another extension: an 8.3 name whenever the name is one, so that a
    // storage without long names takes it as readily as the name itself.
    const auto [stem, extension] = SplitExtension(name);
    std::u16string out(stem);
    out += SameIgnoringCase(extension, u"NEW") ? u".NE~" : u".NEW";
    return out;
}

std::u16string LegacyReplacementName(std::u16string_view name)
{
    return std::u16string(name) + u".new";
}

bool MtpDevice::RenameSupported(bool &supported)
{
    if (m_renameKnown)
    {
        supported = m_canRename;
        return true;
    }
    supported = false;
    if (Lists(m_info.operationsSupported, kOpSetObjectPropValue) &&
        Lists(m_info.operationsSupported, kOpGetObjectPropDesc))
    {
        const PtpResult r = m_session->PropertySettable(kPropObjectFileName, kFormatUndefined, supported);
        // A device that cannot be asked is not guessed about.
        if (!r.Completed())
            return Check(r);
        supported = r.IsOk() && supported;
    }
    m_renameKnown = true;
    m_canRename = supported;
    return true;
}

bool MtpDevice::FinishReplacement(const MtpStorage &folder, std::u16string_view name,
                                  std::vector<MtpStorage> *children)
{
    std::lock_guard lock(m_mutex);
    m_last = {};
    std::vector<MtpStorage> list;
    if (!Children(folder, list))
        return false;
    const auto named =
        std::find_if(list.begin(), list.end(), [&](const MtpStorage &c) { return c.name == name; });
    if (named == list.end())
    {
        // The old file went only after the new one was complete on the device: it is the file now.
        // One under the name this version gives a replacement is the latest; one under the name an
        // earlier version gave it can only be older.
        auto moved = list.end();
        for (const std::u16string &temp : {ReplacementName(name), LegacyReplacementName(name)})
        {
            moved = std::find_if(list.begin(), list.end(),
                                 [&](const MtpStorage &c) { return c.name == temp && c.IsFile(); });
            if (moved != list.end())
                break;
        }
        if (moved != list.end())
        {
            if (!Check(m_session->SetFileName(moved->handle, name)))
                return false;
            moved->name = std::u16string(name);
        }
    }
    if (children)
        *children = std::move(list);
    return true;
}

PtpResult MtpDevice::SetAside(const std::vector<MtpStorage> &children, const MtpStorage &leftover,
                              std::u16string_view name, std::u16string &aside)
{
    PtpResult refused;
    refused.code = kRespAccessDenied; // what a device that cannot rename would answer
    bool rename = false;
    if (!RenameSupported(rename))
        return m_last;
    if (!rename)
        return refused;
    for (int n = 0; n < kSetAsideNames; ++n)
    {
        aside = SetAsideName(name, n);
        if (std::none_of(children.begin(), children.end(),
                         [&](const MtpStorage &c) { return c.name == aside; }))
            return m_session->SetFileName(leftover.handle, aside);
    }
    return refused;
}

bool MtpDevice::Insert(const MtpStorage &folder, std::u16string_view name, const std::string &localPath,
                       MtpStorage *created, const LeftoverCheck &mayDrop)
{
    std::lock_guard lock(m_mutex);
    m_last = {};
    if (!folder.IsFolder() || name.empty())
        return false;
    std::vector<std::uint8_t> bytes;
    if (!ReadLocalFile(localPath, bytes))
        return false;

    std::vector<MtpStorage> children;
    if (!FinishReplacement(folder, name, &children))
        return false;
    const std::u16string temp = ReplacementName(name);
    const std::u16string legacy = LegacyReplacementName(name);
    std::vector<MtpStorage> olds;     // every object of the name (a device may hold several)
    std::vector<MtpStorage> leftover; // what an earlier, interrupted replacement left beside them
    for (const MtpStorage &c : children)
    {
        if (c.name == name)
        {
            if (c.IsFolder())
                return false;
            olds.push_back(c);
        }
        else if ((c.name == temp || c.name == legacy) && c.IsFile())
            leftover.push_back(c);
    }
    const bool replacing = !olds.empty();
    const bool oldHidden = replacing && olds.front().IsHidden();

    // A leftover may hold what is nowhere else: a replacement cut off between the delete and the
    // rename, after which the monitor started a new file of the name. It goes only once read and
    // found to hold nothing of that kind; otherwise it is kept, set aside under a name of its own
    // where nothing deletes it, or left where it is when the device cannot rename it.
    bool tempTaken = false;
    for (const MtpStorage &c : leftover)
    {
        bool drop = false;
        // One whose size says it cannot come through whole (4 GiB and more, or more than the session
        // takes) is not asked for: it is kept unread.
        const bool readable =
            c.size != kUnknownSize && c.size <= m_session->MaxContainerLength() - kContainerHeaderSize;
        if (mayDrop && readable)
        {
            std::vector<std::uint8_t> held;
            const PtpResult r = m_session->GetObject(c.handle, held);
            // A device gone, or one that did not come back from the broken read, takes nothing
            // more. Otherwise a leftover that could not be read is only kept: left unread, it would
            // stop every later write to the monitor.
            if (!r.Completed() && (r.transport == TransferStatus::NoDevice || m_session->Failed()))
                return Check(r);
            drop = r.IsOk() && (c.size == kUnknownSize || held.size() == c.size) && mayDrop(held);
        }
        if (drop)
        {
            const PtpResult deleted = m_session->DeleteObject(c.handle);
            if (!deleted.Completed())
                return Check(deleted);
            if (deleted.IsOk())
                continue;
        }
        std::u16string aside;
        const PtpResult moved = SetAside(children, c, name, aside);
        if (!moved.Completed())
            return Check(moved);
        if (!moved.IsOk())
        {
            tempTaken = tempTaken || c.name == temp;
            continue;
        }
        // Listed under its new name, so that the next one set aside takes another.
        children.push_back(c);
        children.back().name = aside;
    }

    // The old file goes only once the new one is whole on the device. Where objects can be renamed,
    // the new one travels under the replacement name and takes the name once the old one is gone, so
    // that the name never stands for a partial object nor for two objects at once; a cut in between
    // leaves the new object alone under the replacement name, which FinishReplacement names.
    bool rename = false;
    if (replacing && !RenameSupported(rename))
        return false;
    bool viaTemp = replacing && rename && !tempTaken;

    const std::uint32_t parentParam = folder.IsRoot() ? kHandleRoot : folder.handle;
    ObjectInfo info;
    info.objectFormat = kFormatUndefined;
    info.parentObject = folder.IsRoot() ? 0 : folder.handle;
    info.filename = viaTemp ? temp : std::u16string(name);
    std::uint32_t newHandle = 0;
    PtpResult sent = m_session->SendObject(folder.storageId, parentParam, info, bytes, newHandle);
    if (viaTemp && newHandle == 0 && sent.Completed() && !sent.IsOk())
    {
        // The device answered that it will not create the object under the replacement name (a
        // storage may refuse a name for reasons of its own): the new object goes under the name
        // itself, beside the old one, as on a device that cannot rename. Nothing was created, and
        // the old file is still the file. A failure on the bus is not retried: the device may have
        // created the object before its answer was lost.
        viaTemp = false;
        info.filename = std::u16string(name);
        sent = m_session->SendObject(folder.storageId, parentParam, info, bytes, newHandle);
    }
    if (!sent.IsOk())
    {
        // What a failed SendObject left behind goes; the old file was not touched.
        if (newHandle != 0)
            m_session->DeleteObject(newHandle);
        m_last = sent;
        return false;
    }
    if (oldHidden)
        m_session->SetHidden(newHandle, true);

    for (const MtpStorage &old : olds)
    {
        const PtpResult deleted = m_session->DeleteObject(old.handle);
        if (!deleted.IsOk())
        {
            // The old file stays the file: the new one goes again.
            m_session->DeleteObject(newHandle);
            m_last = deleted;
            return false;
        }
    }

    if (viaTemp)
    {
        const PtpResult renamed = m_session->SetFileName(newHandle, name);
        if (!renamed.IsOk())
        {
            m_last = renamed;
            // The name is free now: a device that took the object but not its new name gets the bytes
            // once more under the name, and the copy under the replacement name goes.
            std::uint32_t again = 0;
            info.filename = std::u16string(name);
            const PtpResult resent = m_session->SendObject(folder.storageId, parentParam, info, bytes, again);
            if (!resent.IsOk())
            {
                if (again != 0)
                    m_session->DeleteObject(again);
                return false;
            }
            if (oldHidden)
                m_session->SetHidden(again, true);
            m_session->DeleteObject(newHandle);
            newHandle = again;
        }
    }
    m_last = sent;
    if (created && !Describe(newHandle, *created))
    {
        // The file is on the device; only its description could not be read back.
        created->storageId = folder.storageId;
        created->handle = newHandle;
        created->name = std::u16string(name);
        created->attributes = kAttrFile | kAttrCanRead | (oldHidden ? kAttrHidden : 0);
        created->size = bytes.size();
    }
    return true;
}

bool MtpDevice::SetHidden(MtpStorage &object, bool hidden)
{
    std::lock_guard lock(m_mutex);
    m_last = {};
    if (object.IsRoot() || !Check(m_session->SetHidden(object.handle, hidden)))
        return false;
    if (hidden)
        object.attributes |= kAttrHidden;
    else
        object.attributes &= ~kAttrHidden;
    return true;
}

PtpResult MtpDevice::SendVendorOperation(std::uint16_t op, std::span<const std::uint32_t> params,
                                         DataPhase phase, std::vector<std::uint8_t> *data)
{
    std::lock_guard lock(m_mutex);
    m_last = m_session->Transact(op, params, phase, data);
    return m_last;
}

std::vector<std::shared_ptr<MtpDevice>> MtpDeviceManager::EnumerateDevices(std::uint16_t vendorId,
                                                                           std::uint16_t productId)
{
    return EnumerateDevices(vendorId, productId, nullptr);
}

std::vector<std::shared_ptr<MtpDevice>> MtpDeviceManager::EnumerateDevices(
    std::uint16_t vendorId, std::uint16_t productId, std::vector<MtpDeviceFailure> *failures)
{
    DeviceSource source;
    {
        std::lock_guard lock(g_sourceMutex);
        source = g_source;
    }
    // Discovery opens only devices whose descriptor carries the IDs asked for.
    std::vector<MtpDeviceCandidate> candidates =
        source ? source() : DiscoverUsbMtpDevices(vendorId, productId);
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const MtpDeviceCandidate &a, const MtpDeviceCandidate &b) { return a.location < b.location; });

    std::vector<std::shared_ptr<MtpDevice>> devices;
    std::vector<std::string> present;
    for (MtpDeviceCandidate &c : candidates)
    {
        if ((vendorId != 0 && c.location.vendorId != vendorId) ||
            (productId != 0 && c.location.productId != productId) || !c.open)
            continue;
        const std::string key = SessionKey(c.location);
        present.push_back(key);
        const auto leftOut = [&](PtpResult why) {
            if (failures)
                failures->push_back({c.location, std::move(why)});
        };
        std::unique_ptr<PtpTransport> transport;
        // The transport says why it did not even try the claim as a step of its own.
        vxsys::ClearLastDeviceReport();
        TransferStatus opened = c.open(transport);
        for (int tries = 1; opened == TransferStatus::Busy && tries < kBusyTries; ++tries)
        {
            PauseFor(kBusyRetryMs);
            vxsys::ClearLastDeviceReport();
            opened = c.open(transport);
        }
        if (opened == TransferStatus::Busy || opened == TransferStatus::AccessDenied)
        {
            const std::optional<vxsys::DeviceReport> step = vxsys::LastDeviceReport();
            ReportUnavailable(c.location, opened,
                              step && step->area == vxsys::DeviceArea::Mtp &&
                                      step->cause == vxsys::DeviceCause::Step
                                  ? step->detail
                                  : std::string());
        }
        if (opened != TransferStatus::Ok || !transport)
        {
            // Still busy, or gone: not available. A device another program holds keeps its session.
            if (opened == TransferStatus::NoDevice)
                KeepSession(key, 0);
            PtpResult why;
            why.transport = opened == TransferStatus::Ok ? TransferStatus::Error : opened;
            leftOut(std::move(why));
            continue;
        }
        // The device's session goes on where the last device object left it; a device met for the
        // first time (or whose session was lost) gets one opened. DeviceInfo is then asked inside
        // the session, with its next id, as firmware that keeps one session for its whole
        // presence expects.
        auto session = std::make_unique<PtpSession>(std::move(transport));
        session->Resume(KeptSession(key));
        session->SetTransactionListener([key](std::uint32_t next) { KeepSession(key, next); });
        if (!session->IsOpen())
        {
            const PtpResult r = session->OpenSession();
            if (!session->IsOpen())
            {
                leftOut(r);
                continue;
            }
        }
        DeviceInfo info;
        const PtpResult r = session->GetDeviceInfo(info);
        if (!r.IsOk())
        {
            leftOut(r);
            continue;
        }
        devices.push_back(
            std::make_shared<MtpDevice>(std::move(c.location), std::move(session), std::move(info)));
    }
    // The sessions of devices with these IDs that were not listed end with their devices.
    ForgetAbsentSessions(vendorId, productId, present);
    return devices;
}
} // namespace vxmtp
