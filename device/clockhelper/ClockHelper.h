#pragma once

#include <functional>
#include <string>
#include <sys/stat.h>

// The clock helper's whole work, apart from its start (Main.cpp): the one program that runs with
// CAP_SYS_RAWIO, which the kernel asks of a process that sends a vendor SCSI command to a disk.
// It takes exactly one argument, the absolute path of a block device node, and sends the mass-storage
// monitor's clock command, built from the computer's local time, to that node only when sysfs shows
// it is the whole disk of a supported monitor. Nothing else can be asked of it.
namespace vxclock
{
// Exit statuses.
enum class HelperStatus : int
{
    Sent = 0,
    Usage = 2,       // not exactly one argument, or not an absolute canonical path
    NotOpened = 3,   // the node could not be opened for reading and writing by the caller
    NotMonitor = 4,  // not a block device, or not the whole disk of a supported monitor
    NotSent = 5,     // the command failed, or the device did not complete it
    NoLocalTime = 6, // the local time could not be told
    NoPrivilege = 7, // the kernel refused the command: the helper lacks its capability
};

// What the helper reaches the system through; tests replace the parts they need.
struct HelperSystem
{
    std::string sysfsRoot = "/sys";
    // The node's identity as an open descriptor shows it (fstat when empty).
    std::function<bool(int fd, struct stat &info)> statNode;
};

// Runs the helper on its arguments (argv[0] is the program's name); nothing is sent unless every
// check passes. The command goes out through vxdev::ScsiPassThrough, whose SG_IO call the program's
// start puts behind the privilege (and tests behind a simulated disk).
HelperStatus RunClockHelper(int argc, const char *const *argv, const HelperSystem &system);

// The supported monitor's USB IDs: the vendor of the monitors and a product of the supported table.
bool IsSupportedMonitorId(unsigned vendorId, unsigned productId);
} // namespace vxclock
