#include "server/contract/operations.h"

#include <gtest/gtest.h>

#include <vector>

#include "server/contract/messages.h"
#include "server/contract/service_namespace.h"
#include "soap/session_dictionary.h"

namespace RuvuvOdorazazavOD::contract {
namespace {

constexpr std::string_view kActionPrefix =
    "http://www.venmark.com/ws/2014/02/11/Tarn/IShellDataSourceService/";

TEST(OperationsTest, TableHoldsEveryOperationInContractOrder) {
  ASSERT_EQ(Operations().size(), kOperationCount);
  for (std::size_t i = 0; i < kOperationCount; ++i) {
    const soap::OperationDescription& operation = Operations()[i];
    SCOPED_TRACE(operation.name());
    EXPECT_EQ(static_cast<std::size_t>(IdOf(operation)), i);
    EXPECT_EQ(operation.action(), std::string(kActionPrefix) + std::string(operation.name()));
    EXPECT_EQ(operation.reply_action(), std::string(operation.action()) + "Response");
    EXPECT_EQ(operation.request().type_name, operation.name());
    EXPECT_EQ(operation.reply().type_name, std::string(operation.name()) + "Response");
    EXPECT_EQ(FindOperationByAction(operation.action()), &operation);
    VisitOperation(IdOf(operation), [&](auto op) { EXPECT_EQ(&Describe(op.Id), &operation); });
  }
  EXPECT_EQ(Describe(OperationId::OnCut).action(), std::string(kActionPrefix) + "OnCut");
  EXPECT_EQ(FindOperationByAction(std::string(kActionPrefix) + "GetChildrenResponse"), nullptr);
}

TEST(OperationsTest, TheClientSendsAllButThreeEachThroughItsCall) {
  std::vector<std::string_view> service_only;
  for (std::size_t i = 0; i < kOperationCount; ++i) {
    const auto id = static_cast<OperationId>(i);
    if (ClientCallOf(id).empty()) service_only.push_back(Describe(id).name());
  }
  EXPECT_EQ(service_only,
            (std::vector<std::string_view>{"GetDataSources", "Sleep", "GetResponse"}));
  EXPECT_EQ(ClientCallOf(OperationId::GetChildren), "GetChildren");
  for (OperationId command : {OperationId::OnRename, OperationId::OnDelete, OperationId::OnCut,
                              OperationId::OnCopy, OperationId::OnPaste}) {
    EXPECT_EQ(ClientCallOf(command), "OnCommand") << Describe(command).name();
  }
}

TEST(OperationsTest, ResultsAreNamedAfterTheirOperation) {
  const soap::OperationDescription& children = Describe(OperationId::GetChildren);
  ASSERT_EQ(children.reply().fields.size(), 1u);
  EXPECT_EQ(children.reply().fields[0].name, "GetChildrenResult");
  EXPECT_EQ(soap::ItemElementName(*children.reply().fields[0].type->item), "ShellItemWcf");

  std::vector<std::string_view> without_result;
  for (const soap::OperationDescription& operation : Operations()) {
    if (!operation.returns_value()) without_result.push_back(operation.name());
  }
  EXPECT_EQ(without_result, (std::vector<std::string_view>{"OnNewItemPidls", "DragDrop",
                                                           "GetStream", "OnExternalDrop",
                                                           "PrepareToOpenFile", "Ping", "Sleep"}));
  EXPECT_EQ(Describe(OperationId::GetChildFromDisplayName).request().fields[0].name, "hWnd");
}

// Writes a request of `op` and reads it back as a service would.
template <typename Op>
typename Op::Request ThroughTheWire(Op op, const typename Op::Request& request,
                                    std::size_t* size = nullptr) {
  soap::WriterSession writer_session;
  soap::BinaryXmlWriter writer(&writer_session);
  soap::MessageHeaders headers = soap::RequestHeaders(
      Describe(op.Id).action(), "net.tcp://localhost/", GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
  EXPECT_EQ(WriteRequestMessage(writer, op, headers, 77, request), S_OK);
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(writer.EndMessage(&bytes), S_OK);
  if (size) *size = bytes.size();

  soap::ReaderSession reader_session;
  soap::BinaryXmlReader reader(&reader_session);
  EXPECT_EQ(reader.SetInput(bytes), S_OK);
  soap::MessageHeaders received;
  std::optional<DWORD> process_id;
  EXPECT_EQ(ReadRequestHead(reader, &received, &process_id), S_OK);
  EXPECT_EQ(received, headers);
  EXPECT_EQ(process_id, 77u);
  typename Op::Request read{};
  EXPECT_EQ(ReadRequestBody(reader, op, &read), S_OK);
  EXPECT_EQ(soap::ReadEnvelopeTail(reader), S_OK);
  return read;
}

TEST(OperationsTest, PingIsAnEmptyElementBesideTheProcIdHeader) {
  std::size_t size = 0;
  EXPECT_EQ(ThroughTheWire(kPing, {}, &size), EmptyRequest{});
  // The compact form: every name and the action from the dictionaries or the session's strings.
  EXPECT_LT(size, 340u);
}

TEST(OperationsTest, AWindowWithTheTopBitSetTravelsNegative) {
  GetChildrenRequest request;
  request.hWnd = static_cast<std::int32_t>(0x80000010u);  // sign-extended from 32 bits
  request.idList = ShellIdListAbsoluteWcf{Bytes{0, 0}};
  request.grfFlags = 0xE0;
  GetChildrenRequest read = ThroughTheWire(kGetChildren, request);
  EXPECT_EQ(read, request);
  EXPECT_EQ(read.hWnd, -2147483632);
}

// A reply is read as the answer to one request: one relating to another is not it.
TEST(OperationsTest, AReplyToAnotherRequestIsRefused) {
  const soap::MessageHeaders request =
      soap::RequestHeaders(Describe(kGetString.Id).action(), "net.tcp://localhost/",
                           GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
  soap::BinaryXmlWriter writer;
  ASSERT_EQ(WriteReplyMessage(writer, kGetString, request, String(u"text")), S_OK);
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(writer.EndMessage(&bytes), S_OK);
  const struct {
    const char* name;
    std::string request_id;
    HRESULT expected;
  } rows[] = {
      {"the request it answers", request.message_id, S_OK},
      {"any request", "", S_OK},
      {"another request", "urn:uuid:00000009-0002-0003-0405-060708090a0b", WS_E_INVALID_FORMAT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    soap::BinaryXmlReader reader;
    ASSERT_EQ(reader.SetInput(bytes), S_OK);
    soap::MessageHeaders headers;
    String text;
    std::optional<soap::Fault> fault;
    EXPECT_EQ(soap::ReadReplyMessage(reader, Describe(kGetString.Id), row.request_id, &headers,
                                     &text, &fault),
              row.expected);
    EXPECT_FALSE(fault);
    if (row.expected == S_OK) {
      EXPECT_EQ(text, u"text");
    }
  }
}

// A reply of an operation that returns nothing is the empty "Response" element: a child in it
// is not in the description.
TEST(OperationsTest, AReplyWithoutResultHasNoChild) {
  soap::BinaryXmlWriter writer;
  writer.WriteStartElement("", "DragDropResponse", kServiceNamespace);
  writer.WriteStartElement("", "DragDropResult", kServiceNamespace);
  writer.WriteEndElement();
  writer.WriteEndElement();
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(writer.EndMessage(&bytes), S_OK);
  soap::BinaryXmlReader reader;
  ASSERT_EQ(reader.SetInput(bytes), S_OK);
  ASSERT_EQ(reader.Read(), S_OK);
  NoResult none;
  EXPECT_EQ(ReadReplyBody(reader, kDragDrop, &none), WS_E_INVALID_FORMAT);
}

}  // namespace
}  // namespace RuvuvOdorazazavOD::contract
