#pragma once

#include <cstddef>
#include <string>

// Lines a program is handed on a descriptor (standard input), read with a bound on their count,
// their bytes and the time they may take.
namespace vxsys
{
// True when the descriptor is a terminal (a person typing, not a program piping text in).
bool IsTerminal(int fd);

// Appends to `out` what arrives on fd until `lines` line ends came, `cap` bytes were read, the
// input ended (`ended` then true) or `waitMs` passed. The read never asks for more than `cap`
// bytes in all, and whatever passed through its own buffer is overwritten before it returns; the
// caller wipes `out`. True when the lines came or the input ended, false when time ran out, the cap
// was reached first or reading failed.
bool ReadLinesWithin(int fd, int lines, std::size_t cap, int waitMs, std::string &out, bool &ended);
} // namespace vxsys
