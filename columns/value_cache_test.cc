/*
 * Drives the column value cache through its public functions and judges it largely by how many
 * GetColumnValues requests reach a recording server: an unchanged count means the cache answered,
 * a higher one that the service was asked. A test sets the server's replies, calls the cache, then
 * compares results and counts. Time comes from a test clock, so expiry is reached by moving that
 * clock instead of waiting. The cache, the entry lifetime and the host path are process-wide, so
 * the fixture puts them back after each test.
 */
#include "columns/value_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "columns/entry_lifetime.h"
#include "folder/folder.h"
#include "framework/item_id.h"
#include "items/item_payload.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/errors.h"
#include "module/host_tests.h"
#include "platform/module.h"
#include "platform/property_keys.h"
#include "platform/text.h"
#include "server/testing/recording_server.h"

namespace RuvuvOdorazazavOD::Server::Cache {
namespace {

using RuvuvOdorazazavOD::testing::RecordingServer;
using RuvuvOdorazazavOD::testing::ScopedRecordingServer;
using RuvuvOdorazazavOD::testing::FormatKeys;
using RuvuvOdorazazavOD::testing::FormatRawLists;
using RuvuvOdorazazavOD::testing::PropertiesOf;
using OwnedIDList = std::unique_ptr<ITEMIDLIST>;
using PropertyValue = IServer::GetPropertiesResult::PropertyValue;

constexpr PROPERTYKEY kSize = PKEY_Size;
constexpr PROPERTYKEY kTitle = PKEY_Title;
constexpr GUID kStorage = platform::property_sets::kStorage;
constexpr GUID kOtherDataSource{0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};

// The payload carries the name twice, once behind "id-" as the item's id, so two items with
// different names differ in both.
OwnedIDList ItemId(const std::u16string& name, BYTE kind = kItemKindFile) {
  std::vector<BYTE> payload;
  CArchive storing(&payload);
  WriteItemPayload(storing, kind, ITEMDATA(false, 0, u"id-" + name, name, u"", 0, 0));
  return WrapItemPayload(payload);
}

// The root's junction on the desktop followed by the folder `name`.
OwnedIDList FolderList(const std::u16string& name) {
  static const BYTE junction[] = {0x06, 0x00, 0x1F, 0x50, 0xAA, 0xBB, 0x00, 0x00};
  const OwnedIDList folder = ItemId(name, kItemKindFolder);
  // ILCombine allocates a list of its own, so the result outlives `folder`, which is freed on
  // return.
  return OwnedIDList(ILCombine(reinterpret_cast<PCIDLIST_ABSOLUTE>(junction), folder.get()));
}

// Without `text` the DisplayValue pointer stays empty, so a test may dereference it only for a
// value that was given one.
PropertyValue Value(const PROPERTYKEY& key, ULONGLONG number, const char16_t* text = nullptr) {
  PropertyValue value;
  value.Key = key;
  value.Value.vt = VT_UI8;
  value.Value.ullVal = number;
  if (text != nullptr) value.DisplayValue = std::make_shared<const std::u16string>(text);
  return value;
}

PropertyValue Null(const PROPERTYKEY& key) {
  PropertyValue value;
  value.Key = key;
  value.Value.vt = VT_NULL;
  return value;
}

// A column manager that shows the columns it was given, with their titles; `hidden` ones are
// listed as visible but answer a state without CM_STATE_VISIBLE.
class FakeColumnManager : public IColumnManager {
 public:
  struct Column {
    PROPERTYKEY key;
    std::u16string title;
    bool visible = true;
  };
  explicit FakeColumnManager(std::vector<Column> columns) : columns_(std::move(columns)) {}

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The counts are constant because each test keeps its manager on the stack; a Release never
  // destroys it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT SetColumnInfo(REFPROPERTYKEY, const CM_COLUMNINFO*) override { return E_NOTIMPL; }
  // Accepts just the request for name and state together with the right cbSize; asking for more,
  // for less or for an unlisted key gives E_INVALIDARG, which would fail RememberVisibleColumns.
  HRESULT GetColumnInfo(REFPROPERTYKEY key, CM_COLUMNINFO* info) override {
    if (info->cbSize != sizeof(CM_COLUMNINFO) || info->dwMask != (CM_MASK_NAME | CM_MASK_STATE))
      return E_INVALIDARG;
    for (const Column& column : columns_) {
      if (column.key != key) continue;
      info->dwState = column.visible ? CM_STATE_VISIBLE : CM_STATE_NONE;
      column.title.copy(info->wszName, MAX_COLUMN_NAME_LEN - 1);
      info->wszName[column.title.size()] = u'\0';
      return S_OK;
    }
    return E_INVALIDARG;
  }
  // The enumeration flags are ignored and hidden columns counted too, so a caller learns that a
  // column is hidden only from the state GetColumnInfo answers.
  HRESULT GetColumnCount(CM_ENUM_FLAGS, UINT* count) override {
    *count = static_cast<UINT>(columns_.size());
    return S_OK;
  }
  HRESULT GetColumns(CM_ENUM_FLAGS, PROPERTYKEY* keys, UINT count) override {
    // `count` must not exceed what GetColumnCount answered, as the index goes straight into
    // columns_.
    for (UINT i = 0; i < count; ++i) keys[i] = columns_[i].key;
    return S_OK;
  }
  HRESULT SetColumns(const PROPERTYKEY*, UINT) override { return E_NOTIMPL; }

 private:
  std::vector<Column> columns_;
};

class ValueCacheTest : public ::testing::Test {
 protected:
  // In the file manager a prefetch asks for the view's columns alone; in another host the
  // thumbnail cache id would join them and change the expected keys.
  ValueCacheTest() { RunAs(u"C:\\Windows\\explorer.exe"); }
  // The body runs before the members are destroyed, so the cache is emptied while the server and
  // the clock are still in place. 600 seconds is the lifetime the expiry tests reckon with.
  ~ValueCacheTest() override {
    testing::ResetValueCache();
    SetEntryLifetime(600.0);
    RunAs(u"");
  }

  static void RunAs(const std::u16string& host) {
    platform::SetHostExecutablePath(host);
    // The host name remembered from the previous path is dropped as well, so that a switch of host
    // in the middle of a test takes effect.
    RuvuvOdorazazavOD::testing::ResetHostNameCache();
  }

  HRESULT Get(PCUITEMID_CHILD child, const PROPERTYKEY& key, CachedValue& value,
              const GUID& data_source = COrvikTarnEZMFCFolder::guid) {
    return GetColumnValue(data_source, folder_.get(), child, key, value);
  }
  // Counts requests, not items, since the test began: a prefetch for two children adds one.
  size_t Calls() const { return server_->CallsTo("GetColumnValues").size(); }

  ScopedRecordingServer server_;
  platform::ScopedTestClock clock_;
  const OwnedIDList folder_ = FolderList(u"docs");
  const OwnedIDList a_ = ItemId(u"a.txt");
  const OwnedIDList b_ = ItemId(u"b.txt");
};

// An entry is alive while its age is below the lifetime: at 599 seconds it still answers, at
// exactly 600 it has expired.
TEST_F(ValueCacheTest, AFetchedValueIsAnsweredUntilItsEntryExpires) {
  server_->answers().column_values = {PropertiesOf(u"a.txt", {Value(kSize, 7, u"7 bytes")})};
  CachedValue value;
  ASSERT_EQ(Get(a_.get(), kSize, value), S_OK);
  EXPECT_EQ(value.Value.ullVal, 7u);
  EXPECT_EQ(*value.DisplayValue, u"7 bytes");
  // A single lookup sends the key with an empty title, unlike a prefetch, which sends the title
  // the view shows.
  EXPECT_EQ(server_->CallsTo("GetColumnValues")[0].arguments[3], FormatKeys({{kSize, u""}}));

  struct Row {
    const char* name;
    int seconds_later;
    // A running total for the whole test, starting from the one request made above, not the
    // requests of this row.
    size_t calls_after;
  };
  // Each row moves the clock on from the last store.
  const Row rows[] = {
      {"just under the lifetime: a hit", 599, 1},
      {"the lifetime itself: fetched again, which revives the entry", 600, 2},
      {"a lookup does not extend the entry", 599, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clock_.Set(platform::ScopedTestClock::kDefaultStart + row.seconds_later);
    CachedValue again;
    EXPECT_EQ(Get(a_.get(), kSize, again), S_OK);
    EXPECT_EQ(Calls(), row.calls_after);
  }
}

// Age belongs to the folder's entry, not to each value, so storing one item's value makes its
// siblings' older values answerable again.
TEST_F(ValueCacheTest, AStoreRevivesTheOlderValuesOfAnExpiredEntry) {
  server_->answers().column_values = {PropertiesOf(u"a.txt", {Value(kSize, 7)})};
  CachedValue value;
  ASSERT_EQ(Get(a_.get(), kSize, value), S_OK);
  clock_.Advance(std::chrono::seconds(601));
  server_->answers().column_values = {PropertiesOf(u"b.txt", {Value(kTitle, 1)})};
  ASSERT_EQ(Get(b_.get(), kTitle, value), S_OK);  // the entry had expired: asked, and alive again
  ASSERT_EQ(Calls(), 2u);
  // The value is 601 seconds old by now. Had the expired entry been discarded, this would be a
  // third request, and the present reply has no kSize to answer it with.
  EXPECT_EQ(Get(a_.get(), kSize, value), S_OK);
  EXPECT_EQ(value.Value.ullVal, 7u);
  EXPECT_EQ(Calls(), 2u);
}

// With a lifetime of zero even an age of zero is too old, so the entry has expired in the very
// instant it was stored, although the clock never moves here.
TEST_F(ValueCacheTest, ALifetimeOfZeroAsksTheServiceEveryTime) {
  SetEntryLifetime(0.0);
  server_->answers().column_values = {PropertiesOf(u"a.txt", {Value(kSize, 7)})};
  CachedValue value;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(a_.get(), kSize, value), S_OK);
  EXPECT_EQ(Calls(), 3u);
}

TEST_F(ValueCacheTest, NotImplementedIsRememberedPerDataSource) {
  // The failure stays set for the whole test, so the results alone cannot tell a remembered
  // refusal from a new one; the counts do.
  server_->Fail("GetColumnValues", InvokeResult(E_NOTIMPL, u""));
  platform::DebugOutputListener debug;
  CachedValue value;
  EXPECT_EQ(Get(a_.get(), kSize, value), E_NOTIMPL);
  EXPECT_EQ(Get(b_.get(), kSize, value), E_NOTIMPL);  // any item: the key is unsupported
  EXPECT_EQ(Calls(), 1u);
  // The same key is asked again for another source: one source's refusal must not silence the key
  // for the others.
  EXPECT_EQ(Get(a_.get(), kSize, value, kOtherDataSource), E_NOTIMPL);
  EXPECT_EQ(Calls(), 2u);
  const std::vector<std::u16string> messages = debug.Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      u"Server_GetColumnValue::isUnsupportedProperty\n"),
            messages.end());
}

TEST_F(ValueCacheTest, EveryValueOfAReplyIsKept) {
  struct Row {
    const char* name;
    std::vector<IServer::GetPropertiesResult> replies;
    HRESULT expected;
    // Keys that must be answered afterwards without a request; a key left out is not tested either
    // way.
    std::vector<PROPERTYKEY> kept;
  };
  const PROPERTYKEY extra1{kStorage, 20}, extra2{kStorage, 21};
  const Row rows[] = {
      {"five values for the one asked",
       {PropertiesOf(u"a.txt", {Value(extra1, 1), Value(kSize, 2), Value(extra2, 3), Value(kTitle, 4),
                         Value({kStorage, 22}, 5)})},
       S_OK,
       {extra1, extra2, kTitle, {kStorage, 22}}},
      {"the asked key missing", {PropertiesOf(u"a.txt", {Value(extra1, 1)})}, E_FAIL, {extra1}},
      {"a null value ends the reply", {PropertiesOf(u"a.txt", {Value(extra1, 1), Null(kSize), Value(extra2, 3)})},
       E_POINTER, {extra1}},
      {"no item", {}, E_FAIL, {}},
      {"two items", {PropertiesOf(u"a.txt", {Value(kSize, 1)}), PropertiesOf(u"a.txt", {Value(kSize, 1)})}, E_FAIL, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share keys such as extra1; a value left by an earlier row would pass for one this
    // row had stored.
    testing::ResetValueCache();
    server_->answers().column_values = row.replies;
    CachedValue value;
    EXPECT_EQ(Get(a_.get(), kSize, value), row.expected);
    const size_t calls = Calls();
    // With the replies gone, a key that was not kept can only lead to a request that fails, so
    // both the result and the count would show it.
    server_->answers().column_values.clear();
    for (const PROPERTYKEY& key : row.kept) EXPECT_EQ(Get(a_.get(), key, value), S_OK);
    EXPECT_EQ(Calls(), calls);
  }
}

TEST_F(ValueCacheTest, LongSiblingNamesKeepTheirOwnValues) {
  // Longer than the item decoder's 255-unit buffer, which would cut both to "".
  const OwnedIDList first = ItemId(std::u16string(300, u'a'));
  const OwnedIDList second = ItemId(std::u16string(300, u'b'));
  server_->answers().column_values = {PropertiesOf(std::u16string(300, u'a'), {Value(kSize, 1)})};
  CachedValue value;
  ASSERT_EQ(Get(first.get(), kSize, value), S_OK);
  server_->answers().column_values = {PropertiesOf(std::u16string(300, u'b'), {Value(kSize, 2)})};
  // Had both names been reduced to one key, this lookup would have found the first item's 1 and
  // sent nothing.
  ASSERT_EQ(Get(second.get(), kSize, value), S_OK);
  EXPECT_EQ(value.Value.ullVal, 2u);
  ASSERT_EQ(Get(first.get(), kSize, value), S_OK);
  EXPECT_EQ(value.Value.ullVal, 1u);
  EXPECT_EQ(Calls(), 2u);
}

TEST_F(ValueCacheTest, APrefetchFollowsTheViewsVisibleColumns) {
  const std::vector<PCUITEMID_CHILD> children{a_.get(), b_.get()};
  server_->answers().column_values = {PropertiesOf(u"a.txt", {Value(kSize, 1)}),
                                      PropertiesOf(u"b.txt", {Value(kSize, 2)}),
                                      PropertiesOf(u"not asked.txt", {Value(kSize, 3)})};
  // A folder whose view has not been initialised gets no prefetch.
  EXPECT_EQ(PrefetchColumnValues(COrvikTarnEZMFCFolder::guid, folder_.get(), children).hr, S_OK);
  EXPECT_EQ(Calls(), 0u);

  // The hidden title column is here to show that the column's state decides, not its place in the
  // list: the request below carries the size alone.
  FakeColumnManager view({{kSize, u"Size"}, {kTitle, u"Title", /*visible=*/false}});
  ASSERT_EQ(RememberVisibleColumns(folder_.get(), &view), S_OK);
  EXPECT_EQ(PrefetchColumnValues(COrvikTarnEZMFCFolder::guid, folder_.get(), children).hr, S_OK);
  ASSERT_EQ(Calls(), 1u);
  const RecordingServer::Call call = server_->CallsTo("GetColumnValues")[0];
  EXPECT_EQ(call.arguments[2], FormatRawLists(children));
  EXPECT_EQ(call.arguments[3], FormatKeys({{kSize, u"Size"}}));
  // An application's dialog also wants the thumbnails' cache ids.
  RunAs(u"C:\\Program Files\\Editor\\editor.exe");
  // A prefetch does not look at what is cached: both sizes are already there, yet this is a second
  // request.
  PrefetchColumnValues(COrvikTarnEZMFCFolder::guid, folder_.get(), children);
  EXPECT_EQ(server_->CallsTo("GetColumnValues")[1].arguments[3],
            FormatKeys({{kSize, u"Size"}, {PKEY_ThumbnailCacheId, u"ThumbnailCacheId"}}));
  RunAs(u"C:\\Windows\\explorer.exe");

  CachedValue value;
  ASSERT_EQ(Get(b_.get(), kSize, value), S_OK);
  EXPECT_EQ(value.Value.ullVal, 2u);
  // Still two, so b.txt's size came from what the prefetches stored.
  EXPECT_EQ(Calls(), 2u);
  const OwnedIDList stranger = ItemId(u"not asked.txt");
  server_->answers().column_values.clear();
  EXPECT_EQ(Get(stranger.get(), kSize, value), E_FAIL);  // dropped, so asked for itself
  EXPECT_EQ(Calls(), 3u);
}

// A service refuses a message past its limit whole; the values were then asked item by item.
TEST_F(ValueCacheTest, APrefetchPastOneMessageGoesInBatchesAndKeepsEveryValue) {
  FakeColumnManager view({{kSize, u"Size"}});
  ASSERT_EQ(RememberVisibleColumns(folder_.get(), &view), S_OK);
  // 70 IDs of about 60 KB each: more than one message holds.
  std::vector<OwnedIDList> owned;
  std::vector<PCUITEMID_CHILD> children;
  for (int i = 0; i < 70; ++i) {
    // The leading number keeps the names apart. "69", 15,000 letters and ".txt" make 15,006 units,
    // and the id has three more: 30,015 units, or 60,030 bytes. That stays under the 65,535 an
    // ID's 16-bit size field can hold, while 70 of them come to about 4.2 MB.
    const std::u16string name =
        platform::Utf8ToUtf16(std::to_string(i)) + std::u16string(15'000, u'a') + u".txt";
    owned.push_back(ItemId(name));
    children.push_back(owned.back().get());
    // The value equals the child's index, so a value filed under the wrong child would be noticed.
    server_->answers().column_values.push_back(PropertiesOf(name, {Value(kSize, i)}));
  }
  EXPECT_EQ(PrefetchColumnValues(COrvikTarnEZMFCFolder::guid, folder_.get(), children).hr, S_OK);
  ASSERT_EQ(Calls(), 2u);
  // The two requests ask for all children, in order, each once.
  const std::vector<RecordingServer::Call> calls = server_->CallsTo("GetColumnValues");
  // Finds where the first request ended by trying ever longer runs of children, so the test does
  // not depend on the batch size. Without a match `split` reaches the end and the assertion below
  // stops the test.
  size_t split = 1;
  while (split < children.size() &&
         FormatRawLists({children.begin(), children.begin() + split}) != calls[0].arguments[2]) {
    ++split;
  }
  ASSERT_LT(split, children.size());
  EXPECT_EQ(calls[1].arguments[2], FormatRawLists({children.begin() + split, children.end()}));
  // The first child travelled in the first request and the last in the second, so both batches are
  // shown to be cached.
  for (int i : {0, 69}) {
    CachedValue value;
    ASSERT_EQ(Get(children[i], kSize, value), S_OK);
    EXPECT_EQ(value.Value.ullVal, static_cast<ULONGLONG>(i));
  }
  EXPECT_EQ(Calls(), 2u);
}

TEST_F(ValueCacheTest, ClearingAnItemLeavesItsSiblingsAndAnEnumerationClearsThemAll) {
  FakeColumnManager view({{kSize, u"Size"}});
  ASSERT_EQ(RememberVisibleColumns(folder_.get(), &view), S_OK);
  server_->answers().column_values = {PropertiesOf(u"a.txt", {Value(kSize, 1)}),
                                      PropertiesOf(u"b.txt", {Value(kSize, 2)})};
  PrefetchColumnValues(COrvikTarnEZMFCFolder::guid, folder_.get(), {a_.get(), b_.get()});
  // From here a lookup that misses the cache gets an empty reply and fails with E_FAIL, while a
  // hit still gives S_OK.
  server_->answers().column_values.clear();

  // Listening starts after the prefetch, because the messages are compared as a whole and must
  // hold the clear's line alone.
  platform::DebugOutputListener debug;
  EXPECT_TRUE(ClearItemValues(COrvikTarnEZMFCFolder::guid, folder_.get(), a_.get()));
  EXPECT_EQ(debug.Messages(), std::vector<std::u16string>{u"FolderProperties::Clear() a.txt\n"});
  const OwnedIDList unknown = ItemId(u"c.txt");
  EXPECT_FALSE(ClearItemValues(COrvikTarnEZMFCFolder::guid, folder_.get(), unknown.get()));
  CachedValue value;
  EXPECT_EQ(Get(b_.get(), kSize, value), S_OK);
  EXPECT_EQ(Get(a_.get(), kSize, value), E_FAIL);
  const size_t calls = Calls();

  EXPECT_TRUE(ClearFolderValues(COrvikTarnEZMFCFolder::guid, folder_.get()));
  // This was a hit a moment ago; the one request it now costs shows that the sibling's value went
  // too.
  EXPECT_EQ(Get(b_.get(), kSize, value), E_FAIL);
  EXPECT_EQ(Calls(), calls + 1);
  // The visible columns stay for the next enumeration's prefetch.
  PrefetchColumnValues(COrvikTarnEZMFCFolder::guid, folder_.get(), {a_.get()});
  // Had the clear dropped the columns as well, the prefetch would have returned S_OK without
  // sending anything.
  EXPECT_EQ(Calls(), calls + 2);
}

TEST_F(ValueCacheTest, ASharedKeysFirstValueServesEveryFolder) {
  // The lookups ask for the size; the shared key merely comes along in the replies, first as 1 and
  // then as 2.
  server_->answers().column_values = {
      PropertiesOf(u"a.txt", {Value(PKEY_PropList_PreviewTitle, 1), Value(kSize, 1)})};
  CachedValue value;
  ASSERT_EQ(Get(a_.get(), kSize, value), S_OK);
  server_->answers().column_values = {
      PropertiesOf(u"b.txt", {Value(PKEY_PropList_PreviewTitle, 2), Value(kSize, 2)})};
  ASSERT_EQ(Get(b_.get(), kSize, value), S_OK);

  const OwnedIDList elsewhere = FolderList(u"other");
  const OwnedIDList item = ItemId(u"x");
  // Neither this folder nor this item has been seen before, so only the shared value can answer.
  // It must be the first one, and no third request may be sent.
  ASSERT_EQ(GetColumnValue(COrvikTarnEZMFCFolder::guid, elsewhere.get(), item.get(),
                           PKEY_PropList_PreviewTitle, value),
            S_OK);
  EXPECT_EQ(value.Value.ullVal, 1u);
  EXPECT_EQ(Calls(), 2u);
}

TEST_F(ValueCacheTest, TheModificationDateIsStoredOnceAndRefreshesItsEntry) {
  VARIANT date;
  date.vt = VT_DATE;
  // A VT_DATE counts days from 30 December 1899 with the time of day as the fraction: 45000 is 15
  // March 2023 and .5 is noon, as the text below says.
  date.date = 45000.5;
  const std::u16string text = u"3/15/2023 12:00 PM";
  EXPECT_TRUE(StoreValueIfAbsent(COrvikTarnEZMFCFolder::guid, folder_.get(), a_.get(), date, &text));
  clock_.Advance(std::chrono::seconds(500));
  // At 500 seconds the entry is alive, so the store is refused, but finding the value restarts the
  // entry's 600 seconds.
  EXPECT_FALSE(StoreValueIfAbsent(COrvikTarnEZMFCFolder::guid, folder_.get(), a_.get(), date, &text));
  clock_.Advance(std::chrono::seconds(500));  // 1000 s after the store, 500 after the touch
  CachedValue value;
  ASSERT_EQ(Get(a_.get(), PKEY_DateModified, value), S_OK);
  EXPECT_EQ(value.Value.vt, VT_DATE);
  EXPECT_EQ(*value.DisplayValue, text);
  // No reply was ever set up, so without that refresh the lookup would have gone to the service
  // and failed.
  EXPECT_EQ(Calls(), 0u);
}

// Run under ThreadSanitizer as well: lookups, fetches, stores, clears and sweeps at once.
TEST_F(ValueCacheTest, ThirtyTwoThreadsShareTheCache) {
  FakeColumnManager view({{kSize, u"Size"}});
  ASSERT_EQ(RememberVisibleColumns(folder_.get(), &view), S_OK);
  // Set before the threads start and left alone while they run, so a lookup that misses can fetch
  // the size again whatever was just cleared.
  server_->answers().column_values = {PropertiesOf(u"a.txt", {Value(kSize, 1), Value(kTitle, 2)})};
  VARIANT date;
  date.vt = VT_DATE;
  date.date = 1.0;
  // The threads only count failures; the expectation is checked once, on the test's own thread.
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 32; ++t) {
    // `t` is captured by value because the loop changes it while threads are running; the rest is
    // shared by reference and must outlive the joins.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        CachedValue value;
        // Each thread goes round the five operations 60 times, and the offset `t` starts
        // neighbouring threads on different ones, so that lookups meet clears and stores in the
        // same folder entry.
        switch ((t + i) % 5) {
          case 0: {
            const HRESULT hr = Get(a_.get(), kSize, value);
            if (hr != S_OK) ++failures;
            break;
          }
          case 1:
            PrefetchColumnValues(COrvikTarnEZMFCFolder::guid, folder_.get(), {a_.get()});
            break;
          case 2:
            // The date goes to b.txt, not the item being looked up, but it refreshes the folder
            // entry both share.
            StoreValueIfAbsent(COrvikTarnEZMFCFolder::guid, folder_.get(), b_.get(), date, nullptr);
            break;
          case 3:
            ClearItemValues(COrvikTarnEZMFCFolder::guid, folder_.get(), a_.get());
            break;
          default:
            ClearFolderValues(COrvikTarnEZMFCFolder::guid, folder_.get());
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);  // every lookup found its value or fetched it
}

}  // namespace
}  // namespace RuvuvOdorazazavOD::Server::Cache
