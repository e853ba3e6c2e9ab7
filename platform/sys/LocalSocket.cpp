/*
 * Creates and connects AF_UNIX stream sockets for paths of any length. AddressFor builds the
 * address for both public calls: either the path itself, or a /proc/self/fd route through an
 * opened descriptor of the path's folder. Each call then makes a non-blocking socket. On failure
 * each call closes what it opened and keeps the errno of the step that failed.
 */
#include "platform/sys/LocalSocket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// The address for path: the path itself when it fits, else its file name below an opened
// descriptor of its folder (then returned in folderFd). False with errno set when neither fits.
bool AddressFor(const std::string &path, sockaddr_un &address, int &folderFd)
{
    folderFd = -1;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.find('\0') != std::string::npos)
    {
        errno = EINVAL;
        return false;
    }
    // Strictly less, so the zeroed last byte stays as terminator: with the 108-byte sun_path of
    // Linux, a 107-byte path fits and a 108-byte one takes the folder route.
    if (path.size() < sizeof address.sun_path)
    {
        std::memcpy(address.sun_path, path.data(), path.size());
        return true;
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
    {
        errno = ENAMETOOLONG;
        return false;
    }
    // For "/x.sock" the slash is at position 0, and the folder is the root.
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    // O_PATH gives a reference to the folder without reading it, which is enough for the kernel to
    // resolve the /proc route.
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // With descriptor 7 and the path "/very/long/home/run.sock", this is
    // "/proc/self/fd/7/run.sock".
    const std::string through = "/proc/self/fd/" + std::to_string(fd) + path.substr(slash);
    if (through.size() >= sizeof address.sun_path)
    {
        ::close(fd);
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, through.data(), through.size());
    folderFd = fd;
    return true;
}

void CloseKeepingErrno(int fd)
{
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    errno = error;
}
} // namespace

namespace vxsys
{
int ListenLocalSocket(const std::string &path, int &folderFd)
{
    sockaddr_un address{};
    if (!AddressFor(path, address, folderFd))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
    {
        CloseKeepingErrno(folderFd);
        folderFd = -1;
        return -1;
    }
    ::unlink(path.c_str());
    // The unlink just before removes a file left at path, without which bind fails with
    // EADDRINUSE; chmod then limits the new socket file to its owner.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0)
    {
        CloseKeepingErrno(fd);
        CloseKeepingErrno(folderFd);
        folderFd = -1;
        return -1;
    }
    return fd;
}

int ConnectLocalSocket(const std::string &path)
{
    sockaddr_un address{};
    int folderFd = -1;
    if (!AddressFor(path, address, folderFd))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int rc = -1;
    if (fd >= 0)
    {
        // Retried while a signal interrupts it; a connect that cannot finish at once on this
        // non-blocking socket fails.
        do
            rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        while (rc != 0 && errno == EINTR);
    }
    // Once connected the folder is no longer needed.
    CloseKeepingErrno(folderFd);
    if (rc != 0)
    {
        CloseKeepingErrno(fd);
        return -1;
    }
    return fd;
}
} // namespace vxsys
