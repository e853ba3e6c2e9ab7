// - Mount request (`platform/udisks/VolumeMount.h`, library `vx_platform_udisks`, QtDBus; linked by the
//   program's side only, so `libulvex.so` links no Qt, which the install test checks with `readelf`). When
//   `UlvexDevice::DetectType` finds no drive for the IDs, it calls the volume mount request the main dialog
//   installed (`UlvexDevice::SetVolumeMountRequest(vxudisks::MountUnmountedVolumes)`) and looks for the drive
//   again when that mounted something. `UnmountedVolumes` lists, from sysfs, the partitions of the disks
//   below a USB device of the IDs (the disk itself when it has none; none without a medium) that have no
//   drive; nothing else is asked when there are none. For each, `MountVolume` asks UDisks2 as a file manager
//   does: `org.freedesktop.UDisks2.Manager.ResolveDevice({path: node}, {})` for the block object, then
//   `org.freedesktop.UDisks2.Filesystem.Mount({auth.no_user_interaction: true})`; each call is blocking on
//   the watcher thread and bounded (3 s). The outcome carries a status (`NothingToMount`, `Mounted`,
//   `ServiceAbsent`, `Refused`, `NoAnswer`; an `AlreadyMounted` error counts as mounted) and a reason (the
//   D-Bus error's name and message), kept as `UlvexDevice::LastVolumeMount()`; a failure is the `NotMounted`
//   warning with that reason (see `platform/sys/DeviceReport.h`), and a volume the request mounted is none. A
//   failure leaves the flow as it was: no drive, not connected. A refusal or a silence is remembered per USB
//   device as plugged in (its sysfs folder with the address the bus gave it), with the set of its unmounted
//   volumes (nodes and device numbers), the bus and the unique name that owned UDisks2's name then
//   (`GetNameOwner`, answered by the bus daemon at once): while all of these stay, the next checks get the
//   remembered outcome without asking (each request holds the device mutex on the watcher's thread for up to
//   two time limits per volume), and so still the same warning, written once. A new plug-in, other volumes or
//   a restarted UDisks2 is asked again; a device no longer listed is forgotten. An absent service is asked
//   again at every check (that costs nothing, and it may start at any time). The bus is the system bus unless
//   `SetUdisksBus` or `VORMATIK_UDISKS_BUS` (read with `secure_getenv`) names another; the test environment
//   points it at no bus, and `tests/platform/udisks` runs a `dbus-daemon` of its own with a stand-in UDisks2
//   (`QDBusVirtualObject`) that mounts into the fixture's mount table, refuses, knows no such device or never
//   answers.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Mounting a USB device's volumes that nothing has mounted, as a file manager does: through UDisks2 on
// the system bus. On a desktop without an automounter (KDE's default, Xfce without its volume manager,
// bare window managers) a mass-storage monitor's volume is otherwise never mounted and has no drive.
// This header needs no Qt; the code behind it speaks D-Bus through QtDBus.
namespace vxudisks
{
// What came of asking for a device's volumes to be mounted.
struct VolumeMountOutcome
{
    enum class Status
    {
        NothingToMount, // no volume of the device, or every one already mounted; nothing was asked
        Mounted,        // UDisks2 mounted (or had already mounted) a volume
        ServiceAbsent,  // no system bus, or no UDisks2 on it
        Refused,        // UDisks2 answered with an error (not authorised, no file system, ...)
        NoAnswer,       // no answer within the time limit
    };
    Status status = Status::NothingToMount;
    std::string device;     // the block device node asked about
    std::string mountPoint; // where UDisks2 mounted it (empty when it does not say)
    std::string reason;     // why not, for the log: the D-Bus error's name and message
};

// A short word for a status ("mounted", "service absent", ...), for the log.
const char *StatusName(VolumeMountOutcome::Status status);

// The block device nodes (<dev root>/sdb1) of the volumes of USB devices with these IDs that no mount
// shows: the partitions of each of their disks, or the disk itself when it has none; a disk without a
// medium (size 0) has no volume.
std::vector<std::string> UnmountedVolumes(std::uint16_t vendorId, std::uint16_t productId);

// The same, each with the USB device it is on as plugged in now: its sysfs folder with the address the
// bus gave it (a device plugged in again gets another), and the volume's device numbers.
struct UnmountedVolume
{
    std::string node;
    std::string plug;       // the USB device's folder and address, "<folder>@<bus>-<address>"
    std::string devNumbers; // "major:minor"
};
std::vector<UnmountedVolume> UnmountedVolumesOfDevices(std::uint16_t vendorId, std::uint16_t productId);

// Asks UDisks2 to mount one block device node, with no prompt for a password (a desktop session's user
// may mount a removable disk without one). Each D-Bus call is bounded by the time limit.
VolumeMountOutcome MountVolume(const std::string &deviceNode);

// Mounts the unmounted volumes of the IDs: NothingToMount without asking anything when there are none,
// Mounted when one was mounted, else the outcome of the first that failed.
//
// A device whose volumes UDisks2 refused to mount, or did not answer for, is not asked again while it
// stays plugged in with the same unmounted volumes and the same UDisks2 (the owner of its bus name):
// its remembered outcome is given instead. Every device check asks here, on the watcher's thread with
// the device mutex held, and a request that cannot succeed would cost each of them up to two time
// limits per volume. A new plug-in, another set of volumes or a restarted UDisks2 is asked again.
VolumeMountOutcome MountUnmountedVolumes(std::uint16_t vendorId, std::uint16_t productId);

// Where the requests go: the bus at this D-Bus address (tests run a bus of their own), else the one
// VORMATIK_UDISKS_BUS names (the test suite points it at no bus at all), else the system bus; and how
// long each call may take.
struct UdisksBus
{
    std::string address;
    int timeoutMs = 3000;
};
void SetUdisksBus(UdisksBus bus);
UdisksBus GetUdisksBus();
} // namespace vxudisks
