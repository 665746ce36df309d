// serve [--listen ADDRESS:PORT] [--max-upload MIB]: the web view. Hosts the namespace as the other
// commands do and serves a page that shows it as a file manager's window (web_server.h), until
// Ctrl-C or SIGTERM. It prints the page's address, with its access token, as its first line.
#pragma once

#include <atomic>
#include <optional>
#include <span>
#include <string>

#include "emulator/command_line.h"
#include "emulator/commands.h"
#include "emulator/shell_actions.h"
#include "emulator/shell_session.h"

namespace emulator {

// The command with its words `args` (none) and --listen; nullopt and `error` for a usage
// error, among them an address that is not loopback: the view answers on this machine only.
std::optional<Command> ParseServeCommand(std::span<const std::string> args,
                                         const std::optional<std::string>& listen,
                                         const std::optional<std::string>& max_upload,
                                         std::string& error);

// Serves until `interrupted` is set (or SIGTERM comes); kExitSuccess, or after writing the
// failure kExitFailure when the address cannot be bound.
int RunServeCommand(const Command& command, ShellSession& shell, NamespaceSession& browsed,
                    ShellActions& actions, const CommandOutput& output);

}  // namespace emulator
