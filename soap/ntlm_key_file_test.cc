#include "soap/ntlm_key_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "soap/md4.h"
#include "soap/negotiate_test_util.h"

namespace soap {
namespace {

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string hex;
  char digits[3];
  for (std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return hex;
}

// The NT hash of an ASCII password, in capitals.
std::string NtHashOf(const std::string& password) {
  std::string wide;
  for (char c : password) wide += {c, '\0'};
  std::string hex;
  for (char c : Hex(Md4({reinterpret_cast<const std::uint8_t*>(wide.data()), wide.size()}))) {
    hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return hex;
}

TEST(Md4, DigestsTheStandardsTestSuite) {
  const struct {
    std::string message;
    std::string digest;
  } rows[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {"message digest", "d9130a8164549fe818874806e1c7014b"},
      // Longer than one block.
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    EXPECT_EQ(
        Hex(Md4({reinterpret_cast<const std::uint8_t*>(row.message.data()), row.message.size()})),
        row.digest);
  }
}

TEST(NtlmKeyFile, CarriesEachPasswordsNtHashInAFileOfThisUsersAlone) {
  const testing::ScratchUserFile users(
      "# the service's users\n"
      "TESTDOM:alice:password\r\n"
      "not a user\n"
      "EXAMPLE:bob:p:with:colons\n",
      /*as_default=*/false);
  std::filesystem::path derived;
  std::string error;
  {
    std::unique_ptr<NtlmKeyFile> file;
    ASSERT_EQ(NtlmKeyFile::Derive(users.path(), &file, &error), S_OK) << error;
    derived = file->path();
    std::stringstream keys;
    keys << std::ifstream(derived).rdbuf();
    EXPECT_EQ(keys.str(),
              "TESTDOM\\alice:0:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:8846F7EAEE8FB117AD06BDD830B7586C:"
              "[U          ]:LCT-00000000:\n"
              "EXAMPLE\\bob:0:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:" +
                  NtHashOf("p:with:colons") + ":[U          ]:LCT-00000000:\n");
    struct stat info {};
    ASSERT_EQ(stat(derived.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(derived.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
  EXPECT_FALSE(std::filesystem::exists(derived.parent_path()));
  std::unique_ptr<NtlmKeyFile> none;
  EXPECT_EQ(NtlmKeyFile::Derive(users.path() + ".missing", &none, &error),
            WS_E_SECURITY_SYSTEM_FAILURE);
  EXPECT_NE(error.find(".missing"), std::string::npos) << error;
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace soap
