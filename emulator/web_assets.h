// The web view's page, script and style, built into the program from emulator/web/ so that
// the server needs no files beside it.
#pragma once

#include <string_view>

namespace emulator {

struct WebAsset {
  std::string_view name;  // "app.js"
  std::string_view type;  // its Content-Type
  std::string_view bytes;
};

// The asset of that name, or null.
const WebAsset* FindWebAsset(std::string_view name);

}  // namespace emulator
