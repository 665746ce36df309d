// tarn-shell-emulator: hosts an installed shell namespace as the shell would and shows what it
// answers. See UsageText() in command_line.cc for the commands.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "emulator/command_line.h"
#include "emulator/commands.h"
#include "emulator/host_identity.h"
#include "emulator/interactive_shell.h"
#include "emulator/line_reader.h"
#include "emulator/module_loader.h"
#include "emulator/namespace_registration.h"
#include "emulator/shell_session.h"
#include "platform/com.h"

namespace emulator {
namespace {

constexpr char kVersion[] = "tarn-shell-emulator 1.0";

std::atomic<bool> interrupted = false;

void OnInterrupt(int) {
  interrupted = true;
}

// Ctrl-C in the shell stops the running command, not the session.
void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

// An installed emulator reads the registry file of its own install (<prefix>/etc/tarn),
// unless TARN_REGISTRY_MACHINE names another.
void UseInstallRegistry() {
  if (std::getenv("TARN_REGISTRY_MACHINE") != nullptr) return;
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return;
  std::filesystem::path registry =
      exe.parent_path().parent_path() / "etc" / "tarn" / "registry.reg";
  if (std::filesystem::exists(registry, error))
    setenv("TARN_REGISTRY_MACHINE", registry.c_str(), 1);
}

GUID DefaultNamespace() {
  return platform::ParseGuid(u"" TARN_DEFAULT_NAMESPACE).value_or(GUID_NULL);
}

int Run(const Invocation& invocation) {
  CommandOutput output{std::cout, std::cerr, invocation.json, &interrupted};
  UseInstallRegistry();
  AnnounceHost(invocation.host);
  GUID clsid = invocation.namespace_clsid.value_or(DefaultNamespace());

  NamespaceModule module;
  Failure failure = FindNamespaceModule(clsid, module);
  if (failure) return ReportFailure("", failure, output);
  std::unique_ptr<LoadedModule> loaded;
  failure = LoadedModule::Load(module, loaded);
  if (failure) return ReportFailure("", failure, output);
  std::unique_ptr<ShellSession> session;
  failure = ShellSession::Open(*loaded, clsid, session);
  if (failure) return ReportFailure("", failure, output);

  if (invocation.command.kind != CommandKind::kShell)
    return RunBrowseCommand(invocation.command, *session, output);
  CatchInterrupts();
  ShellOptions options{invocation.json, &interrupted};
  if (!isatty(STDIN_FILENO)) {
    StreamLineReader reader(std::cin);
    return RunShell(*session, reader, std::cout, std::cerr, options);
  }
  EditLineReader reader(DefaultHistoryFile(), interrupted);
  return RunShell(*session, reader, std::cout, std::cerr, options);
}

}  // namespace
}  // namespace emulator

int main(int argc, char** argv) {
  using namespace emulator;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto invocation = ParseCommandLine(args, error);
  if (!invocation) {
    std::cerr << "tarn-shell-emulator: " << error << '\n' << UsageHint() << '\n';
    return kExitUsage;
  }
  if (invocation->command.kind == CommandKind::kHelp) {
    std::cout << UsageText();
    return kExitSuccess;
  }
  if (invocation->command.kind == CommandKind::kVersion) {
    std::cout << kVersion << '\n';
    return kExitSuccess;
  }
  // The shell's threads live in an apartment; the module finds its own already set up.
  HRESULT ole = OleInitialize(nullptr);
  int exit_status = Run(*invocation);
  if (SUCCEEDED(ole)) OleUninitialize();
  return exit_status;
}
