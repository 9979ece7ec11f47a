#include "watch/watch_loop.h"

namespace tolvaren {

// Stand-in until the watch loop exists: the watch ends at once.
void RunWatch() {}

}  // namespace tolvaren
