#include "server/service_command.h"

#include <gtest/gtest.h>

namespace RuvuvOdorazazavOD {
namespace {

TEST(ServiceCommand, NamesAreExactAndCaseSensitive) {
  struct Row {
    const char16_t* name;
    std::optional<ServiceCommand> command;
  };
  const Row rows[] = {
      {u"DELETE", ServiceCommand::kDelete},
      {u"RENAME", ServiceCommand::kRename},
      {u"CUT", ServiceCommand::kCut},
      {u"COPY", ServiceCommand::kCopy},
      {u"PASTE", ServiceCommand::kPaste},
      {u"Delete", std::nullopt},
      {u"delete", std::nullopt},
      {u"DELETE ", std::nullopt},
      {u"", std::nullopt},
      {u"OPEN", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ParseServiceCommand(row.name), row.command)
        << std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name));
  }
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
