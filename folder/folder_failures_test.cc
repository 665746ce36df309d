/*
 * Checks the failure memory through the folder's internals and a clock the tests move: how long a
 * failure lasts, what replaces it, which folders share it and what an empty view shows. Most tests
 * store a failure directly instead of making a service call fail.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "folder/folder.h"
#include "folder/testing/namespace_fixture.h"
#include "platform/errors.h"

namespace RuvuvOdorazazavOD {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::FolderInternals;
using testing::FolderRecord;

using FolderFailuresTest = testing::NamespaceTest;

TEST_F(FolderFailuresTest, FailureIsCurrentForTwoSecondsThenErased) {
  const auto root = MakeRoot();
  const auto docs = MakeFolder(*root, FolderRecord(u"docs"));
  FolderInternals::ProcessFailedInvokeResult(
      *docs, InvokeResult(WS_E_ENDPOINT_FAULT_RECEIVED, u"offline"));
  clock_.Advance(milliseconds(1999));
  EXPECT_EQ(FolderInternals::GetCurrentStatus(*docs), WS_E_ENDPOINT_FAULT_RECEIVED);
  EXPECT_EQ(FolderInternals::GetCurrentErrorText(*docs), u"offline");
  clock_.Advance(milliseconds(1));
  EXPECT_EQ(FolderInternals::GetCurrentStatus(*docs), S_OK);
  // Setting the clock back would make the entry current again if it had only been skipped, so S_OK
  // proves that the lookup removed it.
  clock_.Advance(-seconds(2));
  EXPECT_EQ(FolderInternals::GetCurrentStatus(*docs), S_OK) << "the expired entry was erased";
}

TEST_F(FolderFailuresTest, LaterFailureOverwritesAndRestartsTheClock) {
  const auto root = MakeRoot();
  FolderInternals::ProcessFailedInvokeResult(*root, InvokeResult(E_FAIL, u"first"));
  clock_.Advance(seconds(1));
  FolderInternals::ProcessFailedInvokeResult(*root,
                                             InvokeResult(WS_E_ENDPOINT_FAULT_RECEIVED, u"second"));
  // Now 2.5 seconds after the first failure but 1.5 after the second: only a restarted clock keeps
  // it current.
  clock_.Advance(milliseconds(1500));
  EXPECT_EQ(FolderInternals::GetCurrentStatus(*root), WS_E_ENDPOINT_FAULT_RECEIVED);
  EXPECT_EQ(FolderInternals::GetCurrentErrorText(*root), u"second");
}

TEST_F(FolderFailuresTest, PathsDifferingInCaseShareOneFailureOthersDoNot) {
  const auto root = MakeRoot();
  const auto lower = MakeFolder(*root, FolderRecord(u"docs"));
  // A separate object with another spelling of the path; it sees the failure because keys are
  // upper-cased. The root does not, since a parent's path is another key.
  const auto upper = MakeFolder(*root, FolderRecord(u"DOCS"));
  const auto other = MakeFolder(*root, FolderRecord(u"music"));
  FolderInternals::ProcessFailedInvokeResult(*lower, InvokeResult(E_FAIL, u"offline"));
  EXPECT_EQ(FolderInternals::GetCurrentStatus(*upper), E_FAIL);
  EXPECT_EQ(FolderInternals::GetCurrentStatus(*other), S_OK);
  EXPECT_EQ(FolderInternals::GetCurrentStatus(*root), S_OK);
}

TEST_F(FolderFailuresTest, FolderWithoutAPathRemembersNothing) {
  // Without a workspace location the root has no path, so no key can be made and the failure is
  // dropped.
  server_->Fail("GetWorkspaceLocation", E_FAIL);
  const auto root = MakeRoot();
  FolderInternals::ProcessFailedInvokeResult(*root, InvokeResult(E_FAIL, u"offline"));
  // Asked while the path is still unknown: a failure kept under an empty path would show here.
  EXPECT_EQ(FolderInternals::GetCurrentStatus(*root), S_OK);
  EXPECT_EQ(FolderInternals::GetCurrentErrorText(*root), u"");
}

TEST_F(FolderFailuresTest, EmptyViewShowsTheCurrentFailureElseTheServicesText) {
  server_->answers().localized_strings = {{0, u"Name"}, {1, u"This folder is empty."}};
  const auto root = MakeRoot();
  const auto docs = MakeFolder(*root, FolderRecord(u"docs"));
  const auto text_after = [&](const InvokeResult& failure) {
    FolderInternals::ProcessFailedInvokeResult(*docs, failure);
    FolderInternals::SetEmptyText(*docs);
    return docs->GetViewEmptyText().Str();
  };
  EXPECT_EQ(text_after(InvokeResult(WS_E_ENDPOINT_FAULT_RECEIVED, u"The store is offline.")),
            u"The store is offline.");
  // This failure replaces the one before it, and with its empty message the view falls back to the
  // localized text, although a failure is current.
  EXPECT_EQ(text_after(InvokeResult(E_FAIL)), u"This folder is empty.")
      << "a failure without text leaves the usual one";
  clock_.Advance(seconds(2));
  FolderInternals::SetEmptyText(*docs);
  EXPECT_EQ(docs->GetViewEmptyText().Str(), u"This folder is empty.");
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
