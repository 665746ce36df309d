// tarn-register-namespace: the install step's registrar. It writes the registry entries that
// make shells load a namespace module (see namespace_registration.h): the module's file name,
// less its extension, is the namespace's class id, as the module itself reads it.
//
//   tarn-register-namespace [--user] [--name NAME] MODULE
//
// The machine entries go to the registry file of HKEY_LOCAL_MACHINE (TARN_REGISTRY_MACHINE);
// with --user the junction goes to the current user's file instead.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "emulator/command_reports.h"
#include "emulator/namespace_registration.h"
#include "platform/errors.h"
#include "platform/path.h"
#include "platform/text.h"

namespace {

constexpr char kUsage[] =
    "Usage: tarn-register-namespace [--user] [--name NAME] MODULE\n"
    "Registers the namespace module MODULE (a file named {CLSID}.so, which need not exist yet)\n"
    "as a namespace on the desktop: its COM class in HKEY_CLASSES_ROOT and its junction in\n"
    "HKEY_LOCAL_MACHINE, or with --user in HKEY_CURRENT_USER. NAME is the namespace's name\n"
    "(default \"Tarn\").\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "tarn-register-namespace: %s\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  HKEY junction_root = HKEY_LOCAL_MACHINE;
  std::u16string name = u"Tarn";
  std::string module;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (args[i] == "--user") {
      junction_root = HKEY_CURRENT_USER;
    } else if (args[i] == "--name" && i + 1 < args.size()) {
      name = platform::Utf8ToUtf16(args[++i]);
    } else if (args[i].starts_with("-") || !module.empty()) {
      return UsageError("unexpected argument \"" + args[i] + "\"");
    } else {
      module = args[i];
    }
  }
  if (module.empty()) return UsageError("no MODULE given");

  std::filesystem::path path = std::filesystem::absolute(module).lexically_normal();
  auto clsid = platform::ParseGuid(platform::Utf8ToUtf16(path.stem().string()));
  if (!clsid)
    return UsageError(
        "the module's file name must be its class id, as in "
        "0F9ED8B2-EC5D-488E-8293-637B2C6D66BE.so; not \"" +
        path.filename().string() + "\"");

  LSTATUS status = emulator::RegisterNamespace(
      *clsid, name, platform::PosixToWindowsPath(path.string()), junction_root);
  if (status != ERROR_SUCCESS) {
    const emulator::Report report = emulator::FailureReport(
        "", emulator::Failure(HRESULT_FROM_WIN32(status), u"writing the registry failed"));
    std::fprintf(stderr, "tarn-register-namespace: %s", emulator::TextOf(report).c_str());
    return 1;
  }
  std::printf("Registered namespace %s: %s\n",
              platform::Utf16ToUtf8(platform::GuidToString(*clsid)).c_str(), path.string().c_str());
  return 0;
}
