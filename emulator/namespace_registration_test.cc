/*
 * Tests finding and loading a namespace module against scratch registry files. The fixture gives
 * each test its own folder and points both registry files into it through the environment before
 * anything is registered. Register then writes the entries, Find reads them back, and
 * ExpectFailure checks the code and part of the wording. Within a test the steps build on the
 * entries left by earlier ones, so their order matters.
 */
#include "emulator/namespace_registration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "emulator/module_loader.h"
#include "platform/errors.h"
#include "platform/module.h"
#include "platform/path.h"
#include "platform/text.h"

namespace emulator {
namespace {

// The expected messages below spell this GUID out as text, so the two must change together.
constexpr GUID kNamespace{
    0x0F9ED8B2, 0xEC5D, 0x488E, {0x82, 0x93, 0x63, 0x7B, 0x2C, 0x6D, 0x66, 0xBE}};

// Scratch registry files and a folder for module files, for the test's lifetime.
class NamespaceRegistrationTest : public testing::Test {
 protected:
  // The process ID and the test's name keep the folders of tests running side by side apart.
  NamespaceRegistrationTest()
      : folder_(std::filesystem::temp_directory_path() /
                ("tarn-emulator-" + std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(folder_);
    // Only the paths are set and neither file is created, so a test can take a missing machine.reg
    // to mean that nothing was written there.
    setenv("TARN_REGISTRY_USER", (folder_ / "user.reg").c_str(), 1);
    setenv("TARN_REGISTRY_MACHINE", (folder_ / "machine.reg").c_str(), 1);
  }
  ~NamespaceRegistrationTest() override {
    // Later code in this process must not be left with paths into a folder that is about to be
    // deleted.
    unsetenv("TARN_REGISTRY_USER");
    unsetenv("TARN_REGISTRY_MACHINE");
    std::filesystem::remove_all(folder_);
  }

  // Registers kNamespace with a module at `posix_path`.
  static void Register(const std::string& posix_path, HKEY junction_root = HKEY_LOCAL_MACHINE) {
    // ASSERT_EQ needs a function that returns void; when it fails it leaves this helper, not the
    // calling test.
    ASSERT_EQ(RegisterNamespace(kNamespace, u"Tarn", platform::PosixToWindowsPath(posix_path),
                                junction_root),
              ERROR_SUCCESS);
  }

  std::string Scratch(const char* name, const char* content) const {
    std::string path = (folder_ / name).string();
    // The temporary stream closes at the end of the statement, so the content is in the file
    // before the path is returned.
    std::ofstream(path) << content;
    return path;
  }

  static Failure Find(NamespaceModule& module) { return FindNamespaceModule(kNamespace, module); }

  static void ExpectFailure(const Failure& failure, HRESULT hr, std::u16string_view words) {
    EXPECT_EQ(failure.hr(), hr);
    EXPECT_NE(failure.what().find(words), std::u16string::npos)
        << platform::Utf16ToUtf8(failure.what());
  }

  std::filesystem::path folder_;
};

TEST_F(NamespaceRegistrationTest, RegisteredModuleIsFoundLoadedAndSharesThePlatform) {
  Register(TARN_STAND_IN_MODULE);
  NamespaceModule module;
  ASSERT_FALSE(Find(module));
  EXPECT_EQ(module.posix_path, TARN_STAND_IN_MODULE);
  EXPECT_TRUE(module.windows_path.starts_with(u"Z:\\"));

  std::unique_ptr<LoadedModule> loaded;
  Failure failure = LoadedModule::Load(module, loaded);
  ASSERT_FALSE(failure) << platform::Utf16ToUtf8(failure.what());
  // Starts as some non-null address, so that the null check below shows the entry point cleared
  // it.
  void* object = &failure;
  EXPECT_EQ(loaded->get_class_object()(kNamespace, kNamespace, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);

  // What the host announces is what the module's own platform calls answer.
  platform::SetHostExecutablePath(u"Z:\\hosts\\explorer.exe");
  // Export returns an untyped pointer, so the signature given here must match the module's
  // function.
  auto host_path = reinterpret_cast<DWORD (*)(LPWSTR, DWORD)>(loaded->Export("StandInHostPath"));
  ASSERT_NE(host_path, nullptr);
  WCHAR path[MAX_PATH];
  DWORD length = host_path(path, MAX_PATH);
  EXPECT_EQ(std::u16string(path, length), u"Z:\\hosts\\explorer.exe");
  // The announced path belongs to the process and would otherwise outlast this test.
  platform::SetHostExecutablePath({});
}

TEST_F(NamespaceRegistrationTest, ARegistrationForOneUserIsWhollyInTheUsersFile) {
  Register(TARN_STAND_IN_MODULE, HKEY_CURRENT_USER);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "machine.reg"));
  NamespaceModule module;
  EXPECT_FALSE(Find(module));
  EXPECT_EQ(module.posix_path, TARN_STAND_IN_MODULE);
  // The user's class comes before the machine's.
  Register(Scratch("machine-copy.so", ""), HKEY_LOCAL_MACHINE);
  // The machine's copy exists, and a lookup does not load it, so finding either file would
  // succeed; only the path tells which class won.
  EXPECT_FALSE(Find(module));
  EXPECT_EQ(module.posix_path, TARN_STAND_IN_MODULE);
}

TEST_F(NamespaceRegistrationTest, EntriesMissingOrWrongSayWhich) {
  NamespaceModule module;
  ExpectFailure(
      Find(module), REGDB_E_CLASSNOTREG,
      u"namespace {0F9ED8B2-EC5D-488E-8293-637B2C6D66BE} is not registered: no HKCU or "
      u"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace\\"
      u"{0F9ED8B2-EC5D-488E-8293-637B2C6D66BE}");

  Register(TARN_STAND_IN_MODULE);
  // Removes the class but leaves the junction, so the lookup passes its first step and fails at
  // the second.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID"), ERROR_SUCCESS);
  ExpectFailure(Find(module), REGDB_E_CLASSNOTREG,
                u"names no module: no HKCR\\CLSID\\{0F9ED8B2-EC5D-488E-8293-637B2C6D66BE}"
                u"\\InprocServer32");

  // Writes the class again, now with a file that was never created, so the lookup gets as far as
  // the file check.
  Register((folder_ / "gone.so").string());
  ExpectFailure(Find(module), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), u"gone.so of namespace");

  ASSERT_EQ(RegisterNamespace(kNamespace, u"Tarn", u"C:\\Program Files\\Tarn\\tarn.dll",
                              HKEY_LOCAL_MACHINE),
            ERROR_SUCCESS);
  ExpectFailure(Find(module), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
                u"module C:\\Program Files\\Tarn\\tarn.dll of namespace");
  // The module is cleared on entry and filled only on success, so nothing of a failed lookup
  // remains in it.
  EXPECT_TRUE(module.posix_path.empty());
}

TEST_F(NamespaceRegistrationTest, FilesTheLoaderRefusesSayWhy) {
  std::unique_ptr<LoadedModule> loaded;
  // Filled by hand, without the registry: the loader opens the second path, while the first only
  // appears in messages and need not match it.
  NamespaceModule module{u"Z:\\tmp\\garbage.so", Scratch("garbage.so", "not a shared object")};
  ExpectFailure(LoadedModule::Load(module, loaded), HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT),
                u"module Z:\\tmp\\garbage.so could not be loaded (");
  EXPECT_EQ(loaded, nullptr);

  // This file does load, so the failure comes from the symbol lookup and not from dlopen.
  module = {u"Z:\\tmp\\plain.so", TARN_NO_ENTRY_POINT_MODULE};
  ExpectFailure(LoadedModule::Load(module, loaded), HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND),
                u"module Z:\\tmp\\plain.so exports no DllGetClassObject");
}

}  // namespace
}  // namespace emulator
