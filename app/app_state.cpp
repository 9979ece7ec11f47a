#include "app/app_state.h"

namespace tolvaren {

AppState& App() {
  static AppState state;
  return state;
}

}  // namespace tolvaren
