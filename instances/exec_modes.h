// What a run does to the watches that already run, by its exec mode.
#pragma once

namespace tolvaren {

// True when this run goes on to load its settings and watch.
bool ApplyExecMode();

}  // namespace tolvaren
