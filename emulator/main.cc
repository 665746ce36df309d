// tarn-shell-emulator: hosts an installed shell namespace as the shell would and shows what it
// answers. See HelpText() in command_line.cc for the commands.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "emulator/action_commands.h"
#include "emulator/command_line.h"
#include "emulator/commands.h"
#include "emulator/file_dialog_command.h"
#include "emulator/folder_check.h"
#include "emulator/host_identity.h"
#include "emulator/interactive_shell.h"
#include "emulator/junction_command.h"
#include "emulator/line_reader.h"
#include "emulator/module_loader.h"
#include "emulator/namespace_registration.h"
#include "emulator/report.h"
#include "emulator/serve_command.h"
#include "emulator/service_probe.h"
#include "emulator/settings.h"
#include "emulator/shell_session.h"
#include "emulator/thumbnail_command.h"
#include "emulator/watch_command.h"
#include "platform/com.h"

namespace emulator {
namespace {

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

// --color as ls takes it: "auto" colours a terminal's text, unless NO_COLOR is set (and not
// empty); "always" and "never" say so whatever the output is.
bool UsesColor(ColorMode mode) {
  if (mode != ColorMode::kAuto) return mode == ColorMode::kAlways;
  const char* no_color = std::getenv("NO_COLOR");
  return isatty(STDOUT_FILENO) && (no_color == nullptr || *no_color == '\0');
}

GUID DefaultNamespace() {
  return platform::ParseGuid(u"" TARN_DEFAULT_NAMESPACE).value_or(GUID_NULL);
}

int Run(const Invocation& invocation) {
  const TextStyle style{invocation.output.verbose, UsesColor(invocation.output.color)};
  CommandOutput output{std::cout,
                       std::cerr,
                       invocation.output.json,
                       invocation.output.json_lines,
                       style,
                       &interrupted,
                       static_cast<bool>(isatty(STDERR_FILENO))};
  GUID clsid = invocation.namespace_clsid.value_or(DefaultNamespace());
  if (invocation.command.kind == CommandKind::kConfig) {
    const Report report = SettingsReport(invocation, clsid);
    std::cout << (invocation.output.json ? JsonOf(report) : TextOf(report));
    return kExitSuccess;
  }
  ApplyServiceOverrides(invocation.service);
  AnnounceHost(invocation.host);

  NamespaceModule module;
  Failure failure = FindNamespaceModule(clsid, module);
  if (failure) return ReportFailure("", failure, output);
  std::unique_ptr<LoadedModule> loaded;
  failure = LoadedModule::Load(module, loaded);
  if (failure) return ReportFailure("", failure, output);
  if (invocation.command.kind == CommandKind::kJunction)
    return RunJunctionCommand(invocation.command, *loaded, output);
  std::unique_ptr<ShellSession> session;
  failure = ShellSession::Open(*loaded, clsid, session);
  if (failure) return ReportFailure("", failure, output);

  if (invocation.command.kind == CommandKind::kOpenDialog ||
      invocation.command.kind == CommandKind::kSaveDialog) {
    return RunFileDialogCommand(invocation.command, *session, std::cin, output);
  }
  if (invocation.command.kind == CommandKind::kWatch) {
    CatchInterrupts();
    return RunWatchCommand(invocation.command, *session, output);
  }

  // The emulator knows the data source of this build's namespace, and checks it where a folder
  // lists nothing; another namespace's empty views are taken as they are.
  const ServiceAddress service = ResolveServiceAddress();
  const std::unique_ptr<ServiceProbe> probe =
      NewServiceProbe(service.endpoint, service.security == ServiceSecurity::kNegotiate);
  CheckedSession checked(*session, *probe);
  NamespaceSession& browsed =
      clsid == DefaultNamespace() ? static_cast<NamespaceSession&>(checked) : *session;

  ShellActions actions(*session);
  if (IsActionCommand(invocation.command.kind))
    return RunActionCommand(invocation.command, actions, output);
  if (invocation.command.kind == CommandKind::kServe) {
    CatchInterrupts();
    return RunServeCommand(invocation.command, *session, browsed, actions, output);
  }
  if (invocation.command.kind == CommandKind::kThumbnail)
    return RunThumbnailCommand(invocation.command, *session, output);
  if (invocation.command.kind != CommandKind::kShell)
    return RunBrowseCommand(invocation.command, browsed, output);
  CatchInterrupts();
  ShellOptions options{invocation.output.json, invocation.output.json_lines, style, &interrupted,
                       &actions};
  if (!isatty(STDIN_FILENO)) {
    StreamLineReader reader(std::cin);
    return RunShell(browsed, reader, std::cout, std::cerr, options);
  }
  EditLineReader reader(DefaultHistoryFile(), interrupted);
  return RunShell(browsed, reader, std::cout, std::cerr, options);
}

}  // namespace
}  // namespace emulator

int main(int argc, char** argv) {
  using namespace emulator;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto invocation = ParseCommandLine(args, error);
  if (!invocation) return UsageError(error);
  if (invocation->command.kind == CommandKind::kHelp) {
    std::cout << HelpText();
    return kExitSuccess;
  }
  if (invocation->command.kind == CommandKind::kVersion) {
    std::cout << VersionText();
    return kExitSuccess;
  }
  // The shell's threads live in an apartment; the module finds its own already set up.
  HRESULT ole = OleInitialize(nullptr);
  int exit_status = Run(*invocation);
  if (SUCCEEDED(ole)) OleUninitialize();
  return exit_status;
}
