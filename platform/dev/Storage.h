// - Storage (`StorageInterfaces.cpp`, `Storage.h`, `ScsiPassThrough.h`): whole SCSI disks (type 0/7/14) and
//   CD-ROMs (5) below a USB interface of class 08. Bound to `usb-storage` they are
//   `USBSTOR\DISK&VEN_…&PROD_…&REV_…\<usb serial>&<lun>` (`USBSTOR\CDROM&…`); a `uas` disk sits on the SCSI
//   bus as `SCSI\DISK&…` and Ulvex does not count it as USB storage. The storage device number of a disk or
//   partition is `(major << 20) | minor` of the whole disk (`StorageNumberOfHandle/Node/Block`).
//   `ReadDriveMap` gives each block device mounted in `<proc>/self/mountinfo` (first whole-file-system mount;
//   bind mounts of sub-folders and virtual devices such as loop and device-mapper left out) a letter
//   `C`..`Z`, type 5 CD-ROM, 2 removable disk, 3 otherwise. Letters are kept for the life of the process: a
//   block device keeps the letter it was given while it stays mounted, one no longer mounted frees its
//   letter, and devices seen for the first time take the lowest free letters in device-number order (so the
//   first look gives device-number order). A letter the program took at detection therefore still names the
//   monitor at the transfer, whatever was mounted in between.
// - Drive letters. The mounts are still read on every call; only the letters are remembered, keyed by block
//   device and reset when the sysfs or proc root changes (another tree) or by `ForgetDriveLetters` (tests).
//   The program and `libulvex.so` each hold a copy of this code, so the memory has one owner:
//   `vxdev_KeepDriveLetters`, a C function that every executable linking `vx_platform_dev` exports (link
//   option of that library); each copy finds it with `dlsym(RTLD_DEFAULT, …)` and uses the program's, so a
//   letter the library hands out is the letter the program's `TranslateDrivePath` resolves. The library
//   itself keeps no state; in a host that exports no keeper, it keeps its own. A covered mount gets no
//   letter, so no letter leads into another volume: one with a later mount on the same path (the last one
//   lies on top), or whose path shows (by `stat`'s device number) the device of another mount on that path or
//   a folder above it. A path that cannot be reached, or shows a device no mount line names, tells nothing
//   (fixture trees mount their fake disks on ordinary folders). `TranslateDrivePath` turns
//   `X:\workout\FR.DAT` into the mount point plus the components, matching a missing name without regard to
//   case, and refusing a symbolic link on the drive; every drive path of the program goes through it.
//   `UsbDevicePathOfDrive` gives the USB device interface path of the device whose disk holds a letter's
//   drive now (the transfers' check of whose monitor sits at the letter). `SetHiddenAttribute` sets the FAT
//   hidden bit (a no-op elsewhere) and flushes it with `fsync` before it returns (FAT writes the directory
//   entry back only later, and a monitor pulled out before then keeps the old attribute); the calls go
//   through `SetFatAttributeCalls`, which tests replace. `ScsiPassThrough` sends one command with `SG_IO`
//   (120 s, 18 sense bytes); tests replace the call with `SetSgIo`.

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Disks as the Windows-facing code sees them: storage device numbers, drive letters and
// drive paths, and the FAT hidden attribute.
//
// A drive letter belongs to each mounted block device: the entries of
// <proc root>/self/mountinfo whose device resolves under <sysfs root>/dev/block, one per
// device (its first mount that no other mount covers), get the letters C to Z. A device keeps
// its letter for the life of the process while it stays mounted, so a letter taken at one moment
// still names the same volume at the next, whatever was mounted or unmounted in between; a device
// that is no longer mounted frees its letter, and devices seen for the first time take the lowest
// free letters in device-number order (at the first look-up, the letters follow device numbers).
// The program and the Ulvex library it loads share one memory of letters. A mount is covered when a later one
// is on the same path, or when its path shows the device of another mount on that path or above it. A drive
// path "X:\workout\FR.DAT" is the mount point of X plus the path's components.
namespace vxdev
{
// Device types of the storage device number record.
constexpr unsigned kStorageTypeCdRom = 0x02;
constexpr unsigned kStorageTypeDisk = 0x07;

// What the storage device number query gives for a disk or one of its partitions. The
// device number is the same for a whole disk and all its partitions.
struct StorageDeviceNumber
{
    unsigned deviceType = 0;      // kStorageTypeDisk or kStorageTypeCdRom
    unsigned deviceNumber = 0;    // (major << 20) | minor of the whole disk
    unsigned partitionNumber = 0; // 0 for the whole disk
};

// The number of the block device major:minor (partition or whole disk).
std::optional<StorageDeviceNumber> StorageNumberOfBlock(unsigned major, unsigned minor);

// The number of the block device behind a device node. A node that is not a block special
// file (a file standing in for one) is looked up by its name under <sysfs>/class/block.
std::optional<StorageDeviceNumber> StorageNumberOfNode(const std::string &nodePath);

// The number of the block device behind an open descriptor (also one opened with O_PATH).
std::optional<StorageDeviceNumber> StorageNumberOfHandle(int fd);

// Drive types.
constexpr int kDriveRemovable = 2;
constexpr int kDriveFixed = 3;
constexpr int kDriveCdRom = 5;

struct DriveEntry
{
    char letter = 0;        // 'C'..'Z'
    std::string mountPoint; // with octal escapes decoded
    unsigned major = 0;
    unsigned minor = 0;
    std::string fsType;
    int driveType = kDriveFixed; // 5 CD-ROM, 2 removable whole disk, 3 otherwise
};

// Every drive with its letter, in letter order. The mounts are re-read on every call.
std::vector<DriveEntry> ReadDriveMap();

// Forgets every letter given so far, as at the start of the process (for tests).
void ForgetDriveLetters();

// The drive of a letter (lower case is taken as upper case).
std::optional<DriveEntry> FindDrive(char letter);

// The letter of the drive mounted from block device major:minor; nothing when it has none.
std::optional<char> DriveLetterOfBlock(unsigned major, unsigned minor);

// The device interface path (as the USB device enumeration gives it) of the USB device whose disk
// holds the drive of a letter now; nothing when the letter has no drive or its disk is on no USB device.
std::optional<std::string> UsbDevicePathOfDrive(char letter);

// "X:\workout\FR.DAT" (or "X:/...") as a path in the file system: the mount point of X
// plus the components. A component that does not exist as spelled is replaced by the entry
// of its folder that matches it without regard to ASCII case (the monitor's FAT file system
// is case-insensitive, others are not); one that matches nothing keeps its spelling, so a
// new file can be created. Empty when the letter has no drive or the path is not of that
// form, contains ".." or a character that cannot appear in a file name, or passes through a
// symbolic link on the drive (which could lead outside it).
std::string TranslateDrivePath(const std::u16string &drivePath);

// Sets or clears the hidden attribute of a file on a FAT file system; elsewhere the call
// does nothing and succeeds. False when the file is missing or the attribute cannot be set.
// The change is flushed to the volume before the call returns: a FAT directory entry otherwise
// waits for the next write-back, and a monitor pulled out before it keeps the old attribute.
bool SetHiddenAttribute(const std::string &path, bool hidden);

// The calls SetHiddenAttribute makes on the open file, replaceable so that tests without a FAT
// volume can watch them. Each is given the descriptor; a member left empty takes the real call.
struct FatAttributeCalls
{
    std::function<bool(int fd)> isFat;                          // fstatfs: an msdos/vfat volume
    std::function<bool(int fd, std::uint32_t &attributes)> get; // FAT_IOCTL_GET_ATTRIBUTES
    std::function<bool(int fd, std::uint32_t attributes)> set;  // FAT_IOCTL_SET_ATTRIBUTES
    std::function<bool(int fd)> sync;                           // fsync
};
// The FAT attribute bit of a hidden file.
constexpr std::uint32_t kFatAttributeHidden = 0x02;
// Installs the calls (empty members are the real ones); returns those installed before.
FatAttributeCalls SetFatAttributeCalls(FatAttributeCalls calls);
} // namespace vxdev
