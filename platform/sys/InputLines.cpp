/*
 * Reads a descriptor in 256-byte chunks under one deadline, polling for the remaining time before
 * each read.
 */
#include "platform/sys/InputLines.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace vxsys
{
bool IsTerminal(int fd)
{
    return fd >= 0 && ::isatty(fd) != 0;
}

bool ReadLinesWithin(int fd, int lines, std::size_t cap, int waitMs, std::string &out, bool &ended)
{
    ended = false;
    if (fd < 0)
        return false;
    char chunk[256];
    int lineEnds = 0;
    std::size_t taken = 0;
    // A single deadline covers the whole loop. For example, with waitMs 500 and 300 ms spent, the
    // next poll waits at most 200.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (lineEnds < lines && taken < cap)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0)
            break;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        // An interrupted poll restarts with the time recomputed.
        if (polled < 0 && errno == EINTR)
            continue;
        // Zero means the time ran out; any other poll error also stops reading.
        if (polled <= 0)
            break;
        // Asking for at most cap - taken keeps the total within cap: with cap 300, the reads ask
        // for 256, then 44.
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, cap - taken));
        // EAGAIN from a non-blocking descriptor goes back to poll.
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
        {
            ended = got == 0;
            break;
        }
        out.append(chunk, static_cast<std::size_t>(got));
        taken += static_cast<std::size_t>(got);
        // Line ends are counted per chunk, so bytes after the last wanted line end in the same
        // chunk are appended too.
        lineEnds += static_cast<int>(std::count(chunk, chunk + got, '\n'));
    }
    // explicit_bzero is not removed by the optimiser as a dead store.
    explicit_bzero(chunk, sizeof chunk);
    return lineEnds >= lines || ended;
}
} // namespace vxsys
