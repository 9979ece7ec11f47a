// Launching one command through the shell: a file and its parameters, a
// shortcut's target, or a folder in the folder browser.
#pragma once

#include <string_view>

#include "text/message_reporter.h"

namespace tolvaren {

// What the launches of one run share: whether COM has been set up for the
// shell, which happens once, before the first launch that needs it, and on
// the main thread. Owned by whoever runs the launches (one command list).
struct ShellSession {
  bool prepared = false;
  // Where each launch is logged as it is handed over (a "sync " one before
  // it is waited for), under `command`, the command as written; the shell
  // is then asked for every process it starts, to log its id. None: no log.
  const MessageReporter* log = nullptr;
  std::u16string_view command;
};

// Launches `text`; with `sync`, returns only after the started program has
// ended. The file and the parameters: split at the first "|", else the
// target of a shortcut named by a text that ends in ".lnk" once the
// environment's variables are put in (followed through the shell links it
// leads to, and started with the shortcut's own parameters and, for a
// desktop shell link, its working folder and show command; a shell link
// without a path goes to the shell as it is), else the whole text.
bool LaunchCommand(ShellSession* shell, bool sync, std::u16string_view text);

// Starts `file` with `parameters`, or opens it in the folder browser when it
// is a folder (its path quoted). The shell gets the file with the
// environment's variables put in; it must then be shorter than the path
// limit (a URL at most 900 characters), and a shell link must reach a file
// that is no link within four links. The parameters go as written. Every
// launch is handed over before this returns; with `sync`, it waits for the
// started program to end. True when the shell started it, and when `file` is
// empty.
bool LaunchFile(ShellSession* shell, std::u16string_view file, std::u16string_view parameters,
                bool sync);

}  // namespace tolvaren
