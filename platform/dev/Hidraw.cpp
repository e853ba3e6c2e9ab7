/*
 * Opens hidraw device nodes, sends and receives reports with a time-out, and fetches a node's
 * report descriptor. Writes and reads each set one deadline at the start, then loop: poll for
 * readiness with the time left, then try the transfer, retrying on EAGAIN or EINTR, so retries
 * never stretch the total wait. Failed opens and transfers are reported through
 * vxsys::ReportDevice with the node's path. A time-out counts as a step, other transfer errors as
 * failures, and a refused open as access denied.
 */
#include "platform/dev/Hidraw.h"

#include "platform/dev/DevRoots.h"
#include "platform/sys/DeviceReport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vxdev
{
namespace
{
// ReadHidrawDescriptor checks sizes against the kernel's limit, so the shared constant must equal
// it.
static_assert(kHidMaxDescriptorSize == HID_MAX_DESCRIPTOR_SIZE);

using Deadline = std::chrono::steady_clock::time_point;

Deadline DeadlineIn(int timeoutMs)
{
    // A negative time-out becomes 0: the deadline is now, and the poll only checks readiness once
    // without blocking.
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
}

int MillisecondsLeft(Deadline deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    // Capped at 2^30 ms so the cast to int for poll cannot overflow; a passed deadline gives 0, so
    // poll returns at once.
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// The node behind a descriptor, for a report.
std::string NodeOf(int fd)
{
    return DescriptorTarget(fd).value_or(ProcRoot() + "/self/fd/" + std::to_string(fd));
}

// A transfer that failed says why. A time-out is a step (a monitor that is not ready does not
// answer); an error of the node is a failure.
void ReportTransfer(int fd, int error, const char *what)
{
    vxsys::ReportDevice(vxsys::DeviceArea::Hid,
                        error == ETIMEDOUT ? vxsys::DeviceCause::Step : vxsys::DeviceCause::CommandFailed,
                        error, NodeOf(fd), what);
}

// Waits until the device is ready for events; false on time-out, error or hang-up, with the
// reason in errno (ETIMEDOUT for the time-out, EIO for an error or hang-up the poll reports).
bool WaitReady(int fd, short events, Deadline deadline)
{
    for (;;)
    {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
        if (ready < 0)
        {
            // A signal restarts the poll with the time left recomputed from the deadline, not the
            // full time-out.
            if (errno == EINTR)
                continue;
            return false;
        }
        if (ready == 0)
        {
            errno = ETIMEDOUT;
            return false;
        }
        if (entry.revents & events)
            return true;
        // POLLERR, POLLHUP or POLLNVAL without the wanted event
        errno = (entry.revents & POLLNVAL) ? EBADF : (entry.revents & POLLHUP) ? ENODEV : EIO;
        return false;
    }
}

bool Retry()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}
} // namespace

int OpenHidrawNode(const std::string &nodePath, bool nonBlocking)
{
    const int flags = O_RDWR | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0);
    int fd;
    do
        fd = ::open(nodePath.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        const int error = errno;
        const bool denied = error == EACCES || error == EPERM;
        vxsys::ReportDevice(vxsys::DeviceArea::Hid,
                            denied ? vxsys::DeviceCause::AccessDenied : vxsys::DeviceCause::Step, error,
                            nodePath, "open");
        // Reporting may change errno, so the open's own error is put back for the caller.
        errno = error;
        return -1;
    }
    return fd;
}

bool WriteHidrawReport(int fd, const std::uint8_t *bytes, std::size_t count, int timeoutMs)
{
    const Deadline deadline = DeadlineIn(timeoutMs);
    for (;;)
    {
        if (!WaitReady(fd, POLLOUT, deadline))
        {
            ReportTransfer(fd, errno, "report write");
            return false;
        }
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0)
        {
            // A non-blocking descriptor can still answer EAGAIN after poll said ready; the loop
            // polls again with the remaining time.
            if (Retry())
                continue;
            ReportTransfer(fd, errno, "report write");
            return false;
        }
        // A short write gives false without a report.
        return static_cast<std::size_t>(written) == count;
    }
}

long ReadHidrawReport(int fd, std::uint8_t *bytes, std::size_t capacity, int timeoutMs)
{
    const Deadline deadline = DeadlineIn(timeoutMs);
    for (;;)
    {
        if (!WaitReady(fd, POLLIN, deadline))
        {
            ReportTransfer(fd, errno, "report read");
            return -1;
        }
        const ssize_t got = ::read(fd, bytes, capacity);
        if (got < 0)
        {
            if (Retry())
                continue;
            ReportTransfer(fd, errno, "report read");
            return -1;
        }
        return static_cast<long>(got);
    }
}

bool ReadHidrawDescriptor(int fd, std::vector<std::uint8_t> &out)
{
    out.clear();
    if (fd < 0)
        return false;
    int size = 0;
    // A size of 0, or one above the fixed value array of hidraw_report_descriptor, is refused
    // before the second ioctl fills that array.
    if (ioctl(fd, HIDIOCGRDESCSIZE, &size) != 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE)
        return false;
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<__u32>(size);
    if (ioctl(fd, HIDIOCGRDESC, &descriptor) != 0)
        return false;
    // Only a complete fetch fills out; every failure leaves it empty and is not reported.
    out.assign(descriptor.value, descriptor.value + size);
    return true;
}
} // namespace vxdev
