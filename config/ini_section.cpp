#include "config/ini_section.h"

namespace tolvaren {

// Stand-in until the INI reader exists: the settings always load.
bool LoadWatchSettings() { return true; }

}  // namespace tolvaren
