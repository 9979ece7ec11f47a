#include "instances/exec_modes.h"

namespace tolvaren {

// Stand-in until instance control exists: every run goes on to watch.
bool ApplyExecMode() { return true; }

}  // namespace tolvaren
