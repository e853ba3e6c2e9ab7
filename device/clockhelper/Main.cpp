// vormatik-clock: sets a mass-storage monitor's clock for the program, which may not send the
// vendor command itself. Installed with the file capability cap_sys_rawio=ep and nothing else; the
// capability is effective only for the one SG_IO call and is gone from every set right after it.
#include "device/clockhelper/ClockHelper.h"

#include "platform/dev/ScsiPassThrough.h"

#include <cerrno>
#include <cstdlib>
#include <linux/capability.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
constexpr unsigned kRawIoBit = 1u << CAP_SYS_RAWIO; // in the first of the two words

bool GetCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool SetCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Keeps at most CAP_SYS_RAWIO, permitted but not effective (a start as root loses the rest too).
void KeepOnlyRawIoDormant()
{
    __user_cap_data_struct data[2] = {};
    if (!GetCapabilities(data))
        return;
    const unsigned permitted = data[0].permitted & kRawIoBit;
    data[0] = {0, permitted, 0};
    data[1] = {0, 0, 0};
    SetCapabilities(data);
}

void DropAllCapabilities()
{
    __user_cap_data_struct data[2] = {};
    SetCapabilities(data);
}

int PrivilegedSgIo(int fd, sg_io_hdr_t &header)
{
    __user_cap_data_struct data[2] = {};
    if (GetCapabilities(data))
    {
        data[0].effective = data[0].permitted & kRawIoBit;
        SetCapabilities(data);
    }
    const int rc = ::ioctl(fd, SG_IO, &header);
    const int error = errno;
    DropAllCapabilities();
    errno = error;
    return rc;
}
} // namespace

int main(int argc, char **argv)
{
    // Nothing of the caller's environment counts: no roots, no library, no locale, no time zone
    // (the local time is the system's). The loader already ignored LD_* (a file capability makes
    // the start a secure one).
    ::clearenv();
    KeepOnlyRawIoDormant();
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    vxdev::SetSgIo(&PrivilegedSgIo);

    vxclock::HelperSystem system;
    const vxclock::HelperStatus status = vxclock::RunClockHelper(argc, argv, system);
    DropAllCapabilities();
    return static_cast<int>(status);
}
