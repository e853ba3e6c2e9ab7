// The link of a mass-storage monitor: its file "FR.DAT" on the drive of its letter, in the drive's
// root when it is there, else in its "workout" folder. The letter may have passed to another monitor
// since the device check (the user's remounted elsewhere): the disk behind it must be the owner's,
// checked once the file is open (so the write through that open file goes to the very file read) or
// before a new file is created.

#include "device/MonitorLink.h"

#include "device/WorkoutFile.h"
#include "device/WorkoutFileAccess.h"
#include "platform/dev/Storage.h"
#include "platform/sys/Files.h"

namespace
{
// "X:\FR.DAT" in the drive's root when it is there, else "X:\workout\FR.DAT".
std::string DriveWorkoutPath(char letter)
{
    std::u16string root = u"X:\\FR.DAT";
    root[0] = static_cast<char16_t>(static_cast<unsigned char>(letter));
    const std::string inRoot = vxdev::TranslateDrivePath(root);
    if (vxsys::IsRegularFile(inRoot))
        return inRoot;
    std::u16string folder = u"X:\\workout\\FR.DAT";
    folder[0] = root[0];
    return vxdev::TranslateDrivePath(folder);
}

class DriveLink final : public MonitorLink
{
  public:
    explicit DriveLink(const ConnectedMonitor &monitor)
        : m_letter(monitor.driveLetter), m_owner(monitor.ownerIdentity), m_binding(monitor.binding)
    {
    }
    // The monitor keeps its file hidden; one this link opened or created on it is hidden again.
    ~DriveLink() override
    {
        m_file.Close();
        if (m_touched)
            vxdev::SetHiddenAttribute(m_path, true);
    }
    DriveLink(const DriveLink &) = delete;
    DriveLink &operator=(const DriveLink &) = delete;

    Fetched Fetch(std::vector<std::uint8_t> &image) override
    {
        m_path = DriveWorkoutPath(m_letter);
        if (m_path.empty())
            return Fetched::Failed;
        if (!vxsys::IsRegularFile(m_path))
            return Fetched::NoFile;
        if (!m_file.Open(m_path))
            return Fetched::Failed;
        // The file stays open, so the write-back goes to the very file read here.
        if (!OwnersDisk())
        {
            m_file.Close();
            return Fetched::WrongMonitor;
        }
        m_touched = true;
        return FetchOpenFile(m_file, image);
    }

    Stored Store(std::span<const std::uint8_t> bytes, Place place) override
    {
        if (place == Place::NewFile)
        {
            // Created only on the owner's disk, and only where the monitor keeps its file (the
            // "workout" folder must be there).
            if (!OwnersDisk())
                return Stored::WrongMonitor;
            if (!m_file.Create(m_path))
                return Stored::Failed;
            m_touched = true;
        }
        if (m_file.IsOpen())
        {
            const bool written = m_file.WriteAll(bytes);
            return m_file.Close() && written ? Stored::Written : Stored::Failed;
        }
        return WriteWorkoutFileAt(m_path, bytes) ? Stored::Written : Stored::Failed;
    }

    // Past the system's cache: the bytes just written are in memory whether or not the drive took them.
    bool ReadBack(std::vector<std::uint8_t> &bytes) override
    {
        return ReadWorkoutFileFromDevice(m_path, bytes, kWorkoutFileMaxLength);
    }

    std::optional<DeviceLanguageList> Languages(const FirmwareVersion &) override { return std::nullopt; }

    bool SetClock() override { return m_binding && m_binding->SetClockScsi(); }

    std::optional<std::size_t> BlockLength() const override { return std::nullopt; }

  private:
    bool OwnersDisk() const { return DriveMonitorIdentity(m_letter) == m_owner; }

    char m_letter;
    std::string m_owner;
    UlvexDevice *m_binding;
    std::string m_path;
    WorkoutFileAccess m_file;
    bool m_touched = false;
};
} // namespace

std::unique_ptr<MonitorLink> OpenDriveLink(const ConnectedMonitor &monitor, const std::u16string &)
{
    return std::make_unique<DriveLink>(monitor);
}
