// The service's operations at their boundary: whatever the store throws while an operation runs
// becomes the operation's failure, never an exception out of the handler, and leaves the
// workspace whole.
#include "service/session/operation_table.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/shell_types.h"
#include "platform/testing/failing_allocation.h"
#include "platform/text.h"
#include "server/contract/messages.h"
#include "service/operations/browse_operations.h"
#include "service/testing/service_client.h"
#include "service/testing/service_process.h"
#include "soap/session_dictionary.h"

namespace service {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;

constexpr UINT kEverything = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;

// A workspace of three files, and the handlers run on it with one allocation failing.
class OperationTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.txt", "c.txt", "d.txt"}) {
      std::ofstream(folder_.path() / name) << name;
    }
    Result<std::unique_ptr<WorkspaceStore>> store = WorkspaceStore::Open(folder_.path());
    ASSERT_TRUE(store.ok()) << store.status().message();
    store_ = std::move(store).value();
  }

  // Runs the handler of `op` on `request`, as a client sends it, with the calling thread's `n`th
  // allocation failing; *ran_clean tells whether the operation made fewer than `n`.
  template <typename Op>
  Status HandleFailing(Op op, const typename Op::Request& request, std::size_t n, bool* ran_clean) {
    const soap::MessageHeaders sent =
        soap::RequestHeaders(contract::Describe(op.Id).action(), "net.tcp://x/",
                             GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
    soap::WriterSession client_session;
    soap::BinaryXmlWriter client(&client_session);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(contract::WriteRequestMessage(client, op, sent, 42, request), S_OK);
    EXPECT_EQ(client.EndMessage(&bytes), S_OK);

    soap::ReaderSession reader_session;
    soap::BinaryXmlReader reader(&reader_session);
    soap::MessageHeaders headers;
    std::optional<DWORD> process_id;
    EXPECT_EQ(reader.SetInput(bytes), S_OK);
    EXPECT_EQ(contract::ReadRequestHead(reader, &headers, &process_id), S_OK);
    soap::WriterSession writer_session;
    soap::BinaryXmlWriter writer(&writer_session);
    Call call{*store_, state_, u""};
    Status status;
    {
      const platform::testing::FailingAllocation failing(n);
      status = HandlerOf(op.Id)(call, reader, headers, writer);
      *ran_clean = !failing.failed();
    }
    return status;
  }

  // The workspace's children as the service lists them.
  std::vector<contract::ShellItemWcf> Children() {
    Call call{*store_, state_, u""};
    Result<std::optional<contract::List<contract::ShellItemWcf>>> listed =
        GetChildren(call, {.idList = testing::AbsoluteList({}), .grfFlags = kEverything});
    std::vector<contract::ShellItemWcf> children;
    EXPECT_TRUE(listed.ok()) << listed.status().message();
    if (listed.ok() && *listed) {
      for (const std::optional<contract::ShellItemWcf>& child : **listed) {
        if (child) children.push_back(*child);
      }
    }
    return children;
  }

  testing::ScratchFolder folder_;
  std::unique_ptr<WorkspaceStore> store_;
  ServiceState state_{DropRules{}};
};

// Each allocation of the workspace's listing, failed in turn, fails the operation with
// kOutOfMemory and a reason the fault carries, or is got round; the walk ends with the operation
// running clean.
TEST_F(OperationTableTest, AFailedAllocationInTheStoreIsTheOperationsFailure) {
  std::size_t out_of_memory = 0;
  for (std::size_t n = 1;; ++n) {
    bool ran_clean = false;
    const Status status = HandleFailing(
        contract::kGetChildren, {.idList = testing::AbsoluteList({}), .grfFlags = kEverything}, n,
        &ran_clean);
    if (ran_clean) {
      EXPECT_TRUE(status.ok()) << status.message();
      break;
    }
    // Some allocations have a way around them (a statement that is not kept for reuse).
    if (status.ok()) continue;
    ASSERT_EQ(status.code(), StatusCode::kOutOfMemory) << "allocation " << n;
    EXPECT_EQ(status.message(), "The service ran out of memory while carrying out GetChildren.");
    ++out_of_memory;
  }
  EXPECT_GT(out_of_memory, 20u);  // the walk went through the store's work
}

// A rename that runs out of memory anywhere happens wholly or not at all: the folder on disk and
// the store's listing hold the file under one of its names, the same one.
TEST_F(OperationTableTest, ARenameThatRunsOutOfMemoryHappensWhollyOrNotAtAll) {
  std::u16string name = u"a.txt";
  for (std::size_t n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    const std::u16string other = name == u"a.txt" ? u"b.txt" : u"a.txt";
    std::optional<contract::ShellItemWcf> item;
    for (const contract::ShellItemWcf& child : Children()) {
      if (child.Name == name) item = child;
    }
    ASSERT_TRUE(item);
    bool ran_clean = false;
    const Status status =
        HandleFailing(contract::kOnChangeName,
                      {.item = testing::AbsoluteList({*item}), .name = other}, n, &ran_clean);
    const bool renamed = std::filesystem::exists(folder_.path() / platform::Utf16ToUtf8(other));
    EXPECT_NE(renamed, std::filesystem::exists(folder_.path() / platform::Utf16ToUtf8(name)));
    std::vector<std::u16string> listed;
    for (const contract::ShellItemWcf& child : Children()) {
      if (child.Name == name || child.Name == other) listed.push_back(*child.Name);
    }
    EXPECT_EQ(listed, std::vector<std::u16string>{renamed ? other : name});
    if (ran_clean) {
      EXPECT_TRUE(status.ok()) << status.message();
      EXPECT_TRUE(renamed);
      break;
    }
    if (status.ok()) {
      EXPECT_TRUE(renamed);
    } else {
      ASSERT_EQ(status.code(), StatusCode::kOutOfMemory) << status.message();
    }
    if (renamed) name = other;
  }
}

}  // namespace
}  // namespace service
