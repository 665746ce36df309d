#include "server/service_command.h"

#include <gtest/gtest.h>

namespace RuvuvOdorazazavOD {
namespace {

TEST(ServiceCommand, NamesAreExactAndCaseSensitive) {
  using contract::OperationId;
  struct Row {
    const char16_t* name;
    std::optional<OperationId> operation;
  };
  const Row rows[] = {
      {u"DELETE", OperationId::OnDelete},
      {u"RENAME", OperationId::OnRename},
      {u"CUT", OperationId::OnCut},
      {u"COPY", OperationId::OnCopy},
      {u"PASTE", OperationId::OnPaste},
      {u"Delete", std::nullopt},
      {u"delete", std::nullopt},
      {u"DELETE ", std::nullopt},
      {u"", std::nullopt},
      {u"OPEN", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CommandOperation(row.name), row.operation)
        << std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name));
  }
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
