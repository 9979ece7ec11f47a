// The example INI file of the package, as its bytes.
#pragma once

#include <string_view>

namespace tolvaren {

std::string_view ExampleIniBytes();

}  // namespace tolvaren
