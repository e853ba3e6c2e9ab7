// - `sharing/MapiMailSender.h`: the mail step over `xdg-email --utf8 [--to R] [--subject S] [--body B]
//   --attach PATH` (argv, texts UTF-8 whatever the UI language; every text follows its option, so a leading
//   '-' is never an option). The launcher is looked up at construction (`SetLauncher` changes it, tests use a
//   script); none that may run shows message 324 and starts nothing. `Send` waits for the launcher and is 1
//   only for exit code 0; exit code 3 (the desktop has no mail program the launcher can start) shows message
//   324 as a missing launcher does; a missing or relative attachment, or a text with an unpaired surrogate,
//   starts nothing. The main dialog's `OnShareOk` (`app/KVTDlgShare.cpp`) rebuilds the share page, then, only
//   when the last rendering saved the picture and its file is there, sends `WM_KVT_COUNINIT`, mails, and
//   sends `WM_KVT_COINIT`, with 500 ms sleeps after each message and in the sender's construction, all under
//   a `CWaitCursor`.

#pragma once

// Hands a file to the user's mail program, which opens its compose window with the file
// attached; the user adds the recipient, subject and text there. The mail program is reached
// through the desktop's mail launcher (xdg-email), started with an argument vector.

#include <string>

#include "platform/win/WinTypes.h"

class MapiMailSender
{
  public:
    // Finds the launcher. When there is none that may be run, message 324 is shown on the owner
    // in the given language and every Send fails without starting anything.
    MapiMailSender(HWND owner, LANGID language);
    ~MapiMailSender();
    MapiMailSender(const MapiMailSender &) = delete;
    MapiMailSender &operator=(const MapiMailSender &) = delete;

    // Each stores its text as UTF-8; a null text stores the empty text. Return 1.
    int SetRecipient(const char16_t *text);
    int SetSubject(const char16_t *text);
    int SetBody(const char16_t *text);
    // The full path of the one file to attach, as the file system names it.
    int SetAttachment(const char16_t *text);

    // Starts the launcher and waits for it: 1 when it exits with 0, else 0. Nothing is started
    // without a launcher, without an absolute attachment path, or when a text cannot be handed
    // over whole (an unpaired surrogate in it). A launcher that finds no mail program to start
    // (exit 3) is as good as none: message 324 is shown on the owner.
    int Send();

    // The launcher: a name looked up on PATH, or a path. Empty restores "xdg-email".
    static void SetLauncher(const std::u16string &program);

  private:
    std::string m_recipient;
    std::string m_subject;
    std::string m_body;
    std::string m_attachment;
    // The launcher's file, empty when none was found.
    std::string m_launcher;
    bool m_textsValid = true;
    HWND m_owner;
    LANGID m_language;
};
