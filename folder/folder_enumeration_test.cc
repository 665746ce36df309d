/*
 * Drives enumeration and lookup by name against a recorded service, with a clock and a host that
 * the tests set. Each test builds its folders with the namespace fixture, sets the service's
 * answers or failures, runs the call, and then checks both what came back and what the call log
 * holds. The failure memory, the window map and the dialog word lists live outside any single
 * folder object, so tests move the clock on before they expect a folder that failed to ask the
 * service again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "folder/folder.h"
#include "folder/path_window_map.h"
#include "folder/testing/namespace_fixture.h"
#include "platform/errors.h"
#include "platform/foreground.h"
#include "platform/testing/failing_allocation.h"

namespace RuvuvOdorazazavOD {
namespace {

using std::chrono::seconds;
using testing::FileRecord;
using testing::FolderInternals;
using testing::FolderRecord;
using testing::FormatHandle;
using testing::FormatHex;
using testing::FormatIDList;
using testing::FormatIDLists;

// A made-up handle value: these tests only compare it with the owner the service was given, so no
// such window has to exist.
const HWND kOwner = reinterpret_cast<HWND>(0x5A5A);

// Adds two helpers to the namespace fixture: one runs an enumeration and takes over the references
// it hands out, the other works out the absolute ID list that a report to the service should
// contain.
class FolderEnumerationTest : public testing::NamespaceTest {
 protected:
  // Enumerates `folder`; the children come back owned.
  std::vector<std::unique_ptr<CNSEItem>> Enumerate(COrvikTarnEZMFCFolder& folder,
                                                   DWORD flags = SHCONTF_FOLDERS |
                                                                 SHCONTF_NONFOLDERS,
                                                   HWND owner = nullptr, BOOL* answer = nullptr) {
    CGetChildrenEventArgs args;
    args.Flags = flags;
    args.Owner = owner;
    const BOOL result = folder.GetChildren(args);
    if (answer) *answer = result;
    std::vector<std::unique_ptr<CNSEItem>> children;
    // The list holds raw pointers that each carry a reference, so they are wrapped at once and a
    // failing assertion later in the test cannot leak them.
    for (void* child : args.Children) children.emplace_back(static_cast<CNSEItem*>(child));
    return children;
  }

  // The ID list the service must learn for `record` below `folder`.
  static std::string ChildList(COrvikTarnEZMFCFolder& folder, const ITEMDATA& record) {
    // An object of each kind is made from the record, and SFGAO_FOLDER picks the one that gives
    // the ID, since a folder and a file are different classes.
    const std::unique_ptr<COrvikTarnEZMFCFile> file(new COrvikTarnEZMFCFile(record));
    const std::unique_ptr<COrvikTarnEZMFCFolder> as_folder(new COrvikTarnEZMFCFolder(record));
    CNSEItem& child = (record.Attributes & SFGAO_FOLDER) ? static_cast<CNSEItem&>(*as_folder)
                                                         : static_cast<CNSEItem&>(*file);
    const std::unique_ptr<ITEMIDLIST> base = folder.GetAbsoluteIDList();
    const std::unique_ptr<ITEMIDLIST> own = child.GetItemID();
    const std::unique_ptr<ITEMIDLIST> combined(ILCombine(base.get(), own.get()));
    return FormatIDList(combined.get());
  }
};

TEST_F(FolderEnumerationTest, ServiceIsAskedWithTheMaskedFlags) {
  const auto root = MakeRoot();
  struct Row {
    DWORD flags;
    const char* sent;
  };
  // The mask is 0x20 | 0x40 | 0x80 = 0xE0, so 0xFFFF is cut to 0xE0, 0x20 passes unchanged, and
  // 0x10 leaves nothing, yet the service is still asked.
  for (const Row& row : {Row{0xFFFF, "0xE0"}, Row{SHCONTF_FOLDERS, "0x20"}, Row{0x10, "0x0"}}) {
    SCOPED_TRACE(row.sent);
    Enumerate(*root, row.flags, kOwner);
    const auto call = server_->CallsTo("GetChildren").back();
    // The children are asked for under the namespace's class-wide id, not under the data source id
    // that the value cache uses.
    EXPECT_EQ(call.arguments[0], testing::FormatGuid(COrvikTarnEZMFCFolder::guid));
    EXPECT_EQ(call.arguments[1], FormatIDList(root->RootIDList()));
    EXPECT_EQ(call.arguments[2], row.sent);
    EXPECT_EQ(call.arguments[3], FormatHandle(kOwner));
  }
  EXPECT_EQ(platform::ForegroundGrants().back(), ASFW_ANY);
}

TEST_F(FolderEnumerationTest, FoldersAndFilesInTheServicesOrderNonEnumeratedLeftOut) {
  // In the application host the enumeration passes file_system as true to each child it makes,
  // which the end of this test relies on.
  RunAs(testing::kApplicationHost);
  const auto root = MakeRoot();
  const auto docs = MakeFolder(*root, FolderRecord(u"docs"));
  const ITEMDATA sub = FolderRecord(u"sub");
  const ITEMDATA file = FileRecord(u"a.txt");
  // Two of the four records carry SFGAO_NONENUMERATED, one a folder and one a file, so the bit
  // must drop a record of either kind without disturbing the order of the rest.
  server_->answers().children = {file, FolderRecord(u"gone", SFGAO_FOLDER | SFGAO_NONENUMERATED),
                                 sub, FileRecord(u"hidden", SFGAO_NONENUMERATED)};

  BOOL answer = FALSE;
  const auto children = Enumerate(*docs, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, nullptr, &answer);
  EXPECT_TRUE(answer);
  ASSERT_EQ(children.size(), 2u);
  const auto* first = dynamic_cast<COrvikTarnEZMFCFile*>(children[0].get());
  const auto* second = dynamic_cast<COrvikTarnEZMFCFolder*>(children[1].get());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetItemData().Name, u"a.txt");
  EXPECT_EQ(second->GetItemData().Name, u"sub");
  // Made as file-system items here, and they keep that after the host changes.
  RunAs(testing::kExplorerHost);
  // The choice was fixed when the child was made; asking the current host again would lose the
  // attribute here.
  EXPECT_TRUE(children[0]->GetAttributes(0) & SFGAO_FILESYSTEM);
  EXPECT_TRUE(children[1]->GetAttributes(0) & SFGAO_FILESYSTEM);

  // All children go to the service in a single report, in listing order, and the records that were
  // skipped must not appear in it.
  const auto reported = server_->CallsTo("OnNewItemPidls");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].arguments[1],
            "[" + ChildList(*docs, file) + ", " + ChildList(*docs, sub) + "]");
}

TEST_F(FolderEnumerationTest, FailureWithinTwoSecondsAnswersEmptyWithoutAsking) {
  const auto root = MakeRoot();
  const auto docs = MakeFolder(*root, FolderRecord(u"docs"));
  server_->answers().children = {FileRecord(u"a.txt")};
  server_->Fail("GetChildren",
                InvokeResult(WS_E_ENDPOINT_FAULT_RECEIVED, u"The store is offline."));
  BOOL answer = FALSE;
  EXPECT_TRUE(Enumerate(*docs, SHCONTF_NONFOLDERS, nullptr, &answer).empty());
  // A failed service call still answers TRUE with an empty list; FALSE is kept for a host that may
  // not enumerate.
  EXPECT_TRUE(answer);
  EXPECT_EQ(FolderInternals::GetCurrentErrorText(*docs), u"The store is offline.");

  // The service would answer again from here on, so an empty result after one second can only come
  // from the remembered failure.
  server_->Fail("GetChildren", S_OK);
  clock_.Advance(seconds(1));
  EXPECT_TRUE(Enumerate(*docs).empty());
  EXPECT_EQ(server_->CallsTo("GetChildren").size(), 1u);
  // Three seconds have now passed since the failure, beyond its two-second life, so the second
  // real call goes out.
  clock_.Advance(seconds(2));
  EXPECT_EQ(Enumerate(*docs).size(), 1u);
  EXPECT_EQ(server_->CallsTo("GetChildren").size(), 2u);
}

// Failures are stored by path: the one for docs must not stop music from asking, which makes one
// call for each folder.
TEST_F(FolderEnumerationTest, FailureOfOneFolderLeavesAnotherAlone) {
  const auto root = MakeRoot();
  const auto docs = MakeFolder(*root, FolderRecord(u"docs"));
  const auto music = MakeFolder(*root, FolderRecord(u"music"));
  server_->Fail("GetChildren", E_FAIL);
  Enumerate(*docs);
  server_->Fail("GetChildren", S_OK);
  Enumerate(*music);
  EXPECT_EQ(server_->CallsTo("GetChildren").size(), 2u);
}

TEST_F(FolderEnumerationTest, AFailedAllocationListsAllOrNothingAndLeaksNoChild) {
  const auto root = MakeRoot();
  const auto docs = MakeFolder(*root, FolderRecord(u"docs"));
  server_->answers().children = {FileRecord(u"a.txt"), FolderRecord(u"sub"), FileRecord(u"b.txt")};
  // Round n makes the nth allocation fail, so the failure moves one step further through the
  // enumeration each time, until a round has fewer than n allocations and nothing fails.
  for (std::size_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    BOOL answer = FALSE;
    bool failed = false;
    CGetChildrenEventArgs args;
    {
      // The inner scope ends the failure injection before the checks, which may allocate
      // themselves; failed() has to be read while the object still exists.
      platform::testing::FailingAllocation failing(n);
      answer = docs->GetChildren(args);
      failed = failing.failed();
    }
    std::size_t listed = 0;
    for (void* child : args.Children) {
      static_cast<CNSEItem*>(child)->InternalRelease();
      ++listed;
    }
    if (!failed) break;  // every allocation of the enumeration has been failed once
    EXPECT_TRUE(answer);
    // Zero means the exception reached GetChildren, which releases whatever was already listed;
    // three means the enumeration got through in spite of the failed allocation. One or two would
    // be a list cut short.
    EXPECT_TRUE(listed == 0 || listed == 3) << listed << " children";
    // With a failure still current, the next round would return before most of its allocations,
    // and the loop could end before the later ones had been tried.
    clock_.Advance(seconds(3));  // past any failure the attempt left
  }
}

TEST_F(FolderEnumerationTest, PickerHostAnswersFalseWithoutAsking) {
  RunAs(testing::kPickerHost);
  const auto root = MakeRoot();
  server_->answers().children = {FileRecord(u"a.txt")};
  // Starts as TRUE so that the FALSE checked below must have been written by the call.
  BOOL answer = TRUE;
  EXPECT_TRUE(Enumerate(*root, SHCONTF_NONFOLDERS, nullptr, &answer).empty());
  EXPECT_FALSE(answer);
  EXPECT_TRUE(server_->CallsTo("GetChildren").empty());
}

// When the host cannot be identified the enumeration is refused, but that outcome must not be
// kept: once the error is gone the same folder enumerates, and this is the only call the service
// sees.
TEST_F(FolderEnumerationTest, FailedPickerTestIsTriedAgain) {
  const auto root = MakeRoot();
  platform::SetHostExecutableError(ERROR_ACCESS_DENIED);
  BOOL answer = TRUE;
  Enumerate(*root, SHCONTF_NONFOLDERS, nullptr, &answer);
  EXPECT_FALSE(answer);
  platform::SetHostExecutableError(std::nullopt);
  Enumerate(*root, SHCONTF_NONFOLDERS, nullptr, &answer);
  EXPECT_TRUE(answer);
  EXPECT_EQ(server_->CallsTo("GetChildren").size(), 1u);
}

TEST_F(FolderEnumerationTest, RecordedWindowStandsInForAMissingOwnerUntilASuccess) {
  const auto root = MakeRoot();
  const auto docs = MakeFolder(*root, FolderRecord(u"docs"));
  // The map is searched with the folder's own path, so the key has to be spelled as GetPath gives
  // it.
  const CString path = workspace_ + u"\\docs";
  PathWindowMap& windows = PathWindowMap::Instance();
  windows.Remember(path, kOwner);

  const HWND other = reinterpret_cast<HWND>(0x7777);
  // An owner given by the caller wins over the recorded window. The path is not needed before the
  // call then, so it is fetched after the success just to remove the entry.
  Enumerate(*docs, SHCONTF_FOLDERS, other);
  EXPECT_EQ(server_->CallsTo("GetChildren").back().arguments[3], FormatHandle(other));
  EXPECT_FALSE(windows.Find(path)) << "a success consumes the entry";

  windows.Remember(path, kOwner);
  server_->Fail("GetChildren", E_FAIL);
  Enumerate(*docs);
  EXPECT_EQ(server_->CallsTo("GetChildren").back().arguments[3], FormatHandle(kOwner));
  EXPECT_TRUE(windows.Find(path)) << "a failure leaves it";

  // At exactly two seconds the failure is no longer current, so the folder asks again, still with
  // the window that the failed attempt left in the map.
  clock_.Advance(seconds(2));
  server_->Fail("GetChildren", S_OK);
  Enumerate(*docs);
  EXPECT_EQ(server_->CallsTo("GetChildren").back().arguments[3], FormatHandle(kOwner));
  EXPECT_FALSE(windows.Find(path));
}

// The report comes after the children are made, so its failure cannot take them back; it is only
// remembered, and an enumeration within the next two seconds would come back empty.
TEST_F(FolderEnumerationTest, FailedReportKeepsTheChildrenAndBecomesTheCurrentFailure) {
  const auto root = MakeRoot();
  server_->answers().children = {FileRecord(u"a.txt")};
  server_->Fail("OnNewItemPidls", InvokeResult(WS_E_ENDPOINT_FAULT_RECEIVED, u"busy"));
  EXPECT_EQ(Enumerate(*root).size(), 1u);
  EXPECT_EQ(FolderInternals::GetCurrentStatus(*root), WS_E_ENDPOINT_FAULT_RECEIVED);
}

TEST_F(FolderEnumerationTest, WordListsAreLoadedOnceAndTheirFailureEmptiesTheFolder) {
  // Taken before the first enumeration, as the words to compare with after the failed load.
  const std::u16string built_in = OpenDialogWordList();
  const auto root = MakeRoot();
  server_->answers().children = {FileRecord(u"a.txt")};
  server_->answers().open_dialog_words = {u"abrir", u"abrir"};
  server_->answers().save_dialog_words = {u"Sichern"};
  server_->Fail("GetSaveDialogWordList", InvokeResult(WS_E_ENDPOINT_FAULT_RECEIVED, u"no words"));
  // The result of loading the words replaces that of GetChildren, so the folder comes back empty
  // although its one child was delivered.
  EXPECT_TRUE(Enumerate(*root).empty());
  EXPECT_EQ(FolderInternals::GetCurrentErrorText(*root), u"no words");
  // The open words had arrived before the save words failed; the two lists are taken together or
  // not at all.
  EXPECT_EQ(OpenDialogWordList(), built_in) << "nothing appended";

  server_->Fail("GetSaveDialogWordList", S_OK);
  clock_.Advance(seconds(2));
  EXPECT_EQ(Enumerate(*root).size(), 1u);
  EXPECT_EQ(Enumerate(*root).size(), 1u);
  // One call from the failed attempt and one from the successful second enumeration; the third
  // finds the words loaded and does not ask.
  EXPECT_EQ(server_->CallsTo("GetOpenDialogWordList").size(), 2u);
  EXPECT_EQ(server_->CallsTo("GetSaveDialogWordList").size(), 2u);
  // A word the service sends twice is appended twice, each followed by a semicolon.
  EXPECT_TRUE(OpenDialogWordList().ends_with(u"열 기;abrir;abrir;"));
  EXPECT_TRUE(SaveDialogWordList().ends_with(u"저 장;Sichern;"));
}

TEST_F(FolderEnumerationTest, ConcurrentFirstEnumerationsAppendTheWordsOnce) {
  const auto root = MakeRoot();
  const auto docs = MakeFolder(*root, FolderRecord(u"docs"));
  const auto music = MakeFolder(*root, FolderRecord(u"music"));
  server_->answers().open_dialog_words = {u"abrir"};
  std::thread other([&] { Enumerate(*docs); });
  Enumerate(*music);
  other.join();
  // Whichever thread loads the words first, the new word must directly follow the built-in ending;
  // a second append would give "abrir;abrir;" and fail the match.
  EXPECT_TRUE(OpenDialogWordList().ends_with(u"\uC5F4 \uAE30;abrir;"));
}

TEST_F(FolderEnumerationTest, ChildByNameIsMadeAndReported) {
  const auto root = MakeRoot();
  const auto docs = MakeFolder(*root, FolderRecord(u"docs"));
  // One record of each kind, since SFGAO_FOLDER in the answer decides which class the child gets.
  for (const ITEMDATA& record : {FileRecord(u"a.txt"), FolderRecord(u"sub")}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(record.Name));
    server_->answers().child = record;
    CGetChildFromDisplayNameEventArgs args;
    args.DisplayName = record.Name;
    args.MustExist = TRUE;
    args.Owner = kOwner;
    const std::unique_ptr<CNSEItem> child(docs->GetChildFromDisplayName(args));
    ASSERT_TRUE(child);
    EXPECT_EQ(child->IsKindOf(RUNTIME_CLASS(COrvikTarnEZMFCFolder)),
              (record.Attributes & SFGAO_FOLDER) != 0);
    const auto asked = server_->CallsTo("GetChildFromDisplayName").back();
    EXPECT_EQ(asked.arguments[1], FormatIDList(docs->GetAbsoluteIDList().get()));
    EXPECT_EQ(asked.arguments[2], platform::Utf16ToUtf8(record.Name));
    EXPECT_EQ(asked.arguments[3], "true");
    EXPECT_EQ(asked.arguments[4], FormatHandle(kOwner));
    // The looked-up child is reported in the same way as an enumeration's children, as a batch of
    // one.
    EXPECT_EQ(server_->CallsTo("OnNewItemPidls").back().arguments[1],
              "[" + ChildList(*docs, record) + "]");
  }
}

TEST_F(FolderEnumerationTest, ChildByNameFailsWithEitherCall) {
  const auto root = MakeRoot();
  CGetChildFromDisplayNameEventArgs args;
  args.DisplayName = u"a.txt";
  server_->answers().child = FileRecord(u"a.txt");
  // Either failure gives null. In the second case the child already exists and is freed by its
  // unique_ptr instead of being returned.
  for (const char* failing : {"GetChildFromDisplayName", "OnNewItemPidls"}) {
    SCOPED_TRACE(failing);
    server_->Fail(failing, InvokeResult(WS_E_ENDPOINT_FAULT_RECEIVED, u"no"));
    EXPECT_EQ(root->GetChildFromDisplayName(args), nullptr);
    server_->Fail(failing, S_OK);
  }
  // Unlike an enumeration, the lookup does not pass its failures to the failure memory, so a name
  // that cannot be found does not block the folder's listing.
  EXPECT_EQ(FolderInternals::GetCurrentStatus(*root), S_OK) << "a lookup sets no status";
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
