/*
 * Runs the registry calls against files in a scratch folder and checks statuses, sizes, returned
 * bytes and the exact file text. The fixture sets the environment variables that choose the files
 * before a test's body runs, so the calls work on that folder and not on the user's own registry.
 * Data gets there through RegSetKeyValueW or as text written straight to the file, and is checked
 * through RegGetValueW or by reading the raw text. Two tests hand their calls to WalkFaults, which
 * makes file steps fail. The environment and the process values belong to the whole program, so
 * what a test leaves in them reaches the tests after it.
 */
#include "platform/registry.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "platform/debug_output.h"
#include "platform/errors.h"
#include "platform/testing/fault_walk.h"
#include "platform/text.h"

namespace {

// The file texts written out in the tests below spell this key again after the root's name, so a
// change here has to be made there too.
constexpr char16_t kKey[] = u"Software\\Venmark\\Tarn";

// Points both registry files at a scratch folder for the test's lifetime.
class RegistryTest : public ::testing::Test {
 protected:
  // The process id keeps two runs at the same time apart, and the test's name keeps the tests of
  // one run apart.
  RegistryTest()
      : folder_(std::filesystem::temp_directory_path() /
                ("tarn-registry-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    // Only the folder is made. Both files are absent until a test writes them, so the first
    // RegSetKeyValueW of a test has to create its file as well.
    std::filesystem::create_directories(folder_);
    // setenv copies the text, so the temporary path strings may end with the statement.
    setenv("TARN_REGISTRY_USER", user_file().c_str(), 1);
    setenv("TARN_REGISTRY_MACHINE", (folder_ / "machine.reg").c_str(), 1);
  }
  // EachFileSaysWhatChoseIt has already unset both variables when it gets here; unsetenv of an
  // absent name does nothing.
  ~RegistryTest() override {
    unsetenv("TARN_REGISTRY_USER");
    unsetenv("TARN_REGISTRY_MACHINE");
    std::filesystem::remove_all(folder_);
  }

  std::string user_file() const { return (folder_ / "user.reg").string(); }
  // Replaces the whole file without going through the registry. The temporary stream is closed at
  // the end of the statement, so the text is in the file before the next call reads it.
  void WriteUserFile(const std::string& text) const { std::ofstream(user_file()) << text; }
  // An absent file reads as an empty string, the same as an empty one.
  std::string ReadUserFile() const {
    std::stringstream text;
    text << std::ifstream(user_file()).rdbuf();
    return text.str();
  }

  // The size counts the terminator: 27 characters are stored as 28 * 2 = 56 bytes. A failed
  // ASSERT_EQ returns from this helper only; the test is marked as failed but runs on.
  static void SetString(LPCWSTR name, const std::u16string& value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, name, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
  }

  // The files in the scratch folder but the user's file and its lock: a temporary left behind.
  std::set<std::string> Strays() const {
    // A machine.reg would count as a stray too, so this suits only tests that leave the machine's
    // file unwritten.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      std::string name = entry.path().filename().string();
      if (name != "user.reg" && name != "user.reg.lock") names.insert(std::move(name));
    }
    return names;
  }

  // The paths of both files start from this folder, and the destructor removes it with all it
  // holds, so it must not be one that anything else uses.
  std::filesystem::path folder_;
};

TEST_F(RegistryTest, TypeAndSizeRules) {
  SetString(u"ShellServiceEndpoint", u"net.tcp://localhost:51001/x");
  // With the terminator this is 261 * 2 = 522 bytes, just 2 more than the 520 that the table
  // offers.
  SetString(u"Long", std::u16string(260, u'x'));
  SetString(u"Empty", u"");
  DWORD number = 26;
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, u"Number", REG_DWORD, &number, 4),
            ERROR_SUCCESS);

  // `size` also pins what a failure does to *pcbData: ERROR_MORE_DATA puts the needed size there,
  // while the other failures leave the caller's number as it was, which is why those rows repeat
  // buffer_bytes.
  struct Row {
    const char* name;
    const char16_t* value;
    DWORD flags;
    DWORD buffer_bytes;
    LSTATUS status;
    DWORD size;  // *pcbData afterwards
  } rows[] = {
      {"string fits", u"ShellServiceEndpoint", RRF_RT_REG_SZ, 520, ERROR_SUCCESS, 56},
      {"260 characters do not fit 520 bytes", u"Long", RRF_RT_REG_SZ, 520, ERROR_MORE_DATA, 522},
      {"empty string is its terminator", u"Empty", RRF_RT_REG_SZ, 520, ERROR_SUCCESS, 2},
      {"number read as a string", u"Number", RRF_RT_REG_SZ, 520, ERROR_UNSUPPORTED_TYPE, 520},
      {"string read as a number", u"Empty", RRF_RT_REG_DWORD, 4, ERROR_UNSUPPORTED_TYPE, 4},
      {"number", u"Number", RRF_RT_DWORD, 4, ERROR_SUCCESS, 4},
      {"any type", u"Number", RRF_RT_ANY, 4, ERROR_SUCCESS, 4},
      {"missing value", u"Absent", RRF_RT_REG_SZ, 520, ERROR_FILE_NOT_FOUND, 520},
      {"value names ignore case", u"SHELLSERVICEENDPOINT", RRF_RT_REG_SZ, 520, ERROR_SUCCESS, 56},
      {"no type allowed", u"Empty", 0, 520, ERROR_INVALID_PARAMETER, 520},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Larger than the size any row claims, so the call has to go by `size` to report that 522
    // bytes do not fit 520.
    BYTE buffer[600];
    DWORD size = row.buffer_bytes;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, row.value, row.flags, nullptr, buffer, &size),
              row.status);
    EXPECT_EQ(size, row.size);
  }

  WCHAR text[260];
  DWORD size = sizeof text;
  DWORD type = 0;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"SOFTWARE\\venmark\\TARN", u"ShellServiceEndpoint",
                         RRF_RT_REG_SZ, &type, text, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"net.tcp://localhost:51001/x");
  EXPECT_EQ(type, REG_SZ);

  // Asking for the size alone succeeds although `needed` starts at 0; ERROR_MORE_DATA is for a
  // buffer that was given and is too small.
  DWORD needed = 0;
  EXPECT_EQ(
      RegGetValueW(HKEY_CURRENT_USER, kKey, u"Long", RRF_RT_REG_SZ, nullptr, nullptr, &needed),
      ERROR_SUCCESS);
  EXPECT_EQ(needed, 522u);
  // The value exists, but under kKey: a value's name must not be found through another key.
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Other", u"Long", RRF_RT_REG_SZ, nullptr,
                         nullptr, &needed),
            ERROR_FILE_NOT_FOUND);
}

// The whole text is compared, so order counts too: the values go in as Path, default, Count, Raw
// and are expected with the default first and the others by name.
TEST_F(RegistryTest, FileIsTheEditorsFormat) {
  // The stored text is C:\dir "quoted". The file puts a backslash before the backslash and before
  // each quote, and the C++ literal below escapes those once more.
  SetString(u"Path", u"C:\\dir \"quoted\"");
  SetString(u"", u"default");
  DWORD number = 0x1a;
  RegSetKeyValueW(HKEY_CURRENT_USER, kKey, u"Count", REG_DWORD, &number, 4);
  const BYTE raw[] = {1, 2, 0xFE};
  RegSetKeyValueW(HKEY_CURRENT_USER, kKey, u"Raw", REG_BINARY, raw, 3);
  EXPECT_EQ(ReadUserFile(),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Venmark\\Tarn]\n"
            "@=\"default\"\n"
            "\"Count\"=dword:0000001a\n"
            "\"Path\"=\"C:\\\\dir \\\"quoted\\\"\"\n"
            "\"Raw\"=hex:01,02,fe\n");
}

TEST_F(RegistryTest, AwkwardValuesSurviveTheFile) {
  struct Row {
    const char* name;
    DWORD type;
    // Strings are given as little-endian UTF-16 bytes: the first row is a, line break, b and the
    // terminator. 0x00, 0xD8 is the code unit 0xD800, a surrogate that has no UTF-8 form of its
    // own, so it cannot go into the file as plain text.
    std::vector<BYTE> data;
  } rows[] = {
      {"string with a line break", REG_SZ, {'a', 0, '\n', 0, 'b', 0, 0, 0}},
      {"string with an unpaired surrogate", REG_SZ, {0x00, 0xD8, 0, 0}},
      {"string without its terminator", REG_SZ, {'a', 0}},
      {"long byte list wraps", REG_BINARY, std::vector<BYTE>(100, 0xAB)},
      {"empty byte list", REG_BINARY, {}},
      {"quad word", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"short dword", REG_DWORD, {1, 2}},
  };
  // All rows are stored before the first is read, each under its row's name, so a value written in
  // a form that does not parse would spoil the reads of the others too.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::u16string name = platform::Utf8ToUtf16(row.name);
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, name.c_str(), row.type, row.data.data(),
                              static_cast<DWORD>(row.data.size())),
              ERROR_SUCCESS);
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::u16string name = platform::Utf8ToUtf16(row.name);
    BYTE data[128];
    DWORD size = sizeof data;
    DWORD type = 0;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, name.c_str(), RRF_RT_ANY, &type, data, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, row.type);
    std::vector<BYTE> expected = row.data;
    // Picks out the string without a terminator, the only REG_SZ row of 2 bytes: {'a', 0} has to
    // come back as {'a', 0, 0, 0}, since strings arrive terminated.
    if (row.type == REG_SZ && expected.size() == 2) expected.insert(expected.end(), {0, 0});
    EXPECT_EQ(std::vector<BYTE>(data, data + size), expected);
  }
}

// The file's lines cannot carry a line break in a name: one written would leave the whole file
// unreadable, every other value with it.
TEST_F(RegistryTest, NameWithALineBreakIsRefusedAndTheFileStaysReadable) {
  SetString(u"Keep", u"kept");
  DWORD number = 1;
  // The break is tried in the value's name as a lone \n, then in the key's path as \r\n.
  EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, u"a\nb", REG_DWORD, &number, 4),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, u"Software\\a\r\nb", u"n", REG_DWORD, &number, 4),
            ERROR_INVALID_PARAMETER);
  WCHAR text[16];
  DWORD size = sizeof text;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, u"Keep", RRF_RT_REG_SZ, nullptr, text, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"kept");
}

TEST_F(RegistryTest, ReadsWhatAPersonWrote) {
  // Line endings of the editor, comments, a continued byte list and an expandable string.
  WriteUserFile(
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
      "; written by hand\r\n"
      "[hkey_current_user\\Software\\Venmark\\Tarn]\r\n"
      "\"Bytes\"=hex:01,02,\\\r\n  03\r\n"
      "\"Home\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\r\n");
  BYTE bytes[8];
  DWORD size = sizeof bytes;
  ASSERT_EQ(
      RegGetValueW(HKEY_CURRENT_USER, kKey, u"Bytes", RRF_RT_REG_BINARY, nullptr, bytes, &size),
      ERROR_SUCCESS);
  // Two bytes stand before the continued line's backslash and one after it.
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(bytes[2], 3);

  WCHAR home[512];
  // The last read left 3 here, and the next call takes this number as its buffer's size.
  size = sizeof home;
  DWORD type = 0;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, u"Home", RRF_RT_REG_SZ, &type, home, &size),
            ERROR_SUCCESS);
  // hex(2) is REG_EXPAND_SZ, but a read that expands it reports REG_SZ. The expected text comes
  // from the environment, so HOME must be set where the test runs.
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(platform::Utf16ToUtf8(home), std::getenv("HOME"));
}

TEST_F(RegistryTest, MalformedFileCountsAsAbsentAndIsKeptIntact) {
  const std::string damaged =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Venmark\\Tarn]\n"
      "\"ShellServiceEndpoint\"=\"net.tcp://x\n";  // the closing quote is missing
  WriteUserFile(damaged);
  platform::DebugOutputListener debug;
  WCHAR text[260];
  DWORD size = sizeof text;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, u"ShellServiceEndpoint", RRF_RT_REG_SZ, nullptr,
                         text, &size),
            ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(debug.Messages().size(), 1u);
  EXPECT_NE(debug.Messages()[0].find(u"line 4"), std::u16string::npos);

  DWORD number = 1;
  // Had the write treated the unreadable file as an empty one, it would have replaced the text a
  // person could still repair.
  EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, u"Other", REG_DWORD, &number, 4), ERROR_BADDB);
  EXPECT_EQ(ReadUserFile(), damaged);
}

TEST_F(RegistryTest, ChangesOfAnotherWriterAreSeenAtOnce) {
  SetString(u"Value", u"first");
  // Goes around the registry calls, as another process would; a copy kept from SetString would
  // still answer "first".
  WriteUserFile(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Venmark\\Tarn]\n"
      "\"Value\"=\"second\"\n");
  WCHAR text[16];
  DWORD size = sizeof text;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, u"Value", RRF_RT_REG_SZ, nullptr, text, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"second");
}

TEST_F(RegistryTest, AProcessValueStandsInForTheFilesInThisProcessOnly) {
  // A key of its own: a process value lasts as long as the test program.
  constexpr char16_t kHostKey[] = u"Software\\Venmark\\Tarn\\ProcessValueTest";
  // 24 bytes are the 11 characters and the terminator, 12 * 2.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kHostKey, u"Endpoint", REG_SZ, u"in the file", 24),
            ERROR_SUCCESS);
  const std::string file = ReadUserFile();
  // Key and name are given in another case than the read uses, so the lookup of process values has
  // to ignore case as the file's does.
  platform::SetProcessRegistryValue(HKEY_CURRENT_USER, u"software\\venmark\\tarn\\processvaluetest",
                                    u"ENDPOINT", u"for this run");
  WCHAR buffer[32] = {};
  DWORD size = sizeof(buffer);
  ASSERT_EQ(
      RegGetValueW(HKEY_CURRENT_USER, kHostKey, u"Endpoint", RRF_RT_REG_SZ, nullptr, buffer, &size),
      ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(buffer), u"for this run");
  // 12 characters and the terminator, 13 * 2: the size is that of the process value, not the 24
  // bytes in the file.
  EXPECT_EQ(size, 26u);
  EXPECT_EQ(ReadUserFile(), file);
  // The other root's key of the same name is not touched.
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, kHostKey, u"Endpoint", RRF_RT_REG_SZ, nullptr, buffer,
                         &size),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, EachFileSaysWhatChoseIt) {
  EXPECT_EQ(platform::LocateRegistryFile(HKEY_CURRENT_USER).origin, "TARN_REGISTRY_USER");
  EXPECT_EQ(platform::LocateRegistryFile(HKEY_CLASSES_ROOT).path,
            (folder_ / "machine.reg").string());
  // With both variables gone, the next choices in line decide.
  unsetenv("TARN_REGISTRY_USER");
  unsetenv("TARN_REGISTRY_MACHINE");
  setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  EXPECT_EQ(platform::LocateRegistryFile(HKEY_CURRENT_USER).path,
            (folder_ / "tarn" / "registry.reg").string());
  // The destructor does not clear this variable, so it must go here or later tests would inherit
  // it. The checks above are EXPECT, which lets the test reach this line even when one fails.
  unsetenv("XDG_CONFIG_HOME");
  // A test program is no install: its prefix has no etc/tarn.
  const platform::RegistryFile machine = platform::LocateRegistryFile(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(machine.path, "/etc/tarn/registry.reg");
  EXPECT_EQ(machine.origin, "the default");
}

TEST_F(RegistryTest, DeletingValuesAndTrees) {
  SetString(u"Value", u"x");
  // Stored as "Value" and deleted as "value"; the second deletion shows that the first really
  // removed it.
  EXPECT_EQ(RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, u"value"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, u"value"), ERROR_FILE_NOT_FOUND);

  const std::u16string clsid = u"CLSID\\{0F9ED8B2-EC5D-488E-8293-637B2C6D66BE}";
  const std::u16string server = clsid + u"\\InprocServer32";
  const std::u16string module = u"Z:\\opt\\tarn\\{0F9ED8B2-EC5D-488E-8293-637B2C6D66BE}.so";
  // The null value name stores the key's default value.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, server.c_str(), nullptr, REG_SZ, module.c_str(),
                            static_cast<DWORD>((module.size() + 1) * 2)),
            ERROR_SUCCESS);
  WCHAR text[MAX_PATH];
  DWORD size = sizeof text;
  ASSERT_EQ(
      RegGetValueW(HKEY_CLASSES_ROOT, server.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &size),
      ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), module);
  EXPECT_EQ(
      RegGetValueW(HKEY_CURRENT_USER, server.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &size),
      ERROR_FILE_NOT_FOUND);  // a class is in the machine file

  // The CLSID key was never written itself; it exists as the parent of InprocServer32, and
  // deleting it must take that key along.
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, clsid.c_str()), ERROR_SUCCESS);
  size = sizeof text;
  EXPECT_EQ(
      RegGetValueW(HKEY_CLASSES_ROOT, server.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &size),
      ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, clsid.c_str()), ERROR_FILE_NOT_FOUND);
}

// Each step on the file failing in turn: a change fails with ERROR_ACCESS_DENIED and leaves the
// file as it was, with no temporary beside it, or is made whole; the next change is made.
TEST_F(RegistryTest, AChangeWhoseFileStepFailsLeavesTheFileAsItWas) {
  // No change below touches "Kept", so it can be read back after each of them, and "Gone" sits
  // under a key of its own for the tree deletion.
  const std::string before =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Venmark\\Tarn]\n"
      "\"Value\"=\"first\"\n"
      "\"Kept\"=\"kept\"\n\n"
      "[HKEY_CURRENT_USER\\Software\\Other]\n"
      "\"Gone\"=dword:00000001\n";
  // The functions below hold this by reference, so it has to outlive them.
  const std::u16string changed = u"changed";
  // Each change must alter the text of `before`, because a success is recognised by the file no
  // longer being equal to it.
  const struct Change {
    const char* name;
    std::function<LSTATUS()> make;
  } changes[] = {
      {"a new value",
       [&] {
         return RegSetKeyValueW(HKEY_CURRENT_USER, kKey, u"New", REG_SZ, changed.c_str(),
                                static_cast<DWORD>((changed.size() + 1) * sizeof(WCHAR)));
       }},
      {"a changed value",
       [&] {
         return RegSetKeyValueW(HKEY_CURRENT_USER, kKey, u"Value", REG_SZ, changed.c_str(),
                                static_cast<DWORD>((changed.size() + 1) * sizeof(WCHAR)));
       }},
      {"a deleted value", [] { return RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, u"Value"); }},
      {"a deleted tree", [] { return RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Other"); }},
  };
  for (const Change& change : changes) {
    // Whatever the errno, the caller is to see the same ERROR_ACCESS_DENIED. Four changes with
    // three errors make 12 walks.
    for (const int error : {EIO, ENOSPC, EACCES}) {
      SCOPED_TRACE(std::string(change.name) + ", " + std::strerror(error));
      // WriteUserFile(before) is passed along as the preparation, since a change that was made
      // whole would otherwise leave nothing to compare the next failure with.
      const std::size_t injected = platform::testing::WalkFaults(
          platform::fault::Layer::kFile, error, [&] { WriteUserFile(before); }, change.make,
          [&](LSTATUS status) {
            EXPECT_EQ(status, ERROR_ACCESS_DENIED);
            EXPECT_EQ(ReadUserFile(), before);
            EXPECT_TRUE(Strays().empty());
            return true;
          },
          [&](LSTATUS status) {
            EXPECT_EQ(status, ERROR_SUCCESS);
            EXPECT_NE(ReadUserFile(), before);
            EXPECT_TRUE(Strays().empty());
            // Reading a value the change did not touch also shows that the new file still parses.
            WCHAR kept[8];
            DWORD size = sizeof kept;
            EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, u"Kept", RRF_RT_REG_SZ, nullptr, kept,
                                   &size),
                      ERROR_SUCCESS);
          });
      // Without this bound, a walk that injected nothing would pass with its failure checks never
      // run.
      EXPECT_GE(injected, 8u);  // the lock, the read, the temporary's every step, the rename
    }
  }
}

// A read of a file that cannot be read fails as a registry I/O failure, not as a missing value,
// and says why in the debug output; the next read finds the value.
TEST_F(RegistryTest, AFileThatCannotBeReadIsARegistryIoFailure) {
  WriteUserFile(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Venmark\\Tarn]\n"
      "\"Value\"=\"first\"\n");
  platform::DebugOutputListener debug;
  WCHAR text[16];
  // `size` starts anew on every call because the call overwrites it; `text` lives outside so that
  // the success check can look at it.
  const auto read = [&] {
    DWORD size = sizeof text;
    return RegGetValueW(HKEY_CURRENT_USER, kKey, u"Value", RRF_RT_REG_SZ, nullptr, text, &size);
  };
  // The preparation is empty: a read leaves the file as it is.
  const std::size_t injected = platform::testing::WalkFaults(
      platform::fault::Layer::kFile, EIO, [] {}, read,
      [&](LSTATUS status) {
        EXPECT_EQ(status, ERROR_REGISTRY_IO_FAILED);
        // Messages pile up over the failing reads, so the last one belongs to the read just made.
        EXPECT_NE(debug.Messages().back().find(u"cannot be read"), std::u16string::npos);
        return true;
      },
      [&](LSTATUS status) {
        EXPECT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(std::u16string(text), u"first");
      });
  // An exact count, so a step added to or dropped from the reading of the file shows up here.
  EXPECT_EQ(injected, 3u);  // the open, the read of the bytes, the read of the end
}

}  // namespace
