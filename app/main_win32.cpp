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

// The standard library reports a broken limit (no memory, a length beyond a
// container's maximum) through these. Uncaught, as everything would be here,
// its own versions end in the handler above once the stack is unwound;
// ending at once is the same for the program, and keeps the exception
// classes, their strings and their unwinding out of it. All of them are
// defined, so that the library's own definitions are never linked beside.
namespace std {
void __throw_bad_exception() { std::abort(); }
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_bad_cast() { std::abort(); }
void __throw_bad_typeid() { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_domain_error(const char*) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_runtime_error(const char*) { std::abort(); }
void __throw_range_error(const char*) { std::abort(); }
void __throw_overflow_error(const char*) { std::abort(); }
void __throw_underflow_error(const char*) { std::abort(); }
void __throw_ios_failure(const char*) { std::abort(); }
void __throw_ios_failure(const char*, int) { std::abort(); }
void __throw_system_error(int) { std::abort(); }
void __throw_future_error(int) { std::abort(); }
void __throw_bad_function_call() { std::abort(); }
}  // namespace std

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
