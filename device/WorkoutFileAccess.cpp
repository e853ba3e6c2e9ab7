/*
 * Reads and writes the workout file through one descriptor held by WorkoutFileAccess. Opening an
 * existing file, reading, writing, flushing and dropping cached pages go through the replaceable
 * calls in g_calls, falling back to vxsys when a member is empty. Create and Close always call
 * vxsys directly. Reads and writes loop until every byte is moved, and any shortfall is a failure.
 */
#include "device/WorkoutFileAccess.h"

#include "platform/sys/Files.h"

#include <cerrno>
#include <mutex>
#include <optional>

namespace
{
// Guards g_calls. Each System* helper copies its function under the lock and calls the copy after
// releasing it, so a concurrent SetWorkoutFileSystemCalls never swaps a call mid-use and a slow
// test hook does not hold the lock.
std::mutex g_callsMutex;
WorkoutFileSystemCalls g_calls;

std::int64_t SystemRead(int fd, void *data, std::size_t length, std::int64_t offset)
{
    std::function<std::int64_t(int, void *, std::size_t, std::int64_t)> read;
    {
        std::lock_guard<std::mutex> lock(g_callsMutex);
        read = g_calls.read;
    }
    return read ? read(fd, data, length, offset) : vxsys::ReadFileAt(fd, data, length, offset);
}

std::int64_t SystemWrite(int fd, const void *data, std::size_t length, std::int64_t offset)
{
    std::function<std::int64_t(int, const void *, std::size_t, std::int64_t)> write;
    {
        std::lock_guard<std::mutex> lock(g_callsMutex);
        write = g_calls.write;
    }
    return write ? write(fd, data, length, offset) : vxsys::WriteFileAt(fd, data, length, offset);
}

int SystemFlush(int fd)
{
    std::function<int(int)> flush;
    {
        std::lock_guard<std::mutex> lock(g_callsMutex);
        flush = g_calls.flush;
    }
    return flush ? flush(fd) : vxsys::FlushFile(fd);
}

int SystemDropCache(int fd)
{
    std::function<int(int)> drop;
    {
        std::lock_guard<std::mutex> lock(g_callsMutex);
        drop = g_calls.dropCache;
    }
    return drop ? drop(fd) : vxsys::DropCachedPages(fd);
}

int SystemOpen(const std::string &path)
{
    std::function<int(const std::string &)> open;
    {
        std::lock_guard<std::mutex> lock(g_callsMutex);
        open = g_calls.open;
    }
    return open ? open(path) : vxsys::OpenFile(path, vxsys::FileAccess::ReadWrite);
}
} // namespace

// Replaces all five members at once; a member left empty brings back the vxsys call it stands for.
void SetWorkoutFileSystemCalls(WorkoutFileSystemCalls calls)
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    g_calls = std::move(calls);
}

WorkoutFileAccess::~WorkoutFileAccess()
{
    Close();
}

bool WorkoutFileAccess::Open(const std::string &path)
{
    // Closing first means a reopened object never leaks its previous descriptor; an empty path
    // then fails without reaching the open call.
    Close();
    if (path.empty())
        return false;
    m_fd = SystemOpen(path);
    return m_fd >= 0;
}

bool WorkoutFileAccess::Create(const std::string &path)
{
    Close();
    if (path.empty())
        return false;
    // Unlike Open, this bypasses the replaceable open call.
    m_fd = vxsys::OpenFile(path, vxsys::FileAccess::CreateForWriting);
    return m_fd >= 0;
}

WorkoutFileAccess::ReadResult WorkoutFileAccess::ReadAll(std::vector<std::uint8_t> &bytes,
                                                         std::size_t maxLength)
{
    bytes.clear();
    const std::optional<std::uint64_t> fileLength = m_fd < 0 ? std::nullopt : vxsys::RegularFileLength(m_fd);
    // No length (no descriptor, or vxsys reports none) and a zero-length file both count as
    // Failed.
    if (!fileLength || *fileLength == 0)
        return ReadResult::Failed;
    // Checked before anything is allocated: a 5000-byte file with a maxLength of 4096 returns
    // TooLong with bytes left empty.
    if (*fileLength > maxLength)
        return ReadResult::TooLong;
    const std::size_t length = static_cast<std::size_t>(*fileLength);
    bytes.assign(length, 0);
    std::size_t done = 0;
    while (done < length)
    {
        // Positional reads at offset done do not depend on the descriptor's file position. For a
        // 1000-byte file whose first read returns 600, the next read asks for 400 bytes at offset
        // 600.
        const std::int64_t n =
            SystemRead(m_fd, bytes.data() + done, length - done, static_cast<std::int64_t>(done));
        // A read interrupted by a signal is retried; any other negative result, or 0 before the
        // length is reached, fails.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // The file ended early or could not be read: no image rather than one padded with zeros.
            bytes.clear();
            return ReadResult::Failed;
        }
        done += static_cast<std::size_t>(n);
    }
    return ReadResult::Ok;
}

WorkoutFileAccess::ReadResult WorkoutFileAccess::ReadAllFromDevice(std::vector<std::uint8_t> &bytes,
                                                                   std::size_t maxLength)
{
    bytes.clear();
    // Pages still waiting to be written would stay cached and be read back as if the device held them.
    if (m_fd < 0 || SystemFlush(m_fd) != 0 || SystemDropCache(m_fd) != 0)
        return ReadResult::Failed;
    return ReadAll(bytes, maxLength);
}

bool WorkoutFileAccess::WriteAll(std::span<const std::uint8_t> bytes)
{
    if (m_fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size())
    {
        // Writes from offset 0 without truncating, so a file longer than bytes keeps its old tail.
        const std::int64_t n =
            SystemWrite(m_fd, bytes.data() + done, bytes.size() - done, static_cast<std::int64_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    // The write succeeds only once the flush does.
    return SystemFlush(m_fd) == 0;
}

bool WorkoutFileAccess::Close()
{
    if (m_fd < 0)
        return true;
    const int fd = m_fd;
    m_fd = -1;
    // The descriptor is released even when close reports an error; retrying could close another file.
    return vxsys::CloseFile(fd);
}

bool ReadWorkoutFileAt(const std::string &path, std::vector<std::uint8_t> &bytes, std::size_t maxLength)
{
    WorkoutFileAccess file;
    // Short-circuits on a failed open; the destructor closes the file, and a close failure does
    // not change a read's result.
    return file.Open(path) && file.ReadAll(bytes, maxLength) == WorkoutFileAccess::ReadResult::Ok;
}

bool ReadWorkoutFileFromDevice(const std::string &path, std::vector<std::uint8_t> &bytes,
                               std::size_t maxLength)
{
    WorkoutFileAccess file;
    return file.Open(path) && file.ReadAllFromDevice(bytes, maxLength) == WorkoutFileAccess::ReadResult::Ok;
}

bool WriteWorkoutFileAt(const std::string &path, std::span<const std::uint8_t> bytes)
{
    WorkoutFileAccess file;
    if (!file.Open(path))
        return false;
    const bool written = file.WriteAll(bytes);
    // Close runs even when the write failed, and both must succeed for true.
    return file.Close() && written;
}
