#include <cstdlib>

#include "app/run_sequence.h"
#include "platform/platform_win32.h"
#include "platform/win32.h"

// A program without a console has nowhere to print why it was terminated.
// Replacing the run-time's verbose handler keeps its name demangler and
// formatted printing (60 KB) out of the executable.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  // Before anything may load a DLL: a DLL planted in the program's or the
  // current folder would run inside the program.
  tolvaren::LimitDllSearchToSystemFolder();
  // Never destroyed: a watcher thread may still use it while the process ends.
  static auto* platform = new tolvaren::Win32Platform;
  tolvaren::SetCurrentPlatform(platform);
  return tolvaren::RunProgram(tolvaren::native::FromNative<tolvaren::InstanceHandle>(instance),
                              tolvaren::native::FromWide(commandLine));
}
