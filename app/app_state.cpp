/*
 * Keeps one lazily created heap record behind a replaceable pointer.
 */
#include "app/app_state.h"

namespace tolvaren {
namespace {

AppState*& Slot() {
  static AppState* state = new AppState;
  return state;
}

}  // namespace

AppState& App() { return *Slot(); }

void ResetApp() {
  // References from earlier App() calls dangle afterwards.
  delete Slot();
  Slot() = new AppState;
}

}  // namespace tolvaren
