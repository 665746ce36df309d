// tarn-register-namespace: the install step's registrar. It writes the registry entries that
// make shells load a namespace module (see namespace_registration.h): the module's file name,
// less its extension, is the namespace's class id, as the module itself reads it.
//
//   tarn-register-namespace [--user] [--name NAME] MODULE
//
// The entries go to the machine registry file, as every program finds it
// (platform::LocateRegistryFile), or with --user to the current user's; it says which.
#include <filesystem>
#include <iostream>
#include <string>

#include "command_line/program.h"
#include "emulator/command_reports.h"
#include "emulator/namespace_registration.h"
#include "platform/errors.h"
#include "platform/path.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  command_line::Program program(
      "tarn-register-namespace", "[OPTION]... MODULE",
      "Registers the namespace module MODULE (a file named {CLSID}.so, which need not exist yet) "
      "as a namespace on the desktop: its COM class and its junction, in the machine registry "
      "file for every user or with --user in the current user's file.");
  bool user = false;
  std::string name = "Tarn";
  std::string module;
  CLI::App& app = program.app();
  app.add_option("MODULE", module);
  app.add_flag("--user", user, "register for the current user alone (HKEY_CURRENT_USER)");
  app.add_option("--name", name, "the namespace's name (default \"Tarn\")")->type_name("NAME");
  program.AddSection(
      "Environment",
      {{"TARN_REGISTRY_MACHINE",
        "the machine registry file (default: the install's own etc/tarn/registry.reg when that "
        "folder exists, else /etc/tarn/registry.reg)"},
       {"TARN_REGISTRY_USER",
        "the current user's registry file (default: $XDG_CONFIG_HOME/tarn/registry.reg, else "
        "~/.config/tarn/registry.reg)"}});
  program.SetFailureMeaning("the registry file could not be written");
  if (std::optional<int> status = program.Handle(argc, argv)) return *status;
  if (module.empty()) return program.UsageError("no MODULE given");

  const std::filesystem::path path = std::filesystem::absolute(module).lexically_normal();
  const auto clsid = platform::ParseGuid(platform::Utf8ToUtf16(path.stem().string()));
  if (!clsid)
    return program.UsageError(
        "the module's file name must be its class id, as in "
        "0F9ED8B2-EC5D-488E-8293-637B2C6D66BE.so; not \"" +
        path.filename().string() + "\"");

  const HKEY root = user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  const std::string file = platform::RegistryFilePath(root);
  const LSTATUS status = emulator::RegisterNamespace(
      *clsid, platform::Utf8ToUtf16(name), platform::PosixToWindowsPath(path.string()), root);
  if (status != ERROR_SUCCESS) {
    const emulator::Report report = emulator::FailureReport(
        "", emulator::Failure(
                HRESULT_FROM_WIN32(status),
                u"writing the registry file " + platform::Utf8ToUtf16(file) + u" failed"));
    std::cerr << program.name() << ": " << emulator::TextOf(report);
    return command_line::kExitFailure;
  }
  std::cout << "Registered namespace " << platform::Utf16ToUtf8(platform::GuidToString(*clsid))
            << ": " << path.string() << "\nin " << file << '\n';
  return command_line::kExitSuccess;
}
