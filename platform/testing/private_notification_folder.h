// A change-notification folder of the program's own (TARN_CHANGE_NOTIFY_DIR), removed at exit,
// so that the processes of a test or benchmark announce to each other only and never reach the
// user's other programs. Set up during static initialisation, before any registration or
// announcement:
//
//   const std::string kNotificationFolder = platform::testing::UsePrivateNotificationFolder();
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace platform::testing {

inline std::string UsePrivateNotificationFolder() {
  char folder[] = "/tmp/tarn-change-notify-test-XXXXXX";
  const std::string path = mkdtemp(folder);
  setenv("TARN_CHANGE_NOTIFY_DIR", path.c_str(), 1);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(std::getenv("TARN_CHANGE_NOTIFY_DIR"), ignored);
  });
  return path;
}

}  // namespace platform::testing
