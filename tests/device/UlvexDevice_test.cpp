/*
 * Tests UlvexDevice, the wrapper around the Ulvex library, against a fake library whose State()
 * sets what its exports report and which counts the calls made to them. The tests cover hex ID
 * parsing, the supported-device table, loading and unloading the library, type detection, reading
 * the model code from a fixture drive's Settings.dat, extracting the serial, and looking up the
 * drive letter. Each test gives UlvexDevice the fake's path, sets the IDs, and usually calls
 * DetectType before the calls that depend on the type or on a stored drive letter. MonitorDrive
 * supplies a temporary drive, and the test feeds its letter to the fake.
 */
#include "device/SupportedDevices.h"
#include "device/UlvexDevice.h"

#include "tests/device/UlvexTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fake_ulvex/FakeUlvexLibrary.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using vxfake::FakeUlvexFunction;
using vxtest::FakeUlvexLibrary;

const SupportedDeviceEntry &Entry(std::size_t index)
{
    return kSupportedDevices[index];
}

// With RTLD_NOLOAD, dlopen returns a handle only when the module is already in the process and
// never loads it. It still adds a reference, so the dlclose is needed; without it the check itself
// would keep the module loaded and make later "not loaded" assertions fail.
bool ModuleLoaded(const std::string &path)
{
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}
} // namespace

TEST(HexToU16Test, FourDigitsOfEitherCase)
{
    EXPECT_EQ(HexToU16("12aB"), 0x12AB);
    EXPECT_EQ(HexToU16("12AB"), 0x12AB);
    EXPECT_EQ(HexToU16("3a7e"), 0x3A7E);
    EXPECT_EQ(HexToU16("ffff"), 0xFFFF);
    EXPECT_EQ(HexToU16("0000"), 0);
    // Only four digits count; a short text never reads past its end.
    EXPECT_EQ(HexToU16("123456"), 0x1234);
    // Missing digits count as zero but keep their positions, so "12" reads as 1, 2, 0, 0, which
    // gives 0x1200.
    EXPECT_EQ(HexToU16("12"), 0x1200);
    // A character that is not a hex digit counts as zero in its place: 1, 0, 3, 4 gives 0x1034.
    EXPECT_EQ(HexToU16("1x34"), 0x1034);
    EXPECT_EQ(HexToU16(nullptr), 0);
}

TEST(UsbIdPairTest, SetOnlyFromTwoTexts)
{
    UsbIdPair ids;
    EXPECT_EQ(ids.VendorId(), 0);
    EXPECT_EQ(ids.ProductId(), 0);
    ids.SetFromHex("3A7E", "5d01");
    EXPECT_EQ(ids.VendorId(), 0x3A7E);
    EXPECT_EQ(ids.ProductId(), 0x5D01);
    // Each pair has a null or empty text on one side, and the test expects the whole pair to be
    // rejected, so both IDs keep 0x3A7E and 0x5D01.
    for (const auto &[vendor, product] : std::vector<std::pair<const char *, const char *>>{
             {nullptr, "0001"}, {"0001", nullptr}, {"", "0001"}, {"0001", ""}})
    {
        ids.SetFromHex(vendor, product);
        EXPECT_EQ(ids.VendorId(), 0x3A7E);
        EXPECT_EQ(ids.ProductId(), 0x5D01);
    }
}

TEST(SupportedDevicesTest, OneVendorFourProductsOneExtendedHeader)
{
    char vendor[5];
    // "%04X" gives four upper-case digits, and EXPECT_STREQ compares case by case, so every vendor
    // text in the table must be written in upper case.
    std::snprintf(vendor, sizeof vendor, "%04X", VORMATIK_MONITOR_VENDOR_ID);
    std::set<std::string> products;
    std::vector<int> flags;
    for (const SupportedDeviceEntry &entry : kSupportedDevices)
    {
        EXPECT_STREQ(entry.szVendorId, vendor);
        EXPECT_EQ(std::strlen(entry.szProductId), 4u);
        products.insert(entry.szProductId);
        flags.push_back(entry.bExtendedHeader);
    }
    // The set drops duplicates, so its size equals the table size only if every product ID is
    // distinct.
    EXPECT_EQ(products.size(), kSupportedDevices.size());
    EXPECT_EQ(flags, (std::vector<int>{0, 0, 1, 0}));
    // Only the third flag is 1, so this line holds only if kHidEntry is index 2.
    EXPECT_EQ(kSupportedDevices[kHidEntry].bExtendedHeader, 1);

    std::set<std::string> codes;
    for (std::size_t i = 0; i < kModelCodes.size(); ++i)
        codes.insert(vxtest::ModelCodeText(i));
    // Twelve distinct texts in the set prove that at least twelve model codes exist and that none
    // repeats.
    EXPECT_EQ(codes.size(), 12u);
}

// ---- binding ----

TEST(UlvexBindingTest, PresenceThroughTheUsbDeviceElseTheHidInterface)
{
    FakeUlvexLibrary lib;
    UlvexDevice device(lib.Path());
    ASSERT_TRUE(device.IsLoaded());
    device.SetIds(Entry(0).szVendorId, Entry(0).szProductId);

    lib.State().usbOpens = true;
    lib.State().hidOpens = true;
    // The USB interface is tried first; because it opens, the HID interface is never asked, which
    // is why its count stays 0.
    EXPECT_TRUE(device.IsPresent());
    EXPECT_EQ(lib.Calls(vxfake::kOpenUSBDevice), 1);
    EXPECT_EQ(lib.Calls(vxfake::kOpenHIDDevice), 0);
    EXPECT_STREQ(lib.State().lastVendorId, Entry(0).szVendorId);
    EXPECT_STREQ(lib.State().lastProductId, Entry(0).szProductId);

    lib.State().usbOpens = false;
    // The counts add up across calls, so 1 here means the HID interface was asked once, and only
    // after the USB open failed.
    EXPECT_TRUE(device.IsPresent());
    EXPECT_EQ(lib.Calls(vxfake::kOpenHIDDevice), 1);

    lib.State().hidOpens = false;
    EXPECT_FALSE(device.IsPresent());
    // Every handle opened to look was closed again.
    EXPECT_EQ(lib.OpenHandles(), 0);
}

TEST(UlvexBindingTest, MissingExportsStayUnavailable)
{
    // The partial library has no OpenUSBDevice, GetVersionStringbyMtpInfo, SendMTPCmd or SendSCSICmd.
    FakeUlvexLibrary lib(vxtest::PartialFakeUlvexPath());
    // RTLD_NOLOAD succeeds because FakeUlvexLibrary already holds the module open.
    void *module = dlopen(lib.Path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    // These checks confirm that the export really is missing, so the rest of the test measures how
    // the device copes with an unbound function.
    EXPECT_EQ(dlsym(module, "OpenUSBDevice"), nullptr);
    EXPECT_NE(dlsym(module, "OpenHIDDevice"), nullptr);
    dlclose(module);
    UlvexDevice device(lib.Path());
    ASSERT_TRUE(device.IsLoaded());
    device.SetIds(Entry(3).szVendorId, Entry(3).szProductId);

    auto &state = lib.State();
    // Every flag is set to succeed, so any failure below can come only from the missing exports.
    state.usbOpens = state.hidOpens = state.scsiOpens = true;
    state.mtpFound = true;
    std::strcpy(state.mtpVersion, "1.0");
    state.driveFound = true;
    state.driveLetter = 'E';
    state.usbPathFound = true;
    // The serial is taken from the text after the second '#' and turned to upper case, so
    // "ser9#{x}" becomes "SER9#{X}".
    std::strcpy(state.usbDevicePath, "\\\\?\\usb#vid_3a7e&pid_5d04#ser9#{x}");

    // Presence falls to the HID interface; detection skips MTP and finds the drive.
    EXPECT_TRUE(device.IsPresent());
    EXPECT_EQ(lib.Calls(vxfake::kOpenHIDDevice), 1);
    // mtpFound is true, yet detection moves on to the drive, because GetVersionStringbyMtpInfo is
    // not bound.
    device.DetectType();
    EXPECT_EQ(device.GetDeviceType(), DeviceType::MassStorage);
    EXPECT_EQ(device.DriveLetter(), 'E');

    // What the bound exports give still works.
    char identity[UlvexDevice::kIdentitySize];
    ASSERT_TRUE(device.GetSerial(identity));
    EXPECT_STREQ(identity, "SER9#{X}");

    // The SCSI clock needs SendSCSICmd: the device is not even opened for it.
    EXPECT_FALSE(device.SetClockScsi());
    EXPECT_EQ(lib.Calls(vxfake::kOpenSCSIDevice), 0);
    EXPECT_FALSE(device.ReadMtpInfo());
    EXPECT_FALSE(device.SetClockMtp());
    EXPECT_EQ(lib.OpenHandles(), 0);
}

TEST(UlvexBindingTest, WithoutTheLibraryEveryOperationFailsQuietly)
{
    // The folder does not exist, so the load fails and every call below runs against an unloaded
    // device.
    UlvexDevice device(vxtest::TestRoot() + "/no-such-folder/libulvex.so");
    EXPECT_FALSE(device.IsLoaded());
    device.SetIds(Entry(0).szVendorId, Entry(0).szProductId);
    EXPECT_FALSE(device.IsPresent());
    device.DetectType();
    EXPECT_EQ(device.GetDeviceType(), DeviceType::None);
    // The buffers are filled in advance so that the test can show a failed call writes nothing to
    // them.
    char identity[UlvexDevice::kIdentitySize] = "unchanged";
    EXPECT_FALSE(device.GetSerial(identity));
    EXPECT_STREQ(identity, "unchanged");
    char letter = '?';
    EXPECT_FALSE(device.GetDriveLetter(&letter));
    EXPECT_EQ(letter, '?');
    std::uint32_t code = 7;
    EXPECT_FALSE(device.ReadModelCode(&code));
    EXPECT_FALSE(device.ReadMtpInfo());
    EXPECT_FALSE(device.SetClockMtp());
    EXPECT_FALSE(device.SetClockScsi());
    // Calling Unload twice on a device that never loaded is expected to do nothing and leave
    // IsLoaded false.
    device.Unload();
    device.Unload();
    EXPECT_FALSE(device.IsLoaded());
}

TEST(UlvexBindingTest, UnloadFreesTheLibraryOnceAndUnbindsEverything)
{
    FakeUlvexLibrary lib; // holds its own reference to the module
    {
        UlvexDevice device(lib.Path());
        ASSERT_TRUE(device.IsLoaded());
        device.SetIds(Entry(0).szVendorId, Entry(0).szProductId);
        lib.State().usbOpens = true;
        device.Unload();
        EXPECT_FALSE(device.IsLoaded());
        // A second Unload must not give up a reference it no longer holds: the test's own
        // reference keeps the module in the process.
        device.Unload();
        EXPECT_TRUE(ModuleLoaded(lib.Path()));
        EXPECT_FALSE(device.IsPresent());
        device.DetectType();
        EXPECT_EQ(device.GetDeviceType(), DeviceType::None);
        // Zero calls show that after Unload, IsPresent and DetectType give their empty answers
        // without reaching any export.
        EXPECT_EQ(lib.TotalCalls(), 0);
    } // the destructor after Unload does nothing either
    EXPECT_TRUE(ModuleLoaded(lib.Path()));
}

TEST(UlvexBindingTest, TheLastUnloadTakesTheLibraryOutOfTheProcess)
{
    const std::string path = vxtest::FakeUlvexPath();
    // This precondition makes the device's load the only reference, so its Unload must bring the
    // count to zero.
    ASSERT_FALSE(ModuleLoaded(path));
    UlvexDevice device(path);
    EXPECT_TRUE(ModuleLoaded(path));
    device.Unload();
    EXPECT_FALSE(ModuleLoaded(path));
}

TEST(UlvexBindingTest, TheLibraryBesideTheProgramIsFound)
{
    // The build puts a copy of libulvex.so beside this test program.
    char self[4096] = {};
    // readlink does not add a terminating NUL; reading at most size-1 bytes into a zero-filled
    // buffer keeps one.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string beside(self);
    // Keeping the slash with rfind('/')+1 turns, for example, "/build/tests/unit" into
    // "/build/tests/libulvex.so".
    beside = beside.substr(0, beside.rfind('/') + 1) + "libulvex.so";
    ASSERT_FALSE(ModuleLoaded(beside));
    // With no path given, the device is expected to load the copy beside the program.
    UlvexDevice device;
    EXPECT_TRUE(device.IsLoaded());
    EXPECT_TRUE(ModuleLoaded(beside));
    device.Unload();
    EXPECT_FALSE(ModuleLoaded(beside));
}

TEST(UlvexBindingTest, TheEnvironmentNamesTheOneLibraryToLoad)
{
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string beside(self);
    beside = beside.substr(0, beside.rfind('/') + 1) + "libulvex.so";
    const std::string fake = vxtest::FakeUlvexPath();
    const struct
    {
        const char *value;
        bool loadsFake;
    } cases[] = {
        {fake.c_str(), true},
        // Nothing else is tried in place of a named library, not even the one beside the program.
        {"/no such folder/libulvex.so", false},
        {"libulvex.so", false},
    };
    for (const auto &c : cases)
    {
        // The variable is set for this iteration only, so each device sees exactly one value.
        vxtest::ScopedEnv chosen("VORMATIK_ULVEX_LIBRARY", c.value);
        UlvexDevice device;
        EXPECT_EQ(device.IsLoaded(), c.loadsFake) << c.value;
        // The fake is loaded only in the first case. Because the device at the end of each
        // iteration is destroyed and its library unloaded, the later cases start without the fake
        // in the process.
        EXPECT_EQ(ModuleLoaded(fake), c.loadsFake) << c.value;
        // Not even the bare name "libulvex.so" may reach the copy beside the program.
        EXPECT_FALSE(ModuleLoaded(beside)) << c.value;
    }
    // Empty is unset.
    vxtest::ScopedEnv empty("VORMATIK_ULVEX_LIBRARY", "");
    // The variable is set but empty, and the device is expected to treat it as unset and fall back
    // to the copy beside the program.
    UlvexDevice device;
    EXPECT_TRUE(ModuleLoaded(beside));
}

// ---- detection ----

namespace
{
// One detection scenario: what the fake reports for the MTP lookup, the drive and the HID
// interface, which table entry supplies the IDs, and the type that should result.
struct DetectCase
{
    const char *name;
    std::size_t entry;
    // nullopt makes the MTP lookup fail; any value makes it succeed and report that version text,
    // even an empty one.
    std::optional<std::string> mtpVersion; // the MTP lookup succeeds with this version
    bool drive;
    std::optional<std::vector<std::uint8_t>> settings; // "Settings.dat" on the drive
    bool hid;
    DeviceType expected;
};

// The magic and the model code start at offset 10 of a 64-byte image, well inside the first block
// that is read.
std::vector<std::uint8_t> Settings(const char *code)
{
    return vxtest::SettingsImage(64, 10, code);
}
} // namespace

TEST(UlvexDetectTypeTest, TypeByMtpThenDriveThenHid)
{
    const std::string known = vxtest::ModelCodeText(5);
    // The cases set the order MTP, then drive, then HID. Entries 0 and 1 need a known model code,
    // from the MTP version or from Settings.dat; entry 3 needs neither. For example, entry 0 with
    // the MTP version "XQ99" fails the code check and falls to the drive, whose known settings
    // make it MassStorage.
    const DetectCase cases[] = {
        {"mtp with a known model code", 0, known + "-2.1.0", false, {}, true, DeviceType::Mtp},
        {"mtp with a known code, second entry",
         1,
         vxtest::ModelCodeText(11),
         false,
         {},
         true,
         DeviceType::Mtp},
        {"mtp of a checked entry with an unknown code falls to hid",
         1,
         "XQ99-2.1.0",
         false,
         {},
         true,
         DeviceType::Hid},
        {"mtp with an unknown code falls to the drive", 0, "XQ99", true, Settings(known.c_str()), true,
         DeviceType::MassStorage},
        {"mtp of an unchecked entry needs no code", 3, "1.0", false, {}, false, DeviceType::Mtp},
        {"mtp with an empty version is not mtp", 3, "", false, {}, false, DeviceType::None},
        {"drive with a known code", 0, {}, true, Settings(known.c_str()), true, DeviceType::MassStorage},
        {"drive with an unknown code falls to hid", 1, {}, true, Settings("ZZZZ"), true, DeviceType::Hid},
        {"drive without settings falls to hid", 0, {}, true, {}, true, DeviceType::Hid},
        {"drive without settings and no hid", 0, {}, true, {}, false, DeviceType::None},
        {"drive of an unchecked entry needs no settings", 3, {}, true, {}, true, DeviceType::MassStorage},
        {"hid model", kHidEntry, {}, false, {}, true, DeviceType::Hid},
        {"nothing", 0, {}, false, {}, false, DeviceType::None},
    };
    for (const DetectCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh drive and a fresh fake library, so no file or counter carries
        // over to the next case.
        vxtest::MonitorDrive drive;
        ASSERT_NE(drive.letter, 0);
        if (c.settings)
            drive.WriteFile("Settings.dat", *c.settings);

        FakeUlvexLibrary lib;
        auto &state = lib.State();
        state.mtpFound = c.mtpVersion.has_value();
        // snprintf fits the text into the fixed buffer; a case with no version writes "".
        std::snprintf(state.mtpVersion, sizeof state.mtpVersion, "%s", c.mtpVersion.value_or("").c_str());
        state.driveFound = c.drive;
        // The letter is always set, but the fake reports it only when driveFound is true.
        state.driveLetter = drive.letter;
        state.hidOpens = c.hid;

        UlvexDevice device(lib.Path());
        device.SetIds(Entry(c.entry).szVendorId, Entry(c.entry).szProductId);
        device.DetectType();
        EXPECT_EQ(device.GetDeviceType(), c.expected);
        if (c.drive)
        {
            EXPECT_EQ(device.DriveLetter(), drive.letter);
        }

        // The MTP lookup takes the IDs as numbers and hands out no device.
        ASSERT_EQ(state.mtpLookupCount, 1);
        EXPECT_EQ(state.mtpLookups[0].vendor, VORMATIK_MONITOR_VENDOR_ID);
        EXPECT_EQ(state.mtpLookups[0].product, HexToU16(Entry(c.entry).szProductId));
        // The device is expected to offer a version buffer of exactly 260 bytes.
        EXPECT_EQ(state.mtpLookups[0].versionCapacity, 260u);
        EXPECT_FALSE(state.mtpLookups[0].deviceWanted);
        // The drive lookup may not happen at all, for example when MTP already succeeded, so the
        // drive type is checked only when it was called.
        if (lib.Calls(vxfake::kGetDriveLetterByVidPid) > 0)
        {
            EXPECT_EQ(state.lastDriveType, 2);
        }
        // Whatever the result, detection must close every handle and free every MTP device it
        // used.
        EXPECT_EQ(lib.OpenHandles(), 0);
        EXPECT_EQ(state.liveMtpDevices, 0);
    }
}

TEST(UlvexDetectTypeTest, ADetectionFindsWhatIsThereNow)
{
    FakeUlvexLibrary lib;
    UlvexDevice device(lib.Path());
    device.SetIds(Entry(kHidEntry).szVendorId, Entry(kHidEntry).szProductId);
    lib.State().hidOpens = true;
    device.DetectType();
    EXPECT_EQ(device.GetDeviceType(), DeviceType::Hid);
    // A second DetectType must not keep the earlier Hid; the type is found again from what the
    // library reports now.
    lib.State().hidOpens = false;
    device.DetectType();
    EXPECT_EQ(device.GetDeviceType(), DeviceType::None);
}

// ---- model code ----

namespace
{
// Detects a drive of the first entry on a fixture drive and reads its model code.
std::optional<std::string> ModelCodeOf(const std::string &fileName, const std::vector<std::uint8_t> &bytes)
{
    vxtest::MonitorDrive drive;
    drive.WriteFile(fileName, bytes);
    FakeUlvexLibrary lib;
    lib.State().driveFound = true;
    lib.State().driveLetter = drive.letter;
    UlvexDevice device(lib.Path());
    device.SetIds(Entry(0).szVendorId, Entry(0).szProductId);
    device.DetectType(); // stores the drive letter
    EXPECT_EQ(device.DriveLetter(), drive.letter);
    std::uint32_t code = 0;
    if (!device.ReadModelCode(&code))
        return std::nullopt;
    // The four bytes of code are read in memory order, so the test expects ReadModelCode to store
    // them exactly as they appear in the file.
    return std::string(reinterpret_cast<const char *>(&code), 4);
}
} // namespace

TEST(UlvexModelCodeTest, TheFourBytesAfterTheMagic)
{
    struct Case
    {
        const char *name;
        std::string file;
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> expected;
    };
    // The magic is five bytes and the code four. The offsets place those nine bytes around
    // multiples of 200: 191+9 ends at 200, 196 and 193 split the magic or the code at 200, and 398
    // crosses 400. At 200, a 207-byte file leaves room for the magic but not the whole code.
    const Case cases[] = {
        {"at the start", "Settings.dat", vxtest::SettingsImage(50, 0, "VMA1"), "VMA1"},
        {"ending a block exactly", "Settings.dat", vxtest::SettingsImage(400, 191, "VMA2"), "VMA2"},
        {"magic across a block boundary", "Settings.dat", vxtest::SettingsImage(400, 196, "VMA3"), "VMA3"},
        {"code across a block boundary", "Settings.dat", vxtest::SettingsImage(400, 193, "VMA4"), "VMA4"},
        {"in a later block", "Settings.dat", vxtest::SettingsImage(1000, 777, "VMB1"), "VMB1"},
        {"across the second boundary", "Settings.dat", vxtest::SettingsImage(600, 398, "VMB2"), "VMB2"},
        {"the code is any four bytes", "Settings.dat", vxtest::SettingsImage(20, 3, "ab\x01z"), "ab\x01z"},
        {"lower-case file name", "settings.dat", vxtest::SettingsImage(30, 4, "VMC1"), "VMC1"},
        {"no magic", "Settings.dat", std::vector<std::uint8_t>(500, 'T'), std::nullopt},
        {"empty file", "Settings.dat", {}, std::nullopt},
        {"code cut off by the end", "Settings.dat", vxtest::SettingsImage(207, 200, "VMC2"), std::nullopt},
        {"another file", "Setting.dat", vxtest::SettingsImage(30, 4, "VMC1"), std::nullopt},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModelCodeOf(c.file, c.bytes), c.expected);
    }
}

TEST(UlvexModelCodeTest, TheFirstMagicCounts)
{
    auto bytes = vxtest::SettingsImage(300, 250, "VMB4");
    const auto first = vxtest::SettingsImage(300, 40, "VMB3");
    // Bytes 40 to 48 of the first image, its magic and code, are copied in, so the file holds a
    // magic at 40 and another at 250.
    std::copy(first.begin() + 40, first.begin() + 49, bytes.begin() + 40);
    EXPECT_EQ(ModelCodeOf("Settings.dat", bytes), "VMB3");
}

// A real settings file is a few hundred bytes; only its first kSettingsReadLimit bytes (and the
// code of a magic that starts inside them) are looked at, so a huge file costs no more than a small one.
TEST(UlvexModelCodeTest, OnlyTheStartOfAHugeFileIsRead)
{
    const std::size_t limit = UlvexDevice::kSettingsReadLimit;
    struct Case
    {
        const char *name;
        std::size_t offset;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"magic and code end at the limit", limit - 9, "VMA1"},
        {"magic starts just inside, its code lies beyond", limit - 1, "VMA1"},
        {"magic starts at the limit", limit, std::nullopt},
        {"magic far beyond", 4 * limit, std::nullopt},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // The 64 extra bytes make sure the file is long enough to hold the whole code even past
        // the limit.
        EXPECT_EQ(ModelCodeOf("Settings.dat", vxtest::SettingsImage(c.offset + 64, c.offset, "VMA1")),
                  c.expected);
    }
}

// "Settings.dat" that is a named pipe: a writer that sends the magic and a code stands behind it. Only
// a regular file is read, and the pipe is never waited on: with no writer the check would hang for ever
// while holding the device mutex.
TEST(UlvexModelCodeTest, ANamedPipeIsNoSettingsFile)
{
    vxtest::MonitorDrive drive;
    const std::string pipe = drive.mountPoint + "/Settings.dat";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // If the release reader below closes before the writer writes, the write would raise SIGPIPE
    // and kill the test process; ignoring the signal avoids that.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    // The writer's open waits for a reader; the test releases it below whether or not the check
    // opened the pipe.
    std::thread writer([&] {
        // A write-only open of a FIFO blocks until some reader opens it.
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        const char bytes[] = "TXCFGVMA1";
        [[maybe_unused]] const ssize_t written = ::write(fd, bytes, 9);
        ::close(fd);
    });
    FakeUlvexLibrary lib;
    lib.State().driveFound = true;
    lib.State().driveLetter = drive.letter;
    UlvexDevice device(lib.Path());
    device.SetIds(Entry(0).szVendorId, Entry(0).szProductId);
    device.DetectType();
    // Entry 0 needs a model code, and the pipe gives none, so the device cannot be classed as mass
    // storage.
    EXPECT_NE(device.GetDeviceType(), DeviceType::MassStorage);
    std::uint32_t code = 0x11111111;
    EXPECT_FALSE(device.ReadModelCode(&code));
    EXPECT_EQ(code, 0x11111111u);

    // O_NONBLOCK lets this open return without waiting; it counts as a reader, so the writer's
    // blocked open returns and join can finish.
    const int release = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (release >= 0)
        ::close(release);
    std::signal(SIGPIPE, previous);
}

// A folder of that name is no file either.
TEST(UlvexModelCodeTest, AFolderIsNoSettingsFile)
{
    vxtest::MonitorDrive drive;
    // The directory takes the file's name, so a lookup by name finds an entry that is not a
    // regular file.
    std::filesystem::create_directories(drive.mountPoint + "/Settings.dat");
    FakeUlvexLibrary lib;
    lib.State().driveFound = true;
    lib.State().driveLetter = drive.letter;
    UlvexDevice device(lib.Path());
    device.SetIds(Entry(0).szVendorId, Entry(0).szProductId);
    device.DetectType();
    std::uint32_t code = 0;
    EXPECT_FALSE(device.ReadModelCode(&code));
}

TEST(UlvexModelCodeTest, NoDriveLetterNoFile)
{
    FakeUlvexLibrary lib;
    UlvexDevice device(lib.Path());
    // Without SetIds and DetectType no drive letter is stored, so the read fails and leaves the
    // code untouched.
    std::uint32_t code = 0x11111111;
    EXPECT_FALSE(device.ReadModelCode(&code));
    EXPECT_EQ(code, 0x11111111u);
    EXPECT_FALSE(device.ReadModelCode(nullptr));
}

// ---- identity ----

namespace
{
// A mass-storage device of the fourth entry (no model check), so GetSerial may run.
struct SerialScene
{
    // lib is declared before device, so the fake's path exists when device is built, and device is
    // destroyed first.
    FakeUlvexLibrary lib;
    UlvexDevice device{lib.Path()};

    SerialScene()
    {
        lib.State().driveFound = true;
        lib.State().driveLetter = 'F';
        device.SetIds(Entry(3).szVendorId, Entry(3).szProductId);
        // Entry 3 needs no Settings.dat, so a found drive alone gives MassStorage.
        device.DetectType();
    }
};
} // namespace

TEST(UlvexSerialTest, UpToThirtyTwoCharactersAfterTheSecondHash)
{
    struct Case
    {
        const char *path;
        const char *identity; // null: GetSerial fails
    };
    // The second case is cut at 32 characters: "SER42" (5) plus "#{" (2) plus
    // "A5DCBF10-6530-11D2-901F-0" (25) makes 32. A path with fewer than two '#' marks fails, and
    // one that ends right after the second '#' gives an empty serial.
    const Case cases[] = {
        {"\\\\?\\usb#vid_3a7e&pid_5d04#0123456789abcdef0123456789abcdef#{a5dcbf10-6530-11d2-901f-"
         "00c04fb951ed}",
         "0123456789ABCDEF0123456789ABCDEF"},
        {"\\\\?\\usb#vid_3a7e&pid_5d04#ser42#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
         "SER42#{A5DCBF10-6530-11D2-901F-0"},
        {"\\\\?\\usb#vid_3a7e&pid_5d04#ab", "AB"},
        {"\\\\?\\usb#vid_3a7e&pid_5d04#", ""},
        {"\\\\?\\usb#vid_3a7e&pid_5d04", nullptr},
        {"no marks at all", nullptr},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.path);
        SerialScene scene;
        ASSERT_EQ(scene.device.GetDeviceType(), DeviceType::MassStorage);
        scene.lib.State().usbPathFound = true;
        std::snprintf(scene.lib.State().usbDevicePath, sizeof scene.lib.State().usbDevicePath, "%s", c.path);
        char buffer[48];
        // The 48-byte buffer is filled with 'x' so that a write past the 33-byte identity would
        // show.
        std::memset(buffer, 'x', sizeof buffer);
        const bool ok = scene.device.GetSerial(buffer);
        // Both lookups are expected to be offered 300-byte buffers.
        EXPECT_EQ(scene.lib.State().lastPathCapacity, 300u);
        EXPECT_EQ(scene.lib.State().lastParentIdCapacity, 300u);
        if (!c.identity)
        {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_STREQ(buffer, c.identity);
        // Nothing beyond the 33 bytes of the identity is written.
        EXPECT_EQ(buffer[UlvexDevice::kIdentitySize], 'x');
    }
}

TEST(UlvexSerialTest, OnlyAMassStorageDeviceWhosePathIsFound)
{
    SerialScene scene;
    char buffer[UlvexDevice::kIdentitySize] = "unchanged";
    scene.lib.State().usbPathFound = false;
    EXPECT_FALSE(scene.device.GetSerial(buffer));
    EXPECT_STREQ(buffer, "unchanged");
    EXPECT_FALSE(scene.device.GetSerial(nullptr));

    scene.lib.State().usbPathFound = true;
    std::strcpy(scene.lib.State().usbDevicePath, "\\\\?\\usb#vid_3a7e&pid_5d04#ser#{x}");
    scene.lib.State().driveFound = false;
    scene.lib.State().hidOpens = true;
    // The drive now fails, so detection falls to HID, and GetSerial must refuse without asking for
    // the device path.
    scene.device.DetectType();
    ASSERT_EQ(scene.device.GetDeviceType(), DeviceType::Hid);
    const int before = scene.lib.Calls(vxfake::kGetUSBDevicePath);
    EXPECT_FALSE(scene.device.GetSerial(buffer));
    EXPECT_EQ(scene.lib.Calls(vxfake::kGetUSBDevicePath), before);
}

TEST(UlvexDriveLetterTest, TheRemovableDriveOfTheIds)
{
    FakeUlvexLibrary lib;
    UlvexDevice device(lib.Path());
    device.SetIds(Entry(1).szVendorId, Entry(1).szProductId);
    char letter = '?';
    // With no drive reported, the call fails and leaves the letter as it was.
    EXPECT_FALSE(device.GetDriveLetter(&letter));
    EXPECT_EQ(letter, '?');
    lib.State().driveFound = true;
    lib.State().driveLetter = 'G';
    EXPECT_TRUE(device.GetDriveLetter(&letter));
    EXPECT_EQ(letter, 'G');
    // Drive type 2 is what the device passes to the lookup.
    EXPECT_EQ(lib.State().lastDriveType, 2);
    EXPECT_STREQ(lib.State().lastProductId, Entry(1).szProductId);
    EXPECT_FALSE(device.GetDriveLetter(nullptr));
}

TEST(UlvexIdsTest, IdsAreCutToFourCharacters)
{
    FakeUlvexLibrary lib;
    UlvexDevice device(lib.Path());
    device.SetIds("3a7e", "5d01");
    EXPECT_STREQ(device.VendorId(), "3a7e");
    device.SetIds("3A7E99", "5D0177");
    EXPECT_STREQ(device.VendorId(), "3A7E");
    EXPECT_STREQ(device.ProductId(), "5D01");
    // A null vendor makes SetIds reject the pair, so the product stays "5D01" and "0001" is not
    // taken.
    device.SetIds(nullptr, "0001");
    EXPECT_STREQ(device.ProductId(), "5D01");
}
