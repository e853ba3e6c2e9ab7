/*
 * Builds a fake sysfs, dev and proc tree under a fresh temporary folder and points three
 * environment variables at it for the object's lifetime. The Add methods write attribute files,
 * relative symlinks and empty node files. They record each USB device and block device in maps, so
 * later calls find its folder, bus and devnum, or major:minor, by name. Counters on the object
 * hand out devnums per bus, hidraw numbers, HID sequence numbers, SCSI hosts, disk letters, CD-ROM
 * numbers and mount IDs, so the resulting names depend on call order. A hub or disk must be added
 * before anything is placed on it. The destructor restores the variables and deletes the tree.
 */
#include "tests/support/fake_sysfs/FakeSysfs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vxtest
{
namespace
{
std::optional<std::string> GetEnv(const char *name)
{
    // Unset becomes nullopt, so a variable that was set but empty is later restored as empty
    // rather than removed.
    const char *value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

void RestoreEnv(const char *name, const std::optional<std::string> &value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

// An inquiry text the way sysfs shows it: padded with blanks to its field's width.
std::string Padded(const std::string &text, std::size_t width)
{
    // For example, "Generic" at width 8 becomes "Generic " with one blank; a longer text is kept
    // whole, not cut.
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Blanks, tabs, newlines and backslashes as the kernel escapes them in mountinfo.
std::string EscapeMountField(const std::string &text)
{
    std::string out;
    for (const char c : text)
    {
        // Each such character becomes a backslash and three octal digits: a blank gives "\040", a
        // tab "\011", a newline "\012" and a backslash "\134".
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
        {
            char code[8];
            std::snprintf(code, sizeof code, "\\%03o", static_cast<unsigned char>(c));
            out += code;
        }
        else
        {
            out.push_back(c);
        }
    }
    return out;
}

std::string Hex4(unsigned value, bool upper)
{
    char text[8];
    // The mask keeps the output at four digits, so the buffer always fits. For example, 0x0abc
    // gives "0abc", or "0ABC" when upper is set.
    std::snprintf(text, sizeof text, upper ? "%04X" : "%04x", value & 0xFFFF);
    return text;
}
} // namespace

FakeSysfs::FakeSysfs()
{
    std::string pattern = (fs::temp_directory_path() / "vx-fake-sysfs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    // The canonical path has no symlinks or "..". Every path built from m_root then matches what
    // resolving a link inside the tree yields.
    m_root = fs::canonical(pattern).string();
    MakeDirs(SysRoot() + "/bus/usb/devices");
    MakeDirs(SysRoot() + "/class/hidraw");
    MakeDirs(SysRoot() + "/devices");
    MakeDirs(SysRoot() + "/class/block");
    MakeDirs(SysRoot() + "/dev/block");
    MakeDirs(DevRoot());
    // WriteFile creates proc/self first, which also gives the fd symlink below its parent folder.
    WriteFile(ProcRoot() + "/self/mountinfo", {});
    // This link is absolute, unlike the relative links Symlink makes, so the tree's self/fd
    // reaches the process's real descriptors.
    fs::create_symlink("/proc/self/fd", ProcRoot() + "/self/fd");
    // The previous values are saved before they are overwritten, so the destructor can restore
    // them.
    m_oldSys = GetEnv("VORMATIK_SYSFS_ROOT");
    m_oldDev = GetEnv("VORMATIK_DEV_ROOT");
    m_oldProc = GetEnv("VORMATIK_PROC_ROOT");
    setenv("VORMATIK_SYSFS_ROOT", SysRoot().c_str(), 1);
    setenv("VORMATIK_DEV_ROOT", DevRoot().c_str(), 1);
    setenv("VORMATIK_PROC_ROOT", ProcRoot().c_str(), 1);
}

FakeSysfs::~FakeSysfs()
{
    RestoreEnv("VORMATIK_SYSFS_ROOT", m_oldSys);
    RestoreEnv("VORMATIK_DEV_ROOT", m_oldDev);
    RestoreEnv("VORMATIK_PROC_ROOT", m_oldProc);
    // Removal errors are ignored so the destructor never throws.
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

void FakeSysfs::MakeDirs(const std::string &dir)
{
    fs::create_directories(dir);
}

void FakeSysfs::WriteAttr(const std::string &dir, const std::string &name, const std::string &value)
{
    MakeDirs(dir);
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    // Attributes end in a newline as the kernel's do, so readers must trim it.
    out << value << '\n';
}

void FakeSysfs::WriteFile(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    MakeDirs(fs::path(path).parent_path().string());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void FakeSysfs::Symlink(const std::string &link, const std::string &target)
{
    const fs::path linkPath(link);
    MakeDirs(linkPath.parent_path().string());
    // Both paths must be absolute and inside the tree. For example, link SYS/bus/usb/devices/1-2
    // with target SYS/devices/pci0000:00/0000:00:01.0/usb1/1-2 gets the text
    // "../../../devices/pci0000:00/0000:00:01.0/usb1/1-2".
    fs::create_symlink(fs::path(target).lexically_relative(linkPath.parent_path()), linkPath);
}

std::string FakeSysfs::DeviceDir(const std::string &name) const
{
    const auto it = m_usb.find(name);
    if (it == m_usb.end())
        throw std::invalid_argument("no such fake device: " + name);
    return it->second.dir;
}

std::string FakeSysfs::InterfaceDir(const std::string &usbDeviceName, int iface) const
{
    // Only configuration 1 exists. For example, "1-2" and interface 1 give "<dir of 1-2>/1-2:1.1".
    return DeviceDir(usbDeviceName) + "/" + usbDeviceName + ":1." + std::to_string(iface);
}

std::string FakeSysfs::UsbNode(const std::string &name) const
{
    const auto it = m_usb.find(name);
    if (it == m_usb.end())
        throw std::invalid_argument("no such fake device: " + name);
    char text[32];
    // Bus and devnum are padded to three digits: bus 1, devnum 5 gives DEV/bus/usb/001/005.
    std::snprintf(text, sizeof text, "/bus/usb/%03d/%03d", it->second.bus, it->second.devnum);
    return DevRoot() + text;
}

void FakeSysfs::WriteUsbAttrs(const std::string &dir, const FakeUsbDevice &spec, int bus, int devnum,
                              int numInterfaces)
{
    char text[16];
    WriteAttr(dir, "idVendor", Hex4(spec.vid, false));
    WriteAttr(dir, "idProduct", Hex4(spec.pid, false));
    WriteAttr(dir, "bcdDevice", Hex4(spec.bcdDevice, false));
    std::snprintf(text, sizeof text, "%02x", spec.deviceClass);
    WriteAttr(dir, "bDeviceClass", text);
    WriteAttr(dir, "bDeviceSubClass", "00");
    WriteAttr(dir, "bDeviceProtocol", "00");
    WriteAttr(dir, "bMaxPacketSize0", "64");
    WriteAttr(dir, "bNumConfigurations", "1");
    WriteAttr(dir, "bConfigurationValue", "1");
    // "%2d" pads with a blank, so one interface is written as " 1".
    std::snprintf(text, sizeof text, "%2d", numInterfaces);
    WriteAttr(dir, "bNumInterfaces", text);
    WriteAttr(dir, "busnum", std::to_string(bus));
    WriteAttr(dir, "devnum", std::to_string(devnum));
    WriteAttr(dir, "maxchild", std::to_string(spec.maxchild));
    WriteAttr(dir, "speed", std::to_string(spec.speed));
    // The version text follows the speed, with its leading blank: 5000 Mbit/s or more gives "
    // 3.00", anything slower " 2.00".
    WriteAttr(dir, "version", spec.speed >= 5000 ? " 3.00" : " 2.00");
    WriteAttr(dir, "manufacturer", spec.manufacturer);
    WriteAttr(dir, "product", spec.product);
    if (spec.serial)
        WriteAttr(dir, "serial", *spec.serial);

    char node[32];
    std::snprintf(node, sizeof node, "/bus/usb/%03d/%03d", bus, devnum);
    // An empty plain file stands for the usbfs node at the same path UsbNode returns.
    WriteFile(DevRoot() + node, {});
}

std::string FakeSysfs::AddRootHub(int bus, int ports, int speedMbps)
{
    const std::string name = "usb" + std::to_string(bus);
    char controller[32];
    // The controller's PCI address comes from the bus number (bus 2 gives "0000:00:02.0") and also
    // serves as the hub's serial.
    std::snprintf(controller, sizeof controller, "0000:00:%02x.0", bus);
    const std::string dir = SysRoot() + "/devices/pci0000:00/" + controller + "/" + name;
    FakeUsbDevice spec;
    spec.vid = 0x1d6b;
    spec.pid = speedMbps >= 5000 ? 0x0003 : 0x0002;
    spec.serial = controller;
    spec.deviceClass = 0x09;
    spec.maxchild = ports;
    spec.speed = speedMbps;
    spec.bcdDevice = 0x0601;
    spec.manufacturer = "Linux xhci-hcd";
    spec.product = "xHCI Host Controller";
    // A root hub always takes devnum 1 on its bus.
    WriteUsbAttrs(dir, spec, bus, 1, 1);
    m_usb[name] = {dir, bus, 1};
    // Devices on this bus then start at devnum 2. Adding the same bus again resets this counter.
    m_nextDevnum[bus] = 2;
    Symlink(SysRoot() + "/bus/usb/devices/" + name, dir);
    return name;
}

std::string FakeSysfs::AddUsbDevice(const std::string &hubName, int port, const FakeUsbDevice &spec)
{
    // at() throws out_of_range for an unknown hub. The entry is copied.
    const UsbNodeInfo hub = m_usb.at(hubName);
    // Names starting with "usb" count as root hubs: "usb1" and port 3 give "1-3", while "1-2" and
    // port 4 give "1-2.4".
    const bool rootHub = hubName.compare(0, 3, "usb") == 0;
    const std::string name =
        rootHub ? hubName.substr(3) + "-" + std::to_string(port) : hubName + "." + std::to_string(port);
    const std::string dir = hub.dir + "/" + name;
    // Devnums are counted per bus across all hubs on it. On a fresh bus, the first device gets 2
    // and the next 3.
    const int devnum = m_nextDevnum[hub.bus]++;
    WriteUsbAttrs(dir, spec, hub.bus, devnum, spec.numInterfaces);
    m_usb[name] = {dir, hub.bus, devnum};
    Symlink(SysRoot() + "/bus/usb/devices/" + name, dir);

    for (int i = 0; i < spec.numInterfaces; ++i)
    {
        const std::string ifName = name + ":1." + std::to_string(i);
        const std::string ifDir = dir + "/" + ifName;
        char text[16];
        // The interface number is written as two hex digits: 10 gives "0a".
        std::snprintf(text, sizeof text, "%02x", i);
        WriteAttr(ifDir, "bInterfaceNumber", text);
        // The interface class follows the device class: 09 for a hub, ff for anything else.
        WriteAttr(ifDir, "bInterfaceClass", spec.deviceClass == 0x09 ? "09" : "ff");
        WriteAttr(ifDir, "bAlternateSetting", " 0");
        // An index past the vector, or an empty entry, writes no interface file.
        if (static_cast<std::size_t>(i) < spec.interfaceStrings.size() && !spec.interfaceStrings[i].empty())
            WriteAttr(ifDir, "interface", spec.interfaceStrings[i]);
        Symlink(SysRoot() + "/bus/usb/devices/" + ifName, ifDir);
    }
    return name;
}

std::string FakeSysfs::AddHidDevice(const std::string &parentDir, std::uint16_t bus, std::uint16_t vid,
                                    std::uint16_t pid, const std::vector<std::uint8_t> &reportDescriptor)
{
    char hidName[32];
    // Names look like "0003:1234:ABCD.0001". %04X only sets a minimum width, so sequences above
    // 0xFFFF give longer names.
    std::snprintf(hidName, sizeof hidName, "%04X:%04X:%04X.%04X", bus, vid, pid, m_nextHidSeq++);
    const std::string hidDir = parentDir + "/" + hidName;
    WriteFile(hidDir + "/report_descriptor", reportDescriptor);
    char uevent[128];
    // The uevent pads vid and pid to eight hex digits, unlike the four in the folder name.
    std::snprintf(uevent, sizeof uevent, "HID_ID=%04X:%08X:%08X", bus, vid, pid);
    WriteAttr(hidDir, "uevent", uevent);

    // hidraw numbers count up from 0 per object and also give the minor in the dev attribute.
    const int number = m_nextHidraw++;
    const std::string node = "hidraw" + std::to_string(number);
    const std::string rawDir = hidDir + "/hidraw/" + node;
    WriteAttr(rawDir, "dev", "247:" + std::to_string(number));
    // The links lead from the class entry to the hidraw folder, and from there via device to the
    // HID folder, which lies below its parent.
    Symlink(rawDir + "/device", hidDir);
    Symlink(SysRoot() + "/class/hidraw/" + node, rawDir);
    WriteFile(DevRoot() + "/" + node, {});
    return node;
}

std::string FakeSysfs::AddHidraw(const std::string &usbDeviceName, int iface,
                                 const std::vector<std::uint8_t> &reportDescriptor)
{
    const std::string dir = DeviceDir(usbDeviceName);
    std::ifstream vidIn(dir + "/idVendor");
    std::ifstream pidIn(dir + "/idProduct");
    unsigned vid = 0;
    unsigned pid = 0;
    // The IDs are read back from the device's hex attributes, so the HID device matches the USB
    // device; an unreadable file leaves 0.
    vidIn >> std::hex >> vid;
    pidIn >> std::hex >> pid;
    return AddHidDevice(InterfaceDir(usbDeviceName, iface), 0x0003, static_cast<std::uint16_t>(vid),
                        static_cast<std::uint16_t>(pid), reportDescriptor);
}

std::string FakeSysfs::AddNonUsbHidraw(std::uint16_t bus, std::uint16_t vid, std::uint16_t pid)
{
    const std::string parent = SysRoot() + "/devices/virtual/misc/uhid";
    MakeDirs(parent);
    // The parent lies under devices/virtual/misc/uhid, so no USB device is among its ancestors.
    // The report descriptor is a fixed two bytes.
    return AddHidDevice(parent, bus, vid, pid, {0x05, 0x01});
}

std::string FakeSysfs::AddScsiBlock(const std::string &hostParent, const FakeDisk &disk)
{
    // Each parent folder gets one host number: a second disk on the same interface (another LUN)
    // reuses it, while a new parent takes the next number.
    auto [it, added] = m_hosts.emplace(hostParent, m_nextHost);
    if (added)
        ++m_nextHost;
    const std::string host = std::to_string(it->second);
    const std::string scsiDir =
        hostParent + "/host" + host + "/target" + host + ":0:0/" + host + ":0:0:" + std::to_string(disk.lun);
    WriteAttr(scsiDir, "type", std::to_string(disk.scsiType));
    WriteAttr(scsiDir, "vendor", Padded(disk.vendor, 8));
    WriteAttr(scsiDir, "model", Padded(disk.model, 16));
    WriteAttr(scsiDir, "rev", Padded(disk.rev, 4));

    BlockInfo info;
    std::string name;
    // Type 5 makes sr devices with minor equal to their count (sr0 is 11:0, sr1 is 11:1). Other
    // types get sd letters with 16 minors per disk: sda is 8:0 and sdb is 8:16, and AddPartition
    // adds the partition number to that.
    if (disk.scsiType == 5)
    {
        name = "sr" + std::to_string(m_nextCdRom);
        info.major = 11;
        info.minor = static_cast<unsigned>(m_nextCdRom++);
    }
    else
    {
        name = std::string("sd") + static_cast<char>('a' + m_nextDisk);
        info.major = 8;
        info.minor = static_cast<unsigned>(16 * m_nextDisk++);
    }
    info.dir = scsiDir + "/block/" + name;
    WriteAttr(info.dir, "dev", std::to_string(info.major) + ":" + std::to_string(info.minor));
    WriteAttr(info.dir, "removable", disk.removable ? "1" : "0");
    WriteAttr(info.dir, "size", "7864320");
    // The device link leads from the block folder back to the SCSI device folder.
    Symlink(info.dir + "/device", scsiDir);
    return AddBlock(name, info);
}

std::string FakeSysfs::AddBlock(const std::string &name, const BlockInfo &info)
{
    Symlink(SysRoot() + "/class/block/" + name, info.dir);
    // The /sys/dev/block entry is named by the numbers, for example "8:16" for sdb.
    Symlink(SysRoot() + "/dev/block/" + std::to_string(info.major) + ":" + std::to_string(info.minor),
            info.dir);
    WriteFile(DevRoot() + "/" + name, {});
    // Recording the entry lets BlockDir, BlockNode, AddPartition and AddMount find it. The same
    // name added again overwrites the earlier entry.
    m_blocks[name] = info;
    return name;
}

std::string FakeSysfs::AddUsbDisk(const std::string &usbDeviceName, int iface, const FakeDisk &disk)
{
    const std::string ifDir = InterfaceDir(usbDeviceName, iface);
    WriteAttr(ifDir, "bInterfaceClass", "08");
    WriteAttr(ifDir, "bInterfaceSubClass", "06");
    // Only the driver name "uas" gives protocol 62; any other name gives 50.
    WriteAttr(ifDir, "bInterfaceProtocol", disk.driver == "uas" ? "62" : "50");
    const std::string driverDir = SysRoot() + "/bus/usb/drivers/" + disk.driver;
    MakeDirs(driverDir);
    // The driver link is made once per interface, since create_symlink throws when the link
    // already exists, for example for a second LUN.
    if (!fs::is_symlink(ifDir + "/driver"))
        Symlink(ifDir + "/driver", driverDir);
    return AddScsiBlock(ifDir, disk);
}

std::string FakeSysfs::AddInternalDisk(const FakeDisk &disk)
{
    char port[32];
    // The port takes its number from the host AddScsiBlock is about to assign. With no earlier
    // hosts this is ata1 with host0; after one USB disk it is ata2 with host1.
    std::snprintf(port, sizeof port, "ata%d", m_nextHost + 1);
    return AddScsiBlock(SysRoot() + "/devices/pci0000:00/0000:00:17.0/" + port, disk);
}

std::string FakeSysfs::AddPartition(const std::string &diskName, int number)
{
    // at() throws out_of_range for an unknown disk. The partition folder lies inside the disk's
    // folder.
    const BlockInfo &disk = m_blocks.at(diskName);
    const std::string name = diskName + std::to_string(number);
    BlockInfo info;
    info.dir = disk.dir + "/" + name;
    info.major = disk.major;
    // For example, sdb (8:16) and number 1 give sdb1 at 8:17.
    info.minor = disk.minor + static_cast<unsigned>(number);
    WriteAttr(info.dir, "dev", std::to_string(info.major) + ":" + std::to_string(info.minor));
    WriteAttr(info.dir, "partition", std::to_string(number));
    WriteAttr(info.dir, "size", "7862272");
    return AddBlock(name, info);
}

std::string FakeSysfs::BlockDir(const std::string &blockName) const
{
    const auto it = m_blocks.find(blockName);
    if (it == m_blocks.end())
        throw std::invalid_argument("no such fake block device: " + blockName);
    return it->second.dir;
}

std::string FakeSysfs::BlockDevNumbers(const std::string &blockName) const
{
    const auto it = m_blocks.find(blockName);
    if (it == m_blocks.end())
        throw std::invalid_argument("no such fake block device: " + blockName);
    return std::to_string(it->second.major) + ":" + std::to_string(it->second.minor);
}

std::string FakeSysfs::BlockNode(const std::string &blockName) const
{
    // This call is made only for the invalid_argument it throws on an unknown name.
    BlockDir(blockName);
    return DevRoot() + "/" + blockName;
}

void FakeSysfs::AddMount(const std::string &blockName, const std::string &mountPoint,
                         const std::string &fsType, const std::string &root)
{
    // Mount IDs start at 30 and grow by one per call; the same number serves as the shared peer
    // group.
    const int id = m_nextMountId++;
    // Only the root and the mount point are escaped. For example, sda1 at "/media/usb stick" gives
    // "30 1 8:1 / /media/usb\040stick rw,nosuid,nodev,relatime shared:30 - vfat /dev/sda1 rw".
    AddMountInfoLine(std::to_string(id) + " 1 " + BlockDevNumbers(blockName) + " " + EscapeMountField(root) +
                     " " + EscapeMountField(mountPoint) + " rw,nosuid,nodev,relatime shared:" +
                     std::to_string(id) + " - " + fsType + " /dev/" + blockName + " rw");
}

void FakeSysfs::AddMountInfoLine(const std::string &line)
{
    // Append mode keeps earlier lines, so mountinfo lists mounts in call order.
    std::ofstream out(ProcRoot() + "/self/mountinfo", std::ios::binary | std::ios::app);
    out << line << '\n';
}
} // namespace vxtest
