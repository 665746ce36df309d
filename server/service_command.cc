#include "server/service_command.h"

namespace RuvuvOdorazazavOD {

std::optional<contract::OperationId> CommandOperation(std::u16string_view name) {
  using contract::OperationId;
  if (name == u"DELETE") return OperationId::OnDelete;
  if (name == u"RENAME") return OperationId::OnRename;
  if (name == u"CUT") return OperationId::OnCut;
  if (name == u"COPY") return OperationId::OnCopy;
  if (name == u"PASTE") return OperationId::OnPaste;
  return std::nullopt;
}

}  // namespace RuvuvOdorazazavOD
