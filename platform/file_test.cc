/*
 * Checks creation and deletion of files through the Windows calls, by their last error and by what
 * std::filesystem then finds on disk. The fixture gives each test a folder with a subfolder "sub",
 * which serves as the name that is no file.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/errors.h"
#include "platform/path.h"

namespace {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
 protected:
  FileTest() { fs::create_directories(folder_ / "sub"); }
  ~FileTest() override { fs::remove_all(folder_); }

  std::u16string PathOf(const std::string& name) const {
    return platform::PosixToWindowsPath((folder_ / name).string());
  }
  // CreateFileW's CREATE_ALWAYS of `name`, closed at once: its last error, or its failure's.
  DWORD Create(const std::string& name) const {
    // A known wrong value, so a call that leaves the last error alone cannot pass for
    // ERROR_SUCCESS.
    SetLastError(ERROR_INVALID_HANDLE);  // what the call must replace
    const HANDLE file =
        CreateFileW(PathOf(name).c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // Read before CloseHandle, which may set the last error itself.
    const DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(file));
    }
    return error;
  }

  const fs::path folder_ =
      fs::path(::testing::TempDir()) / ("file_test-" + std::to_string(getpid()));
};

TEST_F(FileTest, CreateAlwaysMakesAnEmptyFileOrEmptiesTheOneThere) {
  EXPECT_EQ(Create("new.tmp"), ERROR_SUCCESS);
  EXPECT_EQ(fs::file_size(folder_ / "new.tmp"), 0u);
  std::ofstream(folder_ / "old.tmp") << "content";
  // This is a success with a message: the handle is valid, and the last error only tells that a
  // file was there. Its 7 bytes are gone afterwards.
  EXPECT_EQ(Create("old.tmp"), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(fs::file_size(folder_ / "old.tmp"), 0u);
  EXPECT_EQ(Create("sub"), ERROR_ACCESS_DENIED);  // a folder is no file
  // The missing part is the parent folder, so the error names the path and not the file.
  EXPECT_EQ(Create("missing/new.tmp"), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, DeleteFileRemovesAFileOnly) {
  std::ofstream(folder_ / "a.tmp") << "a";
  EXPECT_TRUE(DeleteFileW(PathOf("a.tmp").c_str()));
  EXPECT_FALSE(fs::exists(folder_ / "a.tmp"));
  // The file deleted above is now missing, and a folder is refused; each gives its own error.
  const struct {
    const char* name;
    DWORD error;
  } rows[] = {{"a.tmp", ERROR_FILE_NOT_FOUND}, {"sub", ERROR_ACCESS_DENIED}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(DeleteFileW(PathOf(row.name).c_str()));
    EXPECT_EQ(GetLastError(), row.error);
  }
  // The refused call must have left the folder in place.
  EXPECT_TRUE(fs::is_directory(folder_ / "sub"));
}

}  // namespace
