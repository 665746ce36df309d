// The transfer commands' words, and what a local copy writes of untrusted names and failing
// streams.
#include "emulator/transfer_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "emulator/local_writer.h"
#include "platform/text.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

// A slash separates path names and a leading one adds nothing, so "/out dir" becomes the single
// name "out dir" with its space kept. The words as typed stay beside the paths.
TEST(TransferCommandLine, OperandsAreKeptAsGivenAndAsNamespacePaths) {
  std::string error;
  const std::vector<std::string> cp = {"cp", "docs/a.txt", "/out dir"};
  std::optional<Invocation> invocation = ParseCommandLine(cp, error);
  ASSERT_TRUE(invocation) << error;
  EXPECT_EQ(invocation->command.kind, CommandKind::kCopy);
  EXPECT_EQ(invocation->command.operands, (std::vector<std::string>{"docs/a.txt", "/out dir"}));
  EXPECT_EQ(invocation->command.operand_paths,
            (std::vector<ItemPath>{{u"docs", u"a.txt"}, {u"out dir"}}));

  // Inside the shell, paths start from the current folder and paste goes there by default.
  bool json = false;
  // The current folder {docs} is handed to the shell parser, and with no operand given it comes
  // back as the one operand path.
  std::optional<Command> paste =
      ParseShellCommand(std::vector<std::string>{"paste"}, {u"docs"}, json, error);
  ASSERT_TRUE(paste) << error;
  EXPECT_EQ(paste->operand_paths, std::vector<ItemPath>{{u"docs"}});
}

// The messages are compared in full, so rewording one in the parser means changing its row here.
TEST(TransferCommandLine, UsageErrorsSayWhat) {
  struct Row {
    std::vector<std::string> words;
    bool in_shell;
    const char* error;
  } rows[] = {
      {{"cp", "a"}, false, "cp needs a SOURCE and a DEST"},
      {{"mv"}, false, "mv needs a SOURCE and a DEST"},
      {{"copy", "/a"}, false, "copy works inside shell, where the clipboard lives"},
      {{"cut"}, true, "cut needs a PATH"},
      {{"paste", "/a", "/b"}, true, "paste takes one FOLDER, not also \"/b\""},
      {{"cp", "--depth", "2", "a", "b"}, false, "--depth belongs to tree"},
  };
  // `in_shell` picks the parser, because copy, cut and paste are checked by where they are typed
  // as well as by their operands.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    std::string error;
    bool json = false;
    const bool parsed = row.in_shell ? ParseShellCommand(row.words, {}, json, error).has_value()
                                     : ParseCommandLine(row.words, error).has_value();
    EXPECT_FALSE(parsed);
    EXPECT_EQ(error, row.error);
  }
}

// A stream that gives `good` bytes and then fails, as a source that vanishes mid-copy does.
class FailingStream final : public ISequentialStream {
 public:
  explicit FailingStream(ULONG good) : left_(good) {}
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    // A null pointer goes with the refusal, as COM asks of a failed QueryInterface.
    return E_NOINTERFACE;
  }
  // The count is a constant because the test keeps the stream on its stack: Release must not
  // delete it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    // The failure comes on the read after the bytes run out, not on the one that takes the last of
    // them. With 3 MiB left, reads of 2 MiB get 2 MiB, then 1 MiB with S_OK, then STG_E_READFAULT.
    if (left_ == 0) return STG_E_READFAULT;
    *pcbRead = std::min(cb, left_);
    std::memset(pv, 'x', *pcbRead);
    left_ -= *pcbRead;
    return S_OK;
  }
  HRESULT Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }

 private:
  ULONG left_;
};

// The process id in the folder's name keeps test runs going on at the same time apart. The writer
// can be rooted in "inside", so that a name climbing one level out still lands in a folder the
// destructor removes.
class LocalWriterTest : public ::testing::Test {
 protected:
  LocalWriterTest()
      : folder_(fs::temp_directory_path() / ("tarn-writer-" + std::to_string(getpid()))),
        progress_(nullptr, 0, 0) {
    fs::create_directories(folder_ / "inside");
  }
  ~LocalWriterTest() override { fs::remove_all(folder_); }

  const fs::path folder_;
  Progress progress_;
};

TEST_F(LocalWriterTest, NamesThatLeaveTheFolderAreRefused) {
  LocalWriter writer(folder_ / "inside", progress_);
  // The link points to the parent folder, so following it for "link\escape" would create the same
  // folder_/escape that the ".." names aim at.
  fs::create_symlink(folder_, folder_ / "inside" / "link");
  std::ofstream(folder_ / "inside" / "file") << "x";
  for (const char16_t* name : {u"..\\escape", u"a\\..\\..\\escape", u"\\rooted", u"a/b", u"C:evil",
                               u"", u"a\\\\b", u"link\\escape", u"file\\below"}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(name));
    // A Failure tests true when it holds an error, so true means here that the name was refused.
    EXPECT_TRUE(writer.MakeFolder(name));
  }
  EXPECT_FALSE(fs::exists(folder_ / "escape"));
  // The counterpart to the refusals: a plain nested name succeeds, and one call yields both
  // levels.
  EXPECT_FALSE(writer.MakeFolder(u"a\\b"));
  EXPECT_TRUE(fs::is_directory(folder_ / "inside" / "a" / "b"));
}

TEST_F(LocalWriterTest, AStreamThatFailsHalfwayLeavesNoFileOfItsName) {
  LocalWriter writer(folder_, progress_);
  FailingStream source(3 << 20);  // more than one chunk, then a failure
  Failure failure = writer.WriteFile(u"big.bin", &source);
  ASSERT_TRUE(failure);
  // The source's own error has to come through, not one of the writer's.
  EXPECT_EQ(failure.hr(), STG_E_READFAULT);
  EXPECT_TRUE(fs::is_empty(folder_ / "inside") && !fs::exists(folder_ / "big.bin"));
  // The one entry left is "inside", which the fixture made.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1);  // no temporary file either
}

}  // namespace
}  // namespace emulator
