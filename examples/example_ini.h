// The example INI file and parameter file of the package, as their bytes.
#pragma once

#include <string_view>

namespace tolvaren {

std::string_view ExampleIniBytes();
std::string_view ExampleParamBytes();

}  // namespace tolvaren
