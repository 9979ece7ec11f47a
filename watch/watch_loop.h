// The decision and polling loop of a watch, on the main thread.
#pragma once

namespace tolvaren {

void RunWatch();

}  // namespace tolvaren
