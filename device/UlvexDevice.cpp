/*
 * Loads the vendor library (named in the environment, else beside the program, else through the
 * library search), binds its functions by name, and works out how a monitor of given IDs can be
 * reached. SetIds must come first: IsPresent and DetectType act on those IDs under the device
 * mutex. DetectType tries MTP, then a removable drive (mounting its volume through an installed
 * request if none is mounted), then HID. For the first supported entries, a model code from the
 * MTP version text or from the drive's Settings.dat must confirm the match. The drive letter it
 * records is what GetSerial and ReadModelCode use afterwards.
 */
#include "device/UlvexDevice.h"

#include "device/DeviceMutex.h"
#include "device/SupportedDevices.h"
#include "platform/dev/DeviceOpen.h"
#include "platform/dev/Storage.h"
#include "platform/sys/DeviceReport.h"
#include "platform/sys/Environment.h"
#include "platform/sys/Files.h"
#include "platform/sys/Module.h"
#include "platform/sys/TextConvert.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace
{
constexpr const char *kLibraryName = "libulvex.so";
// When this variable is set, its value is the only library the default constructor tries.
constexpr const char *kLibraryVariable = "VORMATIK_ULVEX_LIBRARY";

// "Settings.dat" holds the magic followed directly by the model code.
constexpr char kSettingsMagic[] = {'T', 'X', 'C', 'F', 'G'};
// Nine bytes: the five-byte magic plus the four-byte model code that must follow it.
constexpr std::size_t kSettingsMatch = sizeof kSettingsMagic + kModelCodeLength;
// Bytes read per step by ReadModelCode.
constexpr std::size_t kSettingsBlock = 200;

constexpr std::size_t kDevicePathSize = 300;
constexpr std::size_t kMtpVersionSize = 260;

bool IsValidHandle(ULVEX_HANDLE handle)
{
    return handle != ULVEX_INVALID_HANDLE_VALUE && handle >= 0;
}

// Compares only the first four bytes of code with each known code, so the text needs no
// terminating zero but must have four readable bytes; "VMB3 1.02" matches.
bool IsModelCode(const char *code)
{
    return std::any_of(kModelCodes.begin(), kModelCodes.end(), [&](const auto &known) {
        return std::memcmp(known.data(), code, kModelCodeLength) == 0;
    });
}

// The folder of the running program, with its trailing '/'; empty when it cannot be told.
std::string ProgramFolder()
{
    // A failed lookup, or a path with no '/', gives an empty folder, and the constructor then
    // skips the folder attempt.
    char16_t path[4096];
    if (GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]) == 0)
        return {};
    const std::string file = vxsys::Utf16ToUtf8(path);
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// Closes the file when ReadModelCode returns by any path.
struct FileCloser
{
    vxsys::FileHandle file;
    ~FileCloser() { vxsys::CloseFile(file); }
};
} // namespace

// The identity is the text after the path's second '#', with ASCII letters upper-cased and at most
// kIdentitySize - 1 characters; "usb#vid_x&pid_y#ab12cd" gives "AB12CD". Null arguments or fewer
// than two '#' return false and leave identity untouched. A path ending at the second '#' gives an
// empty identity.
bool MassStorageIdentityOfPath(const char *usbDevicePath, char *identity)
{
    if (!usbDevicePath || !identity)
        return false;
    const char *first = std::strchr(usbDevicePath, '#');
    const char *second = first ? std::strchr(first + 1, '#') : nullptr;
    if (!second)
        return false;
    // A short path ends the identity early; it never reaches past the path's end.
    const char *from = second + 1;
    std::size_t length = 0;
    while (length < UlvexDevice::kIdentitySize - 1 && from[length] != '\0')
    {
        const char c = from[length];
        identity[length] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        ++length;
    }
    identity[length] = '\0';
    return true;
}

// Nothing when the drive has no USB device path or the path yields no identity.
std::optional<std::string> DriveMonitorIdentity(char letter)
{
    const std::optional<std::string> path = vxdev::UsbDevicePathOfDrive(letter);
    char identity[UlvexDevice::kIdentitySize] = {};
    if (!path || !MassStorageIdentityOfPath(path->c_str(), identity))
        return std::nullopt;
    return std::string(identity);
}

namespace
{
// Guarded by its own mutex, not the device mutex. VolumeMount returns a copy, so DetectType runs
// the request without holding this lock.
std::mutex g_volumeMountMutex;
UlvexDevice::VolumeMountRequest g_volumeMount;

UlvexDevice::VolumeMountRequest VolumeMount()
{
    std::lock_guard lock(g_volumeMountMutex);
    return g_volumeMount;
}
} // namespace

void UlvexDevice::SetVolumeMountRequest(VolumeMountRequest request)
{
    std::lock_guard lock(g_volumeMountMutex);
    g_volumeMount = std::move(request);
}

std::uint16_t HexToU16(const char *text)
{
    return vxsys::Hex4ToU16(text);
}

// A null or empty argument leaves both IDs as they were; they are never changed one without the
// other.
void UsbIdPair::SetFromHex(const char *vendorId, const char *productId)
{
    if (!vendorId || !productId || vendorId[0] == '\0' || productId[0] == '\0')
        return;
    m_nVendorId = HexToU16(vendorId);
    m_nProductId = HexToU16(productId);
}

UlvexDevice::UlvexDevice()
    : m_hModule(nullptr), m_pfnIsUSBDevice(nullptr), m_pfnGetMscDeviceInfo(nullptr),
      m_pfnOpenUSBDevice(nullptr), m_pfnGetDriveLetterByVidPid(nullptr), m_pfnGetUSBDevicePath(nullptr),
      m_pfnGetVersionStringbyMtpInfo(nullptr), m_pfnOpenHIDDevice(nullptr), m_pfnSendMTPCmd(nullptr),
      m_pfnSendSCSICmd(nullptr), m_pfnOpenSCSIDevice(nullptr), m_nDeviceType(DeviceType::None),
      m_chDriveLetter(0), m_szVendorId{}, m_szProductId{}
{
    // A library named in the environment is the one meant, and the only one tried: a test that
    // asks for the simulated monitors' library must not quietly get the real one instead.
    const char *chosen = vxsys::EnvironmentOverride(kLibraryVariable);
    // A value with a '/' is loaded as a path. A plain name loads nothing, so Bind leaves every
    // function null rather than falling back to another library.
    if (chosen)
    {
        if (std::strchr(chosen, '/'))
            Load(chosen);
        Bind();
        return;
    }
    // With no variable set, the copy beside the program is tried first, then the plain name
    // through the library search.
    const std::string folder = ProgramFolder();
    if (!folder.empty())
        Load(folder + kLibraryName);
    if (!m_hModule)
        Load(kLibraryName);
    Bind();
}

UlvexDevice::UlvexDevice(const std::string &libraryPath)
    : m_hModule(nullptr), m_pfnIsUSBDevice(nullptr), m_pfnGetMscDeviceInfo(nullptr),
      m_pfnOpenUSBDevice(nullptr), m_pfnGetDriveLetterByVidPid(nullptr), m_pfnGetUSBDevicePath(nullptr),
      m_pfnGetVersionStringbyMtpInfo(nullptr), m_pfnOpenHIDDevice(nullptr), m_pfnSendMTPCmd(nullptr),
      m_pfnSendSCSICmd(nullptr), m_pfnOpenSCSIDevice(nullptr), m_nDeviceType(DeviceType::None),
      m_chDriveLetter(0), m_szVendorId{}, m_szProductId{}
{
    // A plain name would send the load through the library search; this one means this file.
    if (libraryPath.find('/') != std::string::npos)
        Load(libraryPath);
    Bind();
}

UlvexDevice::~UlvexDevice()
{
    Unload();
}

void UlvexDevice::Load(const std::string &path)
{
    // A failed load leaves m_hModule null, which Bind and Unload check.
    m_hModule = LoadLibraryW(vxsys::Utf8ToUtf16(path).c_str());
}

void UlvexDevice::Bind()
{
    if (!m_hModule)
        return;
    // A function missing from the library leaves its pointer null; every caller here checks its
    // pointer before calling.
    const auto bind = [this](auto &entry, const char *name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(m_hModule, name));
    };
    bind(m_pfnIsUSBDevice, "IsUSBDevice");
    bind(m_pfnGetMscDeviceInfo, "GetMscDeviceInfo");
    bind(m_pfnOpenUSBDevice, "OpenUSBDevice");
    bind(m_pfnGetDriveLetterByVidPid, "GetDriveLetterByVidPid");
    bind(m_pfnGetUSBDevicePath, "GetUSBDevicePath");
    bind(m_pfnGetVersionStringbyMtpInfo, "GetVersionStringbyMtpInfo");
    bind(m_pfnOpenHIDDevice, "OpenHIDDevice");
    bind(m_pfnSendMTPCmd, "SendMTPCmd");
    bind(m_pfnSendSCSICmd, "SendSCSICmd");
    bind(m_pfnOpenSCSIDevice, "OpenSCSIDevice");
}

// The pointers are cleared along with the handle, so none is left pointing into the freed library.
void UlvexDevice::Unload()
{
    if (!m_hModule)
        return;
    FreeLibrary(m_hModule);
    m_hModule = nullptr;
    m_pfnIsUSBDevice = nullptr;
    m_pfnGetMscDeviceInfo = nullptr;
    m_pfnOpenUSBDevice = nullptr;
    m_pfnGetDriveLetterByVidPid = nullptr;
    m_pfnGetUSBDevicePath = nullptr;
    m_pfnGetVersionStringbyMtpInfo = nullptr;
    m_pfnOpenHIDDevice = nullptr;
    m_pfnSendMTPCmd = nullptr;
    m_pfnSendSCSICmd = nullptr;
    m_pfnOpenSCSIDevice = nullptr;
}

void UlvexDevice::SetIds(const char *vendorId, const char *productId)
{
    if (!vendorId || !productId)
        return;
    // Zero-filling and copying one character less than the buffer keeps both IDs terminated; a
    // longer text is cut short.
    std::memset(m_szVendorId, 0, sizeof m_szVendorId);
    std::memset(m_szProductId, 0, sizeof m_szProductId);
    std::strncpy(m_szVendorId, vendorId, sizeof m_szVendorId - 1);
    std::strncpy(m_szProductId, productId, sizeof m_szProductId - 1);
}

// True for the product IDs of the first kModelCheckedEntries entries, whose match needs a model
// code. The whole zero-filled buffer is compared, so only an exact ID counts.
bool UlvexDevice::NeedsModelCode() const
{
    for (std::size_t i = 0; i < kModelCheckedEntries; ++i)
        if (std::memcmp(m_szProductId, kSupportedDevices[i].szProductId, sizeof m_szProductId) == 0)
            return true;
    return false;
}

bool UlvexDevice::IsPresent()
{
    DeviceLock lock(DeviceMutex());
    // The USB open is tried before the HID open. The first valid handle is closed at once, since
    // only presence is asked.
    for (const auto open : {m_pfnOpenUSBDevice, m_pfnOpenHIDDevice})
    {
        if (!open)
            continue;
        const ULVEX_HANDLE handle = open(m_szVendorId, m_szProductId);
        if (IsValidHandle(handle))
        {
            vxdev::CloseHandle(handle);
            return true;
        }
    }
    return false;
}

void UlvexDevice::DetectType()
{
    DeviceLock lock(DeviceMutex());
    // Cleared so that ReportUnmounted reflects only this call's mount request.
    m_lastVolumeMount = {};
    if (m_pfnGetVersionStringbyMtpInfo)
    {
        char manufacturer[ULVEX_MANUFACTURER_SIZE] = {};
        char version[kMtpVersionSize] = {};
        // Without a device out-pointer the library gives its reference back itself.
        if (m_pfnGetVersionStringbyMtpInfo(HexToU16(m_szVendorId), HexToU16(m_szProductId), manufacturer,
                                           version, sizeof version, nullptr) &&
            version[0] != '\0')
        {
            // A version that lacks the model code falls through to the drive and HID checks rather
            // than ending detection.
            if (!NeedsModelCode() || IsModelCode(version))
            {
                m_nDeviceType = DeviceType::Mtp;
                return;
            }
        }
    }
    if (m_pfnGetDriveLetterByVidPid)
    {
        char letter = 0;
        // Cleared so that UnmountedDiskReport can only find a report left by this lookup.
        vxsys::ClearLastDeviceReport();
        bool found =
            m_pfnGetDriveLetterByVidPid(m_szVendorId, m_szProductId, ULVEX_DRIVE_REMOVABLE, &letter) != 0;
        // A volume that nothing mounted has no drive: on a desktop without an automounter it is
        // mounted here, as a file manager would, and looked for again.
        if (!found)
        {
            // Read before the mount request runs, so it is the library's report of this lookup.
            const std::optional<vxsys::DeviceReport> unmounted = UnmountedDiskReport();
            if (const VolumeMountRequest request = VolumeMount())
            {
                m_lastVolumeMount = request(HexToU16(m_szVendorId), HexToU16(m_szProductId));
                // The drive is looked up again only when the request reports the volume mounted.
                if (m_lastVolumeMount.status == vxudisks::VolumeMountOutcome::Status::Mounted)
                    found = m_pfnGetDriveLetterByVidPid(m_szVendorId, m_szProductId, ULVEX_DRIVE_REMOVABLE,
                                                        &letter) != 0;
            }
            if (!found)
                ReportUnmounted(unmounted);
        }
        if (found)
        {
            // Stored before the model check because ReadModelCode reads Settings.dat from this
            // letter. It stays set even when the code fails and detection moves on to HID.
            m_chDriveLetter = letter;
            std::uint32_t code = 0;
            // The four code bytes are read raw into the integer, and IsModelCode compares them as
            // characters.
            if (!NeedsModelCode() ||
                (ReadModelCode(&code) && IsModelCode(reinterpret_cast<const char *>(&code))))
            {
                m_nDeviceType = DeviceType::MassStorage;
                return;
            }
        }
    }
    if (m_pfnOpenHIDDevice)
    {
        const ULVEX_HANDLE handle = m_pfnOpenHIDDevice(m_szVendorId, m_szProductId);
        if (IsValidHandle(handle))
        {
            vxdev::CloseHandle(handle);
            m_nDeviceType = DeviceType::Hid;
            return;
        }
    }
    // Reached when every route fails, including when the library provides none of these functions.
    m_nDeviceType = DeviceType::None;
}

std::optional<vxsys::DeviceReport> UlvexDevice::UnmountedDiskReport()
{
    // Only a storage step report whose detail starts with kNoMountedVolumeStep counts as an
    // unmounted disk.
    std::optional<vxsys::DeviceReport> report = vxsys::LastDeviceReport();
    if (report && report->area == vxsys::DeviceArea::Storage && report->cause == vxsys::DeviceCause::Step &&
        report->detail.rfind(vxsys::kNoMountedVolumeStep, 0) == 0)
        return report;
    return std::nullopt;
}

void UlvexDevice::ReportUnmounted(const std::optional<vxsys::DeviceReport> &unmountedDisk) const
{
    using Status = vxudisks::VolumeMountOutcome::Status;
    using Failure = vxsys::VolumeMountFailure;
    // For example "ABCD:5D01", prefixed to the reported reason.
    const std::string ids = std::string(m_szVendorId) + ":" + m_szProductId;
    std::optional<Failure> failure;
    // NothingToMount and Mounted give no failure, so only an unmounted disk the library found is
    // reported, as NotAsked.
    switch (m_lastVolumeMount.status)
    {
    case Status::ServiceAbsent:
        failure = Failure::ServiceAbsent;
        break;
    case Status::Refused:
        failure = Failure::Refused;
        break;
    case Status::NoAnswer:
        failure = Failure::NoAnswer;
        break;
    case Status::NothingToMount:
    case Status::Mounted:
        break;
    }
    // The volume the request failed on, and why: the one cause the user must act on. Without a
    // request (or with nothing it could ask for), the disk the library found unmounted.
    if (failure)
        vxsys::ReportDevice(vxsys::DeviceArea::Storage, vxsys::DeviceCause::NotMounted,
                            static_cast<int>(*failure),
                            m_lastVolumeMount.device.empty() && unmountedDisk ? unmountedDisk->subject
                                                                              : m_lastVolumeMount.device,
                            ids + "; " + m_lastVolumeMount.reason);
    else if (unmountedDisk)
        vxsys::ReportDevice(vxsys::DeviceArea::Storage, vxsys::DeviceCause::NotMounted,
                            static_cast<int>(Failure::NotAsked), unmountedDisk->subject, ids);
}

bool UlvexDevice::GetSerial(char *identity)
{
    // Only after DetectType has chosen mass storage.
    if (!identity || m_nDeviceType != DeviceType::MassStorage || !m_pfnGetUSBDevicePath)
        return false;
    char path[kDevicePathSize] = {};
    char parentId[kDevicePathSize] = {};
    if (!m_pfnGetUSBDevicePath(m_szVendorId, m_szProductId, path, sizeof path, parentId, sizeof parentId))
        return false;
    // Forces termination even if the library filled the whole buffer.
    path[sizeof path - 1] = '\0';
    return MassStorageIdentityOfPath(path, identity);
}

bool UlvexDevice::GetDriveLetter(char *letter)
{
    if (!letter || !m_pfnGetDriveLetterByVidPid)
        return false;
    return m_pfnGetDriveLetterByVidPid(m_szVendorId, m_szProductId, ULVEX_DRIVE_REMOVABLE, letter) != 0;
}

bool UlvexDevice::ReadModelCode(std::uint32_t *modelCode)
{
    if (!modelCode)
        return false;
    // For letter E this gives "E:\Settings.dat", which TranslateDrivePath turns into a local path;
    // empty means the drive cannot be mapped.
    std::u16string drivePath(1, static_cast<char16_t>(static_cast<unsigned char>(m_chDriveLetter)));
    drivePath += u":\\Settings.dat";
    const std::string path = vxdev::TranslateDrivePath(drivePath);
    if (path.empty())
        return false;
    // Opened without waiting (a named pipe would otherwise wait for a writer, for ever, while the
    // device mutex is held), then read only when it is a regular file.
    const vxsys::FileHandle file = vxsys::OpenFile(path, vxsys::FileAccess::ReadWithoutWaiting);
    if (file == vxsys::kNoFile)
        return false;
    const FileCloser closer{file};
    if (!vxsys::RegularFileLength(file))
        return false;

    // The blocks are searched with the last bytes of the previous block in front, so a magic
    // (or its code) that straddles two blocks is found as well. A magic counts when it starts
    // within the read limit; its code may lie just behind it.
    constexpr std::size_t kReadLimit = kSettingsReadLimit + kSettingsMatch - 1;
    // Room for the 8 carried bytes plus one 200-byte block.
    unsigned char window[kSettingsMatch - 1 + kSettingsBlock];
    std::size_t carried = 0;
    std::size_t total = 0;
    while (total < kReadLimit)
    {
        const std::size_t wanted = std::min(kSettingsBlock, kReadLimit - total);
        const std::int64_t got =
            vxsys::ReadFileAt(file, window + carried, wanted, static_cast<std::int64_t>(total));
        // An interrupted read is retried at the same offset.
        if (got < 0 && errno == EINTR)
            continue;
        // End of file or an error before any magic is found means no model code.
        if (got <= 0)
            return false;
        total += static_cast<std::size_t>(got);
        const std::size_t filled = carried + static_cast<std::size_t>(got);
        // A magic within the last 8 bytes of the window cannot be matched yet; it is carried
        // forward and tested on the next pass.
        for (std::size_t at = 0; at + kSettingsMatch <= filled; ++at)
        {
            if (std::memcmp(window + at, kSettingsMagic, sizeof kSettingsMagic) == 0)
            {
                std::memcpy(modelCode, window + at + sizeof kSettingsMagic, kModelCodeLength);
                return true;
            }
        }
        // After the first 200 bytes, bytes 192..199 move to the front and the next read lands
        // behind them at file offset 200.
        carried = std::min(filled, kSettingsMatch - 1);
        std::memmove(window, window + filled - carried, carried);
    }
    return false;
}
