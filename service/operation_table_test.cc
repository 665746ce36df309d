// The service's operations at their boundary: whatever the store throws while an operation runs
// becomes the operation's failure, never an exception out of the handler.
#include "service/operation_table.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/shell_types.h"
#include "platform/testing/failing_allocation.h"
#include "server/contract/messages.h"
#include "service/testing/service_client.h"
#include "service/testing/service_process.h"
#include "soap/session_dictionary.h"

namespace service {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;

// A request of `op` as a client sends it.
template <typename Op>
std::vector<std::uint8_t> RequestOf(Op op, const typename Op::Request& request) {
  soap::WriterSession session;
  soap::BinaryXmlWriter writer(&session);
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(contract::WriteRequestMessage(
                writer, op,
                soap::RequestHeaders(contract::Describe(op.Id).action(), "net.tcp://x/",
                                     GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}),
                42, request),
            S_OK);
  EXPECT_EQ(writer.EndMessage(&bytes), S_OK);
  return bytes;
}

// Each allocation of the workspace's listing, failed in turn, fails the operation with
// kOutOfMemory and a reason the fault carries, or is got round; the walk ends with the operation
// running clean.
TEST(OperationTableTest, AFailedAllocationInTheStoreIsTheOperationsFailure) {
  testing::ScratchFolder folder;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(folder.path() / name) << name;
  Result<std::unique_ptr<WorkspaceStore>> store = WorkspaceStore::Open(folder.path());
  ASSERT_TRUE(store.ok()) << store.status().message();
  ServiceState state{DropRules{}};
  Call call{**store, state, u""};
  const std::vector<std::uint8_t> request =
      RequestOf(contract::kGetChildren,
                {.idList = testing::AbsoluteList({}),
                 .grfFlags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN});
  const OperationHandler handler = HandlerOf(contract::OperationId::GetChildren);

  std::size_t out_of_memory = 0;
  for (std::size_t n = 1;; ++n) {
    soap::ReaderSession reader_session;
    soap::BinaryXmlReader reader(&reader_session);
    ASSERT_EQ(reader.SetInput(request), S_OK);
    soap::MessageHeaders headers;
    std::optional<DWORD> process_id;
    ASSERT_EQ(contract::ReadRequestHead(reader, &headers, &process_id), S_OK);
    soap::WriterSession writer_session;
    soap::BinaryXmlWriter writer(&writer_session);
    Status status;
    bool ran_clean = false;
    {
      const platform::testing::FailingAllocation failing(n);
      status = handler(call, reader, headers, writer);
      ran_clean = !failing.failed();
    }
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

}  // namespace
}  // namespace service
