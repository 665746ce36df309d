// WcfServer against the independent WCF stack's test service (no transport security): every
// operation it sends, the answers that test its conversions, and the service's faults.
#include <gtest/gtest.h>

#include <functional>

#include "interop/wcf_peer.h"
#include "platform/debug_output.h"
#include "platform/message_table.h"
#include "platform/module.h"
#include "server/client_calls_test_util.h"
#include "server/contract/operations.h"
#include "server/wcf_server.h"
#include "server/wcf_server_test_util.h"

namespace RuvuvOdorazazavOD {
namespace {

using testing::IdList;
using OwnedIDLists = IServer::OwnedIDLists;

// Differs from the CaseSource ids in its first field, so it cannot ask for a special case by
// accident.
constexpr GUID kDataSource = {
    0x0f9ed8b2, 0xec5d, 0x488e, {0x82, 0x93, 0x63, 0x7b, 0x2c, 0x6d, 0x66, 0xbe}};
// The macro wraps the Win32 code 2 into the HRESULT 0x80070002.
constexpr HRESULT kFileNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// The data-source id that asks the test service for its case `n`, for operations that carry
// neither an ID list nor a string.
constexpr GUID CaseSource(std::uint8_t n) {
  // The case number sits in the last byte: case 3 is cafe0000-0000-0000-0000-000000000003.
  return {0xcafe0000, 0, 0, {0, 0, 0, 0, 0, 0, 0, n}};
}
// The values also serve negated, as string ids for GetLocalizedNSEString, which carries no data
// source: kNilResult becomes -3.
enum Case : std::uint8_t { kFaultWithReason = 1, kFaultWithoutReason = 2, kNilResult = 3 };

// Makes one single-item ID list per text, in the order given.
OwnedIDLists Lists(std::initializer_list<const char16_t*> texts) {
  OwnedIDLists lists;
  for (const char16_t* text : texts) lists.push_back(IdList(text));
  return lists;
}

// A menu entry as the folder hands one back: the service knows it by caption and verb.
IServer::GetMenuItemsMenu Entry(std::u16string caption, std::u16string verb) {
  IServer::GetMenuItemsMenu entry;
  entry.Caption = std::move(caption);
  entry.Verb = std::move(verb);
  return entry;
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// High 1 and low 2 give 4294967298.
ULONGLONG Ticks(const FILETIME& time) {
  return static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// One service is started for the suite and shared by its tests, while the client, folder and
// children are made anew for each test. Tests choose special answers through their input: the name
// in an ID list, a CaseSource id, a menu verb, or a string's name or number.
class WcfServerPeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string failure;
    service_ = interop::PeerService::Start(&failure, interop::PeerService::kDefaultPath,
                                           {"--namespace-host", TARN_SERVICE_NAMESPACE_HOST});
    // A fatal assertion leaves this function with the pointer still null, which SetUp then checks.
    ASSERT_NE(service_, nullptr) << failure;
  }
  static void TearDownTestSuite() { service_.reset(); }

  // A fatal failure here keeps the test body from running, so the bodies may use the service
  // without a null check.
  void SetUp() override { ASSERT_NE(service_, nullptr); }

  static inline std::unique_ptr<interop::PeerService> service_;
  // Members are built before SetUp runs, so the service may still be null here; the empty address
  // avoids following that pointer. Declared ahead of the client, this object is constructed before
  // it and destroyed after it.
  const testing::ServiceAt service_at_{service_ ? service_->address() : "", /*secured=*/false};
  const WcfServer server_;
  const IServer::OwnedIDList folder_ = IdList(u"docs", u"Berichte");
  const OwnedIDLists children_ = Lists({u"a.txt", u"b.txt"});
};

// Checks first that the table of calls is complete, then that each call succeeds and shows up in
// the service's log with this process's id.
TEST_F(WcfServerPeerTest, EveryOperationReachesTheServiceWithOurProcessId) {
  const std::vector<testing::ClientCall> rows =
      testing::EveryClientCall(server_, kDataSource, folder_, children_);
  // One row per operation the client sends, in the contract's order.
  std::vector<std::string_view> sent;
  // The expected names come from the contract itself, leaving out operations without a client
  // call. An operation added to the contract for the client therefore fails this test until it has
  // a row in the same place.
  for (const soap::OperationDescription& operation : contract::Operations()) {
    if (!contract::ClientCallOf(contract::IdOf(operation)).empty())
      sent.push_back(operation.name());
  }
  std::vector<std::string_view> tried;
  for (const testing::ClientCall& row : rows) tried.push_back(row.operation);
  ASSERT_EQ(tried, sent);
  for (const testing::ClientCall& row : rows) {
    SCOPED_TRACE(row.operation);
    const InvokeResult result = row.call();
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_EQ(result.message, u"");
    // The closing newline marks the end of the id, so 12 cannot pass for the start of 123.
    const std::string line = std::string("call ") + row.operation +
                             " ProcId=" + std::to_string(GetCurrentProcessId()) + "\n";
    // The log can lag behind the reply, so the check waits up to ten seconds before it fails and
    // prints what was logged.
    EXPECT_TRUE(service_->WaitForLog(line, std::chrono::seconds(10))) << service_->Log();
  }
}

// The output variables are reused from call to call, so most checks also show that an earlier
// answer was replaced.
TEST_F(WcfServerPeerTest, PlainAnswersReachTheirOutputs) {
  std::u16string text;
  EXPECT_EQ(server_.GetWorkspaceLocation(kDataSource, IdList(), text).hr, S_OK);
  EXPECT_EQ(text, u"Z:\\srv\\tarn-workspace");
  // The service answers the ProcId header it saw.
  EXPECT_EQ(server_.GetString(kDataSource, u"ProcId", text).hr, S_OK);
  EXPECT_EQ(text, platform::Utf8ToUtf16(std::to_string(GetCurrentProcessId())));
  EXPECT_EQ(server_.GetItemPath(kDataSource, folder_, u"b.txt", text).hr, S_OK);
  EXPECT_EQ(text, u"Z:\\srv\\tarn-workspace\\b.txt");
  EXPECT_EQ(server_.GetLocalizedNSEString(12, text).hr, S_OK);
  // The characters need two, three and four bytes in UTF-8, and the last one is a surrogate pair
  // in UTF-16, so a faulty conversion of any width shows up.
  EXPECT_EQ(text, u"Localized 12 Gr\u00fc\u00dfe, \u4e16\u754c \U0001F600");

  int order = 0;
  EXPECT_EQ(server_.CompareTo(kDataSource, IdList(u"b"), IdList(u"a"), 0, order).hr, S_OK);
  EXPECT_EQ(order, 1);
  EXPECT_EQ(server_.CompareLogical(u"a9", u"a10", order).hr, S_OK);
  // Digits are compared as numbers, so 9 comes before 10; a plain text comparison would put "a10"
  // first and give the opposite sign.
  EXPECT_EQ(order, -1);

  bool flag = false;
  EXPECT_EQ(server_.OnCommand(u"CUT", kDataSource, folder_, children_, nullptr, flag).hr, S_OK);
  EXPECT_TRUE(flag);  // handled: the command named children
  // The flag is true from the call before, so the false expected below must come from this reply.
  EXPECT_EQ(server_.OnCommand(u"COPY", kDataSource, folder_, {}, nullptr, flag).hr, S_OK);
  EXPECT_FALSE(flag);
  EXPECT_EQ(server_.PrepareToSaveFile(kDataSource, folder_.get(), u"", nullptr, flag).hr, S_OK);
  EXPECT_FALSE(flag);
  EXPECT_EQ(server_.HasThumbnailProvider(kDataSource, flag).hr, S_OK);
  EXPECT_TRUE(flag);

  // Both drag answers echo the effects the source allows.
  DWORD effect = 0;
  // The allowed effects have their top bit set, so the value does not fit a signed 32-bit number
  // and must travel as unsigned.
  const IServer::DragEventArgs drag(0x80000003, 0, 0, 0, nullptr);
  EXPECT_EQ(server_.DragOver(kDataSource, folder_.get(), children_[1].get(), drag, effect).hr,
            S_OK);
  EXPECT_EQ(effect, 0x80000003u);

  // Starts with three bytes of its own, which the service's image has to replace.
  IServer::GetThumbnailResult thumbnail{{1, 2, 3}};
  EXPECT_EQ(server_.GetThumbnail(kDataSource, folder_, 256, thumbnail).hr, S_OK);
  // A PNG signature is eight bytes long, and its letters start at index 1, after the byte 0x89.
  // The size is asserted first so that the index is valid.
  ASSERT_GE(thumbnail.Image.size(), 8u);
  EXPECT_EQ(thumbnail.Image[1], 'P');  // the PNG signature

  std::vector<std::u16string> words = {u"old"};
  EXPECT_EQ(server_.GetOpenDialogWordList(kDataSource, words).hr, S_OK);
  // The old word is gone, and the empty word at the end is kept because it is present and not nil.
  EXPECT_EQ(words, (std::vector<std::u16string>{u"Open",
                                                u"Gr\u00fc\u00dfe, \u4e16\u754c \U0001F600", u""}));
}

// Each item stands for a group of edge cases: extreme numbers and dates, absent fields, the
// derived type, and characters that need escaping.
TEST_F(WcfServerPeerTest, ChildrenArriveWithTheirAttributesRewritten) {
  std::vector<ITEMDATA> children;
  ASSERT_EQ(server_.GetChildren(kDataSource, folder_, 0xE0, nullptr, children).hr, S_OK);
  ASSERT_EQ(children.size(), 4u);  // the nil item is skipped

  const ITEMDATA& folder = children[0];  // has subfolders, nothing else
  EXPECT_EQ(folder.Attributes, 0xAA000000u);
  EXPECT_FALSE(folder.Deleted);
  EXPECT_EQ(folder.Id, u"berichte");
  EXPECT_EQ(folder.TarnId, u"tarn:berichte");
  EXPECT_EQ(folder.IconPath, u"Z:\\icons\\Gr\u00fc\u00dfe, \u4e16\u754c \U0001F600.ico");
  EXPECT_EQ(folder.IconIndex, INT32_MIN);
  EXPECT_TRUE(folder.IconDontCache);
  // Both clocks count units of 100 nanoseconds, the service's from the year 1 and FILETIME from
  // 1601; the subtracted number is the distance between them. The result is 133537247991234567,
  // whose last seven digits show that no fraction of a second is lost.
  EXPECT_EQ(Ticks(folder.LastModified), 638448479991234567 - 504911232000000000);
  ASSERT_NE(folder.LastModifiedText, nullptr);
  EXPECT_EQ(*folder.LastModifiedText, u"29.02.2024 23:59");

  const ITEMDATA& link = children[1];  // link and encrypted, deleted
  EXPECT_EQ(link.Attributes, 0x02100000u);
  EXPECT_TRUE(link.Deleted);
  EXPECT_EQ(link.IconPath, u"");
  EXPECT_EQ(link.IconIndex, -1);  // no icon named
  // A nil text is a null pointer, while the next item's empty text is a pointer to an empty
  // string; the two stay distinct.
  EXPECT_EQ(link.LastModifiedText, nullptr);

  const ITEMDATA& source = children[2];  // the derived item type, every bit set
  // Four bits are missing from the result: 0x04000000, 0x00020000, 0x00010000 and 0x00002000. The
  // attributes are thus rewritten and not simply copied.
  EXPECT_EQ(source.Attributes, 0xFBFCDFFFu);
  EXPECT_EQ(source.TarnId, u"");
  ASSERT_NE(source.LastModifiedText, nullptr);
  EXPECT_EQ(*source.LastModifiedText, u"");
  EXPECT_EQ(Ticks(source.LastModified), 630822384000000000 - 504911232000000000);

  // An XML reader turns a raw \r\n in text into \n, so in text XML the \r arrives only if it was
  // sent escaped.
  EXPECT_EQ(children[3].Name, u"tab\there\r\nline \"quoted\" back\\slash");
}

// The same conversion failure is seen through a list, a new item and an item filled in place. Each
// gives E_FAIL, but the outputs may already hold part of the answer.
TEST_F(WcfServerPeerTest, AnItemWithoutItsDateFailsTheAnswer) {
  const IServer::OwnedIDList undated = IdList(u"nil-date");
  std::vector<ITEMDATA> children;
  EXPECT_EQ(server_.GetChildren(kDataSource, undated, 0, nullptr, children).hr, E_FAIL);
  ASSERT_EQ(children.size(), 1u);  // the good item before it
  EXPECT_EQ(children[0].Name, u"a.txt");

  std::unique_ptr<ITEMDATA> changed;
  EXPECT_EQ(server_.OnChangeName(kDataSource, undated, nullptr, u"x", changed).hr, E_FAIL);
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->Name, u"undated.txt");  // filled before the date was found missing

  ITEMDATA item = DefaultItemData();
  // The item did arrive and failed in conversion, so the result is E_FAIL and not the
  // file-not-found code used for a nil item.
  EXPECT_EQ(server_.GetChildFromDisplayName(kDataSource, undated, u"x", false, nullptr, item).hr,
            E_FAIL);
}

// The outputs are filled beforehand where the test later looks at them, so that a value that was
// kept can be told from one that was replaced by nothing.
TEST_F(WcfServerPeerTest, NilAnswersAreFailuresOnlyWhereAValueIsRequired) {
  const IServer::OwnedIDList nil = IdList(u"nil-result");
  // Shared by the rows that ask for a string. They all fail with E_POINTER before the text is
  // assigned, so it must still read "kept" after the loop.
  std::u16string text = u"kept";
  std::vector<ITEMDATA> children;
  std::vector<IServer::GetShellColumnsResult> columns;
  std::vector<IServer::GetPropertiesResult> values;
  std::vector<std::u16string> words = {u"old"};
  std::unique_ptr<ITEMDATA> changed = std::make_unique<ITEMDATA>(DefaultItemData());
  IServer::GetMenuItemsResult menu{{IServer::GetMenuItemsMenu{}}, {1}};
  IServer::OnExecuteMenuItemResult command;
  IServer::GetThumbnailResult thumbnail{{1}};
  IServer::ShellDataObject data;
  FILEDESCRIPTORW descriptor{};
  ITEMDATA item = DefaultItemData();
  // Starts true, so that a nil provider has to write false to pass.
  bool flag = true;
  // The calls capture the outputs by reference and run in the loop below, so the variables must
  // outlive the table and their final state is checked after it.
  const struct Row {
    const char* name;
    std::function<InvokeResult()> call;
    HRESULT hr;
  } rows[] = {
      {"workspace location", [&] { return server_.GetWorkspaceLocation(kDataSource, nil, text); },
       E_POINTER},
      {"children", [&] { return server_.GetChildren(kDataSource, nil, 0, nullptr, children); },
       E_POINTER},
      {"changed name: no item",
       [&] { return server_.OnChangeName(kDataSource, nil, nullptr, u"x", changed); }, S_OK},
      {"menu: empty", [&] { return server_.GetMenuItems(kDataSource, nil, {}, 0, 0, 9, menu); },
       S_OK},
      {"command result",
       [&] { return server_.OnExecuteMenuItem(kDataSource, nil, {}, {}, nullptr, {}, command); },
       E_FAIL},
      {"thumbnail provider: none",
       [&] { return server_.HasThumbnailProvider(CaseSource(kNilResult), flag); }, S_OK},
      {"thumbnail: no image", [&] { return server_.GetThumbnail(kDataSource, nil, 9, thumbnail); },
       S_OK},
      {"columns", [&] { return server_.GetShellColumns(CaseSource(kNilResult), columns); },
       E_POINTER},
      {"column values",
       [&] { return server_.GetColumnValues(kDataSource, nil.get(), {}, {}, values); }, E_POINTER},
      {"tool tip", [&] { return server_.GetToolTip(kDataSource, nil, text); }, E_POINTER},
      {"property name",
       [&] { return server_.GetNameFromPropertyKey(CaseSource(kNilResult), {}, text); }, E_POINTER},
      {"data object", [&] { return server_.InitDataObject(kDataSource, nil, {}, data); }, E_FAIL},
      {"file descriptor", [&] { return server_.GetFileDescriptor(kDataSource, nil, descriptor); },
       E_FAIL},
      {"child from display name",
       [&] {
         return server_.GetChildFromDisplayName(kDataSource, nil, u"x", false, nullptr, item);
       },
       kFileNotFound},
      {"item path", [&] { return server_.GetItemPath(kDataSource, nil, u"x", text); }, E_POINTER},
      {"word list: empty",
       [&] { return server_.GetSaveDialogWordList(CaseSource(kNilResult), words); }, S_OK},
      {"string", [&] { return server_.GetString(kDataSource, u"nil-result", text); }, E_POINTER},
      {"localized string", [&] { return server_.GetLocalizedNSEString(-kNilResult, text); },
       E_POINTER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const InvokeResult result = row.call();
    EXPECT_EQ(result.hr, row.hr);
    // These failures arise in the client's own conversion of a good reply, so there is no fault
    // reason to report.
    EXPECT_EQ(result.message, u"");
  }
  // Failed string calls changed nothing, while the successful nil answers below emptied or reset
  // their outputs.
  EXPECT_EQ(text, u"kept");
  EXPECT_EQ(changed, nullptr);
  EXPECT_TRUE(menu.Menu.empty());
  EXPECT_TRUE(menu.Context.empty());
  EXPECT_FALSE(flag);
  EXPECT_TRUE(thumbnail.Image.empty());
  EXPECT_TRUE(words.empty());
}

TEST_F(WcfServerPeerTest, ColumnsCarryEveryFieldAndTheirViewFlags) {
  // One default column is passed in; a size of three afterwards shows that it was replaced, as
  // appending would give four.
  std::vector<IServer::GetShellColumnsResult> columns(1);
  ASSERT_EQ(server_.GetShellColumns(kDataSource, columns).hr, S_OK);
  ASSERT_EQ(columns.size(), 3u);  // replaced; the nil column skipped
  EXPECT_EQ(columns[0].Name, u"Name");
  EXPECT_EQ(columns[0].Fmt, 1);       // Left
  EXPECT_EQ(columns[0].DataType, 2);  // String
  EXPECT_TRUE(columns[0].DefaultVisible);
  EXPECT_TRUE(columns[0].ContentValueColumn);
  EXPECT_FALSE(columns[0].TileViewColumn);
  EXPECT_EQ(columns[0].Width, 200);
  EXPECT_EQ(columns[1].Fmt, 0);       // Center
  EXPECT_EQ(columns[1].DataType, 0);  // Date
  EXPECT_EQ(columns[1].Name, u"Ge\u00e4ndert");
  EXPECT_TRUE(columns[1].PreviewDetailsColumn);
  EXPECT_TRUE(columns[1].TileViewColumn);
  EXPECT_EQ(columns[1].State, 3u);
  EXPECT_EQ(columns[2].Fmt, 2);       // Right
  EXPECT_EQ(columns[2].DataType, 1);  // Numeric
  // A nil name becomes an empty string, so unlike an item's nil date text it can no longer be told
  // from an empty one.
  EXPECT_EQ(columns[2].Name, u"");    // nil
  EXPECT_EQ(columns[2].FormatModifier, u"kb");
  // The largest unsigned and, in the next check, the largest signed 32-bit number pass without
  // being cut or changing sign.
  EXPECT_EQ(columns[2].Pid, 0xFFFFFFFFu);
  EXPECT_EQ(columns[2].Width, INT32_MAX);
}

TEST_F(WcfServerPeerTest, ColumnValuesKeepGoodValuesBesideAStringWithoutText) {
  // The one entry already present stays at index 0, so the service's answers begin at index 1 and
  // the total is one plus three.
  std::vector<IServer::GetPropertiesResult> values(1);  // appended to
  ASSERT_EQ(server_
                .GetColumnValues(kDataSource, folder_.get(), {children_[0].get()},
                                 {{PROPERTYKEY{{}, 10}, u"Name"}}, values)
                .hr,
            S_OK);
  ASSERT_EQ(values.size(), 4u);  // the nil entry skipped
  EXPECT_EQ(values[1].Item.Name, u"a.txt");
  EXPECT_EQ(values[2].Item.Name, u"b.txt");
  // An entry whose list of values is nil is kept with no values, while an entry that is itself nil
  // is left out.
  EXPECT_TRUE(values[3].Values.empty());  // nil values
  const auto& entries = values[1].Values;
  ASSERT_EQ(entries.size(), 12u);  // the nil entry skipped
  EXPECT_EQ(entries[0].Key.pid, 10u);
  ASSERT_EQ(entries[0].Value.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(entries[0].Value.bstrVal), u"Gr\u00fc\u00dfe, \u4e16\u754c \U0001F600");
  ASSERT_NE(entries[0].DisplayValue, nullptr);
  EXPECT_EQ(*entries[0].DisplayValue, u"shown");
  // A string without its text becomes a null value and does not fail the call, so the entries
  // after it are still converted.
  EXPECT_EQ(entries[1].Value.vt, VT_NULL);  // a string value without its string
  EXPECT_EQ(entries[2].Value.vt, VT_DATE);
  ASSERT_NE(entries[2].DisplayValue, nullptr);
  EXPECT_EQ(*entries[2].DisplayValue, u"01.07.2013");
  EXPECT_EQ(entries[3].Value.vt, VT_BOOL);
  // VARIANT_TRUE is -1, not 1, so a bool copied straight into the field would fail this check.
  EXPECT_EQ(entries[3].Value.boolVal, VARIANT_TRUE);
  ASSERT_EQ(entries[4].Value.vt, VT_DECIMAL);  // -1.50
  // The number is kept as 150 with two decimal places, 150 / 100 = 1.50, and its sign apart. The
  // trailing zero survives; a normalised 1.5 would have scale 1.
  EXPECT_EQ(entries[4].Value.decVal.scale, 2);
  EXPECT_EQ(entries[4].Value.decVal.sign, DECIMAL_NEG);
  EXPECT_EQ(entries[4].Value.decVal.Lo32, 150u);
  ASSERT_EQ(entries[5].Value.vt, VT_DECIMAL);  // the largest decimal
  // All 96 bits are set across the three words, which is 79228162514264337593543950335. The next
  // entry has 28 decimal places, the most a DECIMAL allows.
  EXPECT_EQ(entries[5].Value.decVal.Hi32, 0xFFFFFFFFu);
  EXPECT_EQ(entries[5].Value.decVal.Mid32, 0xFFFFFFFFu);
  EXPECT_EQ(entries[5].Value.decVal.Lo32, 0xFFFFFFFFu);
  EXPECT_EQ(entries[6].Value.decVal.scale, 28);
  EXPECT_EQ(entries[7].Value.vt, VT_I8);
  // The smallest signed and the largest unsigned 64-bit numbers show that each kind keeps its own
  // variant type and full range.
  EXPECT_EQ(entries[7].Value.llVal, INT64_MIN);
  EXPECT_EQ(entries[8].Value.vt, VT_UI8);
  EXPECT_EQ(entries[8].Value.ullVal, UINT64_MAX);
  // An empty value and a missing one stay apart: this is VT_EMPTY, the next VT_NULL.
  EXPECT_EQ(entries[9].Value.vt, VT_EMPTY);
  EXPECT_EQ(entries[10].Value.vt, VT_NULL);  // no value
  EXPECT_EQ(entries[10].DisplayValue, nullptr);
  // A missing key gives a zeroed PROPERTYKEY, and the value beside it is converted all the same.
  EXPECT_EQ(entries[11].Key, PROPERTYKEY{});  // no key
  EXPECT_EQ(entries[11].Value.llVal, -1);
}

// Unlike a string without its text, a value of unknown type ends the whole answer. The debug
// output tells at which level the conversion failed.
TEST_F(WcfServerPeerTest, AnUnknownValueTypeFailsTheValues) {
  platform::DebugOutputListener debug;
  std::vector<IServer::GetPropertiesResult> values;
  EXPECT_EQ(server_.GetColumnValues(kDataSource, IdList(u"type-8").get(), {}, {}, values).hr,
            E_FAIL);
  EXPECT_TRUE(values.empty());
  // The messages run from the inner step to the outer one: the variant fails first, then the entry
  // that holds it. The missing date below fails outside the variant step, so only the outer
  // message appears.
  EXPECT_EQ(debug.Messages(), (std::vector<std::u16string>{u"InitVariantFromWcf\n", u"Convert\n"}));

  // An entry whose item has no date fails as the item does.
  debug.Clear();
  EXPECT_EQ(server_.GetColumnValues(kDataSource, IdList(u"nil-date").get(), {}, {}, values).hr,
            E_FAIL);
  EXPECT_EQ(debug.Messages(), (std::vector<std::u16string>{u"Convert\n"}));
}

TEST_F(WcfServerPeerTest, MenusArriveInOrderWithTheirSubmenus) {
  IServer::GetMenuItemsResult menu;
  ASSERT_EQ(server_.GetMenuItems(kDataSource, folder_, {}, 0, 0, 100, menu).hr, S_OK);
  ASSERT_EQ(menu.Menu.size(), 3u);  // the nil entry skipped
  // This reference points into the menu and is used again in the execute call below, so the menu
  // must not be refilled or resized in between.
  const IServer::GetMenuItemsMenu& open = menu.Menu[0];
  EXPECT_EQ(open.Caption, u"&Open");
  EXPECT_EQ(open.Verb, u"open");
  EXPECT_EQ(open.HelpString, u"Opens Gr\u00fc\u00dfe, \u4e16\u754c \U0001F600");
  EXPECT_TRUE(open.BarBreak && open.Checked && open.DefaultItem && open.Enabled &&
              open.RadioChecked);
  EXPECT_FALSE(open.Separator);
  EXPECT_EQ(open.Bitmap.size(), 70u);
  EXPECT_TRUE(menu.Menu[1].Separator);
  EXPECT_EQ(menu.Menu[1].Caption, u"");
  const IServer::GetMenuItemsMenu& send = menu.Menu[2];
  ASSERT_EQ(send.SubMenu.size(), 2u);  // the nil entry skipped
  // Dropping the nil entry closes the gap: the remaining submenu entries keep their order at
  // indexes 0 and 1.
  EXPECT_EQ(send.SubMenu[0]->Verb, u"mail");
  EXPECT_TRUE(send.SubMenu[0]->SubMenu.empty());
  EXPECT_EQ(send.SubMenu[1]->Caption, u"tab\there\r\nline \"quoted\" back\\slash");
  // The bytes include zero and values above 0x7F, so handling them as text or as signed characters
  // would spoil them.
  EXPECT_EQ(menu.Context, (std::vector<BYTE>{0x00, 0x7F, 0x80, 0xFF}));

  IServer::OnExecuteMenuItemResult result;
  // Sends the entry and context just received back to the service, the round trip that a chosen
  // menu command makes.
  ASSERT_EQ(
      server_.OnExecuteMenuItem(kDataSource, folder_, open, {}, nullptr, menu.Context, result).hr,
      S_OK);
  EXPECT_EQ(result.Status, 2);
  EXPECT_TRUE(result.IsFullReloadRequired);
  ASSERT_EQ(result.ItemsCreated.size(), 1u);
  EXPECT_EQ(result.ItemsCreated[0].Name, u"created");
  EXPECT_TRUE(result.ItemsDeleted.empty());
  EXPECT_TRUE(result.ItemsRequiringRefresh.empty());
  ASSERT_EQ(result.ItemsUpdated.size(), 1u);  // the nil item skipped
  EXPECT_EQ(result.ItemsUpdated[0].Attributes, 0x02000004u);
}

// The entry's verb selects the answer. The three rows cover the status values 0, 1 and 2, and none
// of them delivers any items.
TEST_F(WcfServerPeerTest, CommandResultsReadTheirStatus) {
  const struct Row {
    const char16_t* verb;
    int status;
  } rows[] = {{u"nil-lists", 2}, {u"status-async", 0}, {u"status-failure", 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.verb));
    IServer::OnExecuteMenuItemResult result;
    // Each list starts with one item, so the emptiness checked below shows that the conversion
    // cleared it. The assignment runs from right to left and copies the same single item into all
    // four.
    result.ItemsCreated = result.ItemsDeleted = result.ItemsUpdated =
        result.ItemsRequiringRefresh = {DefaultItemData()};
    ASSERT_EQ(
        server_
            .OnExecuteMenuItem(kDataSource, folder_, Entry(u"", row.verb), {}, nullptr, {}, result)
            .hr,
        S_OK);
    EXPECT_EQ(result.Status, row.status);
    EXPECT_FALSE(result.IsFullReloadRequired);
    EXPECT_TRUE(result.ItemsCreated.empty() && result.ItemsDeleted.empty() &&
                result.ItemsUpdated.empty() && result.ItemsRequiringRefresh.empty());
  }
}

TEST_F(WcfServerPeerTest, DescriptorsAndDataObjectsArriveWhole) {
  // The file name field holds 260 characters including its terminator, so 259 is the longest name
  // that fits; the last descriptor call tries one more.
  FILEDESCRIPTORW descriptor{};
  descriptor.sizel = {3, 4};  // not the service's to touch
  ASSERT_EQ(server_.GetFileDescriptor(kDataSource, folder_, descriptor).hr, S_OK);
  EXPECT_EQ(std::u16string(descriptor.cFileName),
            u"a Gr\u00fc\u00dfe, \u4e16\u754c \U0001F600.txt");
  EXPECT_EQ(descriptor.dwFileAttributes, 0x20u);
  EXPECT_EQ(descriptor.dwFlags, 0x78u);
  EXPECT_EQ(Ticks(descriptor.ftLastWriteTime), 638448479991234567 - 504911232000000000);
  // The service's value is the last tick of the year 9999, so the largest date it can express
  // still converts without overflow.
  EXPECT_EQ(Ticks(descriptor.ftLastAccessTime), 3155378975999999999 - 504911232000000000);
  // The two halves together are 0x7FFFFFFFFFFFFFFF, or 9223372036854775807, the largest signed
  // 64-bit size; the split keeps the high half in its own field.
  EXPECT_EQ(descriptor.nFileSizeHigh, 0x7FFFFFFFu);
  EXPECT_EQ(descriptor.nFileSizeLow, 0xFFFFFFFFu);
  EXPECT_EQ(descriptor.sizel.cx, 3);

  // A name of 260 characters does not fit the descriptor.
  EXPECT_EQ(server_.GetFileDescriptor(kDataSource, IdList(u"long-name"), descriptor).hr, E_FAIL);

  IServer::ShellDataObject data;
  // The old path has to disappear, since the paths in the reply replace the list.
  data.HDROPData = {u"old"};
  ASSERT_EQ(server_.InitDataObject(kDataSource, folder_, children_, data).hr, S_OK);
  EXPECT_TRUE(data.HasHDROPData);
  EXPECT_EQ(data.HDROPData, (std::vector<std::u16string>{
                                u"Z:\\srv\\drop\\a.txt",
                                u"Z:\\srv\\drop\\Gr\u00fc\u00dfe, \u4e16\u754c \U0001F600.doc"}));
  EXPECT_TRUE(data.HasStringData);
  EXPECT_EQ(data.StringData, u"tab\there\r\nline \"quoted\" back\\slash");
  EXPECT_TRUE(data.HasFileData);
}

// Covers a fault with a reason and one without, each raised through two kinds of operation, since
// not all of them carry an ID list to name the case.
TEST_F(WcfServerPeerTest, AFaultIsReportedWithItsReasonOrTheSystemText) {
  const std::u16string kReason = u"The item no longer exists: \u00e9l\u00e9ment 42";
  // Looked up from the code at run time, so the test does not depend on the wording of the
  // system's message.
  const std::u16string kSystemText = platform::FailureText(WS_E_ENDPOINT_FAULT_RECEIVED);
  // Holds one item so that an output cleared by mistake would be noticed. CallService returns a
  // failed call before it runs the conversion, which is where clearing happens.
  std::vector<ITEMDATA> children = {DefaultItemData()};
  InvokeResult result =
      server_.GetChildren(kDataSource, IdList(u"fault-reason"), 0, nullptr, children);
  EXPECT_EQ(result.hr, WS_E_ENDPOINT_FAULT_RECEIVED);
  EXPECT_EQ(result.message, kReason);
  EXPECT_EQ(children.size(), 1u);  // a failed call touches no output

  result = server_.GetChildren(kDataSource, IdList(u"fault-empty"), 0, nullptr, children);
  EXPECT_EQ(result.hr, WS_E_ENDPOINT_FAULT_RECEIVED);
  EXPECT_EQ(result.message, kSystemText);

  std::vector<std::u16string> words;
  // A word list request has no ID list, so the case is named by the data source.
  result = server_.GetOpenDialogWordList(CaseSource(kFaultWithReason), words);
  EXPECT_EQ(result.message, kReason);
  std::u16string text;
  // This operation has neither a data source nor an ID list, so the case is given as the negative
  // string id -2.
  result = server_.GetLocalizedNSEString(-kFaultWithoutReason, text);
  EXPECT_EQ(result.hr, WS_E_ENDPOINT_FAULT_RECEIVED);
  EXPECT_EQ(result.message, kSystemText);
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
