/*
 * Thin wrappers over POSIX descriptors: FileHandle is the raw descriptor, and OpenFile maps each
 * access mode to open flags. The other functions pass the descriptor straight to pread, pwrite,
 * fsync, posix_fadvise, fstat, stat or unlink and turn the result into the header's conventions.
 */
#include "platform/sys/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vxsys
{
FileHandle OpenFile(const std::string &path, FileAccess access)
{
    if (path.empty())
        return kNoFile;
    int fd = -1;
    // An open interrupted by a signal, such as one waiting on a named pipe, is retried with the
    // same flags.
    do
    {
        switch (access)
        {
        case FileAccess::ReadWrite:
            fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            break;
        case FileAccess::CreateForWriting:
            // The 0600 mode applies only when the file is created; an existing file keeps its mode
            // and is truncated to zero length.
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            break;
        case FileAccess::ReadWithoutWaiting:
            // O_NOCTTY keeps a terminal opened here from becoming the process's controlling
            // terminal.
            fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            break;
        }
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kNoFile : fd;
}

bool CloseFile(FileHandle file)
{
    // Any negative handle, kNoFile included, counts as already closed.
    if (file < 0)
        return true;
    return ::close(file) == 0;
}

std::optional<std::uint64_t> RegularFileLength(FileHandle file)
{
    struct stat st
    {
    };
    if (file < 0 || ::fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::int64_t ReadFileAt(FileHandle file, void *data, std::size_t length, std::int64_t offset)
{
    // Not retried on EINTR, and a short count is returned as is; the caller loops as needed.
    return ::pread(file, data, length, static_cast<off_t>(offset));
}

std::int64_t WriteFileAt(FileHandle file, const void *data, std::size_t length, std::int64_t offset)
{
    return ::pwrite(file, data, length, static_cast<off_t>(offset));
}

int FlushFile(FileHandle file)
{
    return ::fsync(file) == 0 ? 0 : -1;
}

int DropCachedPages(FileHandle file)
{
    // posix_fadvise returns its error number instead of setting errno, so it is copied into errno
    // to match the -1 convention.
    const int error = ::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
    if (error == 0)
        return 0;
    errno = error;
    return -1;
}

bool IsRegularFile(const std::string &path)
{
    struct stat st
    {
    };
    // stat follows links, so a link to a regular file counts.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DeleteFile(const std::string &path)
{
    return !path.empty() && ::unlink(path.c_str()) == 0;
}
} // namespace vxsys
