#include "platform/module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/errors.h"
#include "platform/path.h"

namespace {

// Puts the host back as it was found, whatever a test announced.
class HostExecutableTest : public ::testing::Test {
 protected:
  ~HostExecutableTest() override {
    platform::SetHostExecutablePath(u"");
    platform::SetHostExecutableError(std::nullopt);
  }
};

std::u16string OwnExecutable() {
  return platform::PosixToWindowsPath(std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST_F(HostExecutableTest, DefaultsToTheRunningExecutable) {
  WCHAR path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_EQ(std::u16string(path, length), OwnExecutable());
  EXPECT_EQ(path[length], u'\0');
}

TEST_F(HostExecutableTest, AnnouncedPathReplacesIt) {
  const std::u16string announced = u"Z:\\opt\\shell\\explorer.exe";
  platform::SetHostExecutablePath(announced);
  WCHAR path[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, MAX_PATH), announced.size());
  EXPECT_EQ(std::u16string(path), announced);
}

TEST_F(HostExecutableTest, PathThatDoesNotFitIsTruncatedAndTerminated) {
  std::u16string long_path = u"Z:\\" + std::u16string(300, u'd') + u"\\host.exe";
  platform::SetHostExecutablePath(long_path);
  WCHAR path[MAX_PATH];
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, MAX_PATH), MAX_PATH);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(path), long_path.substr(0, MAX_PATH - 1));

  // A path of exactly the buffer's size leaves no room for the terminator.
  platform::SetHostExecutablePath(long_path.substr(0, 10));
  WCHAR small[10];
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 10), 10u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(small[9], u'\0');
}

TEST_F(HostExecutableTest, InjectedFailureAnswersZeroWithTheError) {
  platform::SetHostExecutableError(ERROR_ACCESS_DENIED);
  WCHAR path[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(ModuleHandle, FromAddressNamesTheObjectHoldingIt) {
  // This test is linked into the executable, so the address is the executable's.
  HMODULE module = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&OwnExecutable), &module));
  ASSERT_NE(module, nullptr);
  WCHAR path[MAX_PATH];
  DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  EXPECT_EQ(std::u16string(path, length), OwnExecutable());

  HMODULE main_program = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(0, nullptr, &main_program));
  EXPECT_EQ(main_program, module);
}

TEST(ModuleHandle, SharedObjectIsFoundByAddressAndByName) {
  HMODULE by_address = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<LPCWSTR>(&getpid), &by_address));
  WCHAR path[MAX_PATH];
  DWORD length = GetModuleFileNameW(by_address, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  std::u16string libc(path, length);
  EXPECT_EQ(libc.substr(0, 3), u"Z:\\");

  std::u16string file_name = libc.substr(libc.rfind(u'\\') + 1);
  HMODULE by_name = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(0, file_name.c_str(), &by_name));
  EXPECT_EQ(by_name, by_address);
}

TEST(ModuleHandle, UnknownModulesFail) {
  HMODULE module = reinterpret_cast<HMODULE>(1);
  EXPECT_FALSE(GetModuleHandleExW(0, u"no-such-module.so", &module));
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  WCHAR path[MAX_PATH];
  int not_a_module_base = 0;
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&not_a_module_base), path, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Process, IdIsThePosixOne) {
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

}  // namespace
