#include "emulator/folder_check.h"

#include <gtest/gtest.h>

#include "emulator/testdata/fake_session.h"
#include "platform/errors.h"

namespace emulator {
namespace {

class FakeProbe : public ServiceProbe {
 public:
  HRESULT Ping() override { return ping; }
  HRESULT EmptyFolderText(std::u16string& text) override {
    ++empty_text_calls;
    text = empty_text;
    return S_OK;
  }
  std::string PingCall() const override { return "Ping"; }

  HRESULT ping = S_OK;
  std::u16string empty_text = u"This folder is empty.";
  int empty_text_calls = 0;
};

class FolderCheckTest : public testing::Test {
 protected:
  FakeSession session_;
  FakeProbe probe_;
  CheckedSession checked_{session_, probe_};
};

TEST_F(FolderCheckTest, AFolderThatListsNothingIsEmptyOnlyWhenTheServiceSaysSo) {
  const struct {
    const char* name;
    std::u16string view_text;
    HRESULT ping;
    HRESULT hr;  // S_OK: the folder is empty
    std::u16string text;
    std::string call;
  } rows[] = {
      {"the service's text for an empty folder", u"This folder is empty.", S_OK, S_OK, u"", ""},
      {"the usual text, but the ping fails", u"This folder is empty.", WS_E_ENDPOINT_NOT_FOUND,
       WS_E_ENDPOINT_NOT_FOUND, u"", "Ping"},
      {"no text, and the ping fails", u"", WS_E_SECURITY_VERIFICATION_FAILURE,
       WS_E_SECURITY_VERIFICATION_FAILURE, u"", "Ping"},
      {"a fault's reason", u"The store is offline.", S_OK, E_FAIL, u"The store is offline.",
       "IShellView, the folder's empty text"},
      {"no text while the service answers", u"", S_OK, E_FAIL, u"",
       "IShellView, the folder's empty text"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    session_.listings[u"/docs"] = {row.view_text, 4, {}};
    probe_.ping = row.ping;
    Listing listing;
    const Failure failure = checked_.List({u"docs"}, listing);
    EXPECT_EQ(failure.hr(), row.hr);
    EXPECT_EQ(failure.unreadable_folder(), FAILED(row.hr));
    EXPECT_EQ(failure.text(), row.text);
    EXPECT_EQ(failure.call(), row.call);
    if (failure) {
      EXPECT_EQ(failure.what(), u"/docs could not be read");
    }
  }
  EXPECT_EQ(probe_.empty_text_calls, 1) << "the service's text is asked for once";
}

TEST_F(FolderCheckTest, AFolderWithItemsAsksTheServiceNothing) {
  session_.listings[u"/"] = {u"", 4, {FakeFile(u"a.txt")}};
  probe_.ping = WS_E_ENDPOINT_NOT_FOUND;
  Listing listing;
  EXPECT_FALSE(checked_.List({}, listing));
  EXPECT_EQ(listing.items.size(), 1u);
}

TEST_F(FolderCheckTest, APathThatNamesNothingIsUnreadableWhileTheServiceIsDown) {
  ItemDetails details;
  const Failure found_nothing = checked_.Describe({u"gone"}, details);
  EXPECT_EQ(found_nothing.hr(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(found_nothing.unreadable_folder());

  probe_.ping = WS_E_ENDPOINT_NOT_FOUND;
  const Failure unreadable = checked_.Describe({u"gone"}, details);
  EXPECT_EQ(unreadable.hr(), WS_E_ENDPOINT_NOT_FOUND);
  EXPECT_TRUE(unreadable.unreadable_folder());
  EXPECT_EQ(unreadable.what(), u"/gone could not be read");
}

TEST_F(FolderCheckTest, ATreeFailsAtItsFirstUnreadableFolder) {
  session_.listings[u"/"] = {u"", 4, {FakeFolder(u"docs"), FakeFolder(u"empty")}};
  session_.listings[u"/docs"] = {u"The store is offline.", 4, {}};
  session_.listings[u"/empty"] = {u"This folder is empty.", 4, {}};
  FolderTree tree;
  const Failure failure = ListTree(checked_, {}, 2, nullptr, tree);
  EXPECT_EQ(failure.what(), u"/docs could not be read");
  EXPECT_EQ(failure.text(), u"The store is offline.");

  session_.listings[u"/docs"] = {u"This folder is empty.", 4, {}};
  EXPECT_FALSE(ListTree(checked_, {}, 2, nullptr, tree));
}

}  // namespace
}  // namespace emulator
