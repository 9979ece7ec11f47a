// Reading the run's section of the INI file into its watch settings.
#pragma once

namespace tolvaren {

// True when the settings were read and are valid.
bool LoadWatchSettings();

}  // namespace tolvaren
