#include "platform/platform.h"

#include <cstdlib>

namespace tolvaren {
namespace {
Platform* current = nullptr;
}  // namespace

Platform& CurrentPlatform() {
  // Running without a platform is a programming error, not a run-time state.
  if (current == nullptr) std::abort();
  return *current;
}

Platform* SetCurrentPlatform(Platform* platform) {
  Platform* previous = current;
  current = platform;
  return previous;
}

}  // namespace tolvaren
