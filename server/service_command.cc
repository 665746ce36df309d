#include "server/service_command.h"

namespace RuvuvOdorazazavOD {

std::optional<ServiceCommand> ParseServiceCommand(std::u16string_view name) {
  if (name == u"DELETE") return ServiceCommand::kDelete;
  if (name == u"RENAME") return ServiceCommand::kRename;
  if (name == u"CUT") return ServiceCommand::kCut;
  if (name == u"COPY") return ServiceCommand::kCopy;
  if (name == u"PASTE") return ServiceCommand::kPaste;
  return std::nullopt;
}

}  // namespace RuvuvOdorazazavOD
