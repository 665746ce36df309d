// Test helpers for the service client's transport: a scratch per-user registry file.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"

namespace RuvuvOdorazazavOD::testing {

inline constexpr char16_t kTarnKey[] = u"Software\\Venmark\\Tarn";

// Points HKEY_CURRENT_USER at a file of its own for the object's life.
class ScratchRegistry {
 public:
  ScratchRegistry()
      : folder_(std::filesystem::temp_directory_path() /
                ("tarn-transport-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(folder_);
    setenv("TARN_REGISTRY_USER", (folder_ / "user.reg").c_str(), 1);
  }
  ~ScratchRegistry() {
    unsetenv("TARN_REGISTRY_USER");
    std::filesystem::remove_all(folder_);
  }

  void SetString(const char16_t* name, const std::u16string& value) const {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kTarnKey, name, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
  }
  void SetDword(const char16_t* name, DWORD value) const {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kTarnKey, name, REG_DWORD, &value, sizeof value),
              ERROR_SUCCESS);
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace RuvuvOdorazazavOD::testing
