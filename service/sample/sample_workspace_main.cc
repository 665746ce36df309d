// tarn-sample-workspace [--force] DIR: makes the sample workspace in DIR.
#include <cstdio>
#include <string_view>

#include "service/sample/sample_workspace.h"

int main(int argc, char** argv) {
  bool force = false;
  const char* folder = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--force") {
      force = true;
    } else if (folder == nullptr && !argument.starts_with("-")) {
      folder = argv[i];
    } else {
      folder = nullptr;
      break;
    }
  }
  if (folder == nullptr) {
    std::fprintf(stderr,
                 "usage: tarn-sample-workspace [--force] DIR\n"
                 "Makes the sample workspace in DIR (made when missing). --force adds it to a\n"
                 "folder that holds other files, replacing none of them.\n");
    return 2;
  }
  const service::Status status = service::MakeSampleWorkspace(folder, force);
  if (!status.ok()) {
    std::fprintf(stderr, "tarn-sample-workspace: %s\n", status.message().c_str());
    return 1;
  }
  std::printf("Sample workspace ready in %s\n", folder);
  return 0;
}
