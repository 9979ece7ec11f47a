#include "app/run_sequence.h"
#include "platform/platform_win32.h"
#include "platform/win32.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  // Never destroyed: a watcher thread may still use it while the process ends.
  static auto* platform = new tolvaren::Win32Platform;
  tolvaren::SetCurrentPlatform(platform);
  return tolvaren::RunProgram(tolvaren::win32::FromNative<tolvaren::InstanceHandle>(instance),
                              tolvaren::win32::FromWide(commandLine));
}
