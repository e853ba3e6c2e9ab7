#pragma once

#include <string>
#include <string_view>

class CTXCommandLineInfo;

// The log-in read from standard input, for callers that must not put it in an argument vector
// (every local user can read those while the program starts, before any wipe can run). With the
// flag --login-stdin the program reads the user id and the stored password text from standard
// input, one line each, and logs that user in exactly as the two command-line parameters would.
namespace vxapp
{
// The flag, as it stands on the command line.
inline constexpr const char *kLoginStdinFlag = "--login-stdin";

// Longest line taken, in bytes; a longer one gives no log-in rather than a cut-off text.
inline constexpr std::size_t kMaxLoginLineBytes = 1024;
// How long the program waits for both lines in all; a caller that never sends them gets the
// login page.
inline constexpr int kLoginInputWaitMs = 10000;

// Splits bytes read from standard input into the user id and the stored password text: two
// lines, each ended by "\n" (a "\r" before it is dropped; the second line may end with the input
// instead), both non-empty, valid UTF-8, with no zero byte, no other control character and no
// more than kMaxLoginLineBytes bytes. Anything after the second line is ignored. False, with both
// texts empty, when the input is not such a log-in.
bool ParseLoginInput(std::string_view bytes, std::u16string &user, std::u16string &password);

// Reads at most two lines (and never more than fits them) from descriptor fd, waiting no longer
// than waitMs for them, and parses them as above. A terminal is not read at all: the flag is for
// programs that pipe the texts in, and a person at a terminal has the login page. The bytes read
// are overwritten before returning.
bool ReadLoginInput(int fd, std::u16string &user, std::u16string &password, int waitMs = kLoginInputWaitMs);

// Called first thing in main (before anything can open a file that would take descriptor 0 when
// the program was started with it closed): when argv holds the flag, reads standard input and
// keeps what it gave for ApplyLoginInput.
void TakeLoginInputIfAsked(int argc, const char *const *argv);

// After the command line was parsed into info: when the flag was given, the log-in read from
// standard input replaces the command line's (both empty when none was read, so the login page
// shows), once: the texts kept are wiped then. Nothing otherwise.
void ApplyLoginInput(CTXCommandLineInfo &info);
} // namespace vxapp
