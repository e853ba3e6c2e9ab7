// Device link: binding and clock (`device/`)
// - `UlvexDevice.h`: the program's binding of `libulvex.so`, loaded with `LoadLibraryW` from the program's
//   own folder, else by its plain name (tests pass a path); ten exports are bound by `GetProcAddress` with
//   the types of `usbaccess/ulvex_api.h`, and an operation whose export is missing fails with 0 without
//   calling anything. The wrapper is also the record of the device being looked at (IDs, `DeviceType`, drive
//   letter): `IsPresent`, `DetectType` (MTP with a model code, else a removable drive whose "Settings.dat"
//   holds "TXCFG" and a model code, else HID; with no drive for the IDs it first asks the installed volume
//   mount request, see `platform/udisks/VolumeMount.h`), `GetSerial`, `GetDriveLetter`, `ReadModelCode`
//   (through `TranslateDrivePath`; blocks overlap, so a magic across a block edge is found; only a regular
//   file is read, opened `O_NONBLOCK` and checked with `fstat`, so a named pipe or a device node never blocks
//   the check that holds the device mutex; a magic counts when it starts within the first 64 KiB
//   (`kSettingsReadLimit`): the monitor's settings record is a few hundred bytes, and a huge file costs no
//   more than a small one). `UsbIdPair`, `HexToU16`.
// - The library carries its own copies of `platform/dev` and `platform/mtp`: seams installed in a test
//   process do not reach it. Tests of the binding load `tests/support/fake_ulvex/` (a module that answers
//   from a script and records calls, handles and references; a second module lacks some exports), and the
//   real library only against fixture sysfs/mount trees, which both copies find through the environment.
// - `VORMATIK_ULVEX_LIBRARY`, when it names a file (a path with '/'), is the one library `UlvexDevice()`
//   loads, with no fall-back (a value without '/' loads nothing); tests point the program at another build of
//   the library with it.
// - End-to-end tests use `libulvex-sim.so` (`tests/support/sim_ulvex/`, never installed): the library built
//   from the same sources with simulated monitors behind its own copies of the seams (MTP discovery: monitors
//   added through its `UlvexSim*` exports, each with "workout/FR.DAT" and the clock operations; SG_IO: a disk
//   that completes and records every command). `vxtest::SimUlvexLibrary` loads it, sets the variable, and
//   lists the same monitors in the program's MTP discovery through a C bridge, so the program's transfers and
//   the library's commands meet one monitor. HID exchanges use `tests/support/sim_hid` on the program's side;
//   USB, HID and drive lookups use fixture trees (`tests/device/SimulatedMonitors_test.cpp`).

#pragma once

#include "platform/sys/DeviceReport.h"
#include "platform/sys/Module.h"
#include "platform/udisks/VolumeMount.h"
#include "usbaccess/ulvex_api.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// How the monitor is reached.
enum class DeviceType : std::uint8_t
{
    None = 0,
    Mtp = 1,
    MassStorage = 2,
    Hid = 3,
};

// The 16-bit value of four hexadecimal digits (0-9, A-F, a-f), the first the most
// significant. The text's end stops the reading; a missing or non-hexadecimal character
// counts as the digit 0. A null text gives 0.
std::uint16_t HexToU16(const char *text);

// A mass-storage monitor's identity from its USB device path: up to 32 characters after the path's
// second '#', in upper case, written with its terminating zero (room for 33 bytes). False for a path
// with fewer than two '#'.
bool MassStorageIdentityOfPath(const char *usbDevicePath, char *identity);

// The identity of the mass-storage monitor whose disk holds the drive of a letter now, by the same
// rule; nothing when the letter's disk is on no USB device.
std::optional<std::string> DriveMonitorIdentity(char letter);

// The program's binding of the Ulvex library, and the record of the one device being looked
// at: its vendor and product ID text, its type and its drive letter.
//
// The library is loaded by file name; an export it lacks leaves that entry point unbound,
// and every operation that needs an unbound entry point fails (false, no type) without
// calling anything. A missing library leaves all of them unbound.
class UlvexDevice
{
  public:
    // The identity written by GetSerial: 32 characters and a terminating zero.
    static constexpr std::size_t kIdentitySize = 33;

    // Loads "libulvex.so" from the program's own folder, else by its plain name through the
    // system's library search. When VORMATIK_ULVEX_LIBRARY names a file (a path with a '/'),
    // that file is loaded instead and nothing else is tried (end-to-end tests load the
    // simulated monitors' variant of the library this way); a value without '/' loads nothing.
    // A process started with raised privileges ignores the variable.
    UlvexDevice();
    // Loads the library at exactly this path (tests, or a library kept elsewhere).
    explicit UlvexDevice(const std::string &libraryPath);
    ~UlvexDevice();
    UlvexDevice(const UlvexDevice &) = delete;
    UlvexDevice &operator=(const UlvexDevice &) = delete;

    // Frees the library and unbinds every entry point; nothing the second time. Every MTP
    // device reference has been given back by then (no operation keeps one).
    void Unload();
    bool IsLoaded() const { return m_hModule != nullptr; }

    // Takes the vendor and product ID texts (four hexadecimal digits each; longer text is
    // cut to four characters). Does nothing unless both are given.
    void SetIds(const char *vendorId, const char *productId);

    // A USB device, else a HID interface, with the IDs can be opened.
    bool IsPresent();
    // Decides the device type of the IDs: MTP, mass storage or HID, else none. Stores the
    // drive letter when it finds a drive. When the IDs have no drive, the volume mount request (if
    // one is installed) is asked to mount their volumes first, and the drive is looked for again.
    void DetectType();

    // Asks for the volumes of the USB device with these IDs that nothing has mounted to be mounted.
    // The program installs one that asks UDisks2 (platform/udisks); by default there is none, and a
    // volume nothing mounted has no drive.
    using VolumeMountRequest =
        std::function<vxudisks::VolumeMountOutcome(std::uint16_t vendorId, std::uint16_t productId)>;
    static void SetVolumeMountRequest(VolumeMountRequest request);
    // What came of the last request DetectType made (NothingToMount when it made none): why a volume
    // stayed unmounted, for the log.
    const vxudisks::VolumeMountOutcome &LastVolumeMount() const { return m_lastVolumeMount; }
    // A mass-storage monitor's identity (kIdentitySize bytes): up to 32 characters after the
    // second '#' of its USB device path, in upper case. False for another type, a path with
    // fewer than two '#', or when the path cannot be found.
    bool GetSerial(char *identity);
    // The letter of the removable drive of the IDs.
    bool GetDriveLetter(char *letter);
    // How far into "Settings.dat" a magic may start. The monitor writes its settings as a record of a
    // few hundred bytes with the nine bytes of magic and model code somewhere in it; 64 KiB (the
    // largest cluster of a FAT volume, so a file the monitor wrote in one cluster) holds any such
    // record with room to spare, and reading it takes no time however large the file claims to be.
    static constexpr std::size_t kSettingsReadLimit = 64 * 1024;

    // The four-byte model code after "TXCFG" in "Settings.dat" in the root of the stored
    // drive, as the bytes stand in the file. Only a regular file is read, never waited on (a
    // named pipe or a device node is no settings file), and only a magic that starts within its
    // first kSettingsReadLimit bytes counts.
    bool ReadModelCode(std::uint32_t *modelCode);

    // The device's clock commands, each holding the device mutex while it talks to the
    // device. ReadMtpInfo sends the operation that must succeed before the MTP clock is set.
    bool ReadMtpInfo();
    bool SetClockMtp();
    bool SetClockScsi();

    DeviceType GetDeviceType() const { return m_nDeviceType; }
    // The stored drive letter (meaningful for mass storage); 0 before any was found.
    char DriveLetter() const { return m_chDriveLetter; }
    const char *VendorId() const { return m_szVendorId; }
    const char *ProductId() const { return m_szProductId; }

  private:
    void Load(const std::string &path);
    void Bind();
    // The library's step of the drive lookup just made when it found the IDs' disk with nothing of
    // it mounted; nothing otherwise.
    static std::optional<vxsys::DeviceReport> UnmountedDiskReport();
    // A volume left without a drive is a warning: why the mount request failed, or, without one
    // (or with nothing it could ask for), the unmounted disk the library found.
    void ReportUnmounted(const std::optional<vxsys::DeviceReport> &unmountedDisk) const;
    // The product ID is that of one of the entries that need a model code.
    bool NeedsModelCode() const;
    // Holds the device mutex, takes the MTP device of the IDs and sends one operation without
    // parameters; the device is given back before the lock is.
    bool SendMtpCommand(unsigned short operationCode, unsigned int nextPhase, unsigned char *data,
                        unsigned int *dataLength);

    HMODULE m_hModule;
    decltype(&IsUSBDevice) m_pfnIsUSBDevice;
    decltype(&GetMscDeviceInfo) m_pfnGetMscDeviceInfo;
    decltype(&OpenUSBDevice) m_pfnOpenUSBDevice;
    decltype(&GetDriveLetterByVidPid) m_pfnGetDriveLetterByVidPid;
    decltype(&GetUSBDevicePath) m_pfnGetUSBDevicePath;
    decltype(&GetVersionStringbyMtpInfo) m_pfnGetVersionStringbyMtpInfo;
    decltype(&OpenHIDDevice) m_pfnOpenHIDDevice;
    decltype(&SendMTPCmd) m_pfnSendMTPCmd;
    decltype(&SendSCSICmd) m_pfnSendSCSICmd;
    decltype(&OpenSCSIDevice) m_pfnOpenSCSIDevice;
    DeviceType m_nDeviceType;
    char m_chDriveLetter;
    char m_szVendorId[5];
    char m_szProductId[5];
    vxudisks::VolumeMountOutcome m_lastVolumeMount;
};

// The vendor and product ID as numbers, both 0 until set.
class UsbIdPair
{
  public:
    UsbIdPair() = default;
    // Sets both with HexToU16 when both texts are given and not empty; otherwise nothing changes.
    void SetFromHex(const char *vendorId, const char *productId);
    std::uint16_t VendorId() const { return m_nVendorId; }
    std::uint16_t ProductId() const { return m_nProductId; }

  private:
    std::uint16_t m_nVendorId = 0;
    std::uint16_t m_nProductId = 0;
};
