#include "interop/wcf_peer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace interop {
namespace {

namespace fs = std::filesystem;

// The contract's operations, in its own order.
const std::vector<std::string> kOperations = {"GetWorkspaceLocation",
                                              "GetChildren",
                                              "OnNewItemPidls",
                                              "CompareTo",
                                              "OnChangeName",
                                              "OnRename",
                                              "OnDelete",
                                              "OnCut",
                                              "OnCopy",
                                              "OnPaste",
                                              "GetMenuItems",
                                              "OnExecuteMenuItem",
                                              "HasThumbnailProvider",
                                              "GetThumbnail",
                                              "GetShellColumns",
                                              "GetColumnValues",
                                              "GetToolTip",
                                              "GetNameFromPropertyKey",
                                              "DragEnter",
                                              "DragOver",
                                              "DragDrop",
                                              "InitDataObject",
                                              "GetFileDescriptor",
                                              "GetStream",
                                              "OnExternalDrop",
                                              "GetDataSources",
                                              "GetChildFromDisplayName",
                                              "PrepareToOpenFile",
                                              "PrepareToSaveFile",
                                              "GetItemPath",
                                              "GetOpenDialogWordList",
                                              "GetSaveDialogWordList",
                                              "GetString",
                                              "GetLocalizedNSEString",
                                              "Ping",
                                              "CompareLogical",
                                              "Sleep",
                                              "GetResponse"};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A scratch directory with the peer's reference messages in it, written once for the suite.
class PeerMessagesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "tarn-peer-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = new fs::path(pattern);
    PeerRun run = RunPeer({"messages", directory_->string()});
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*directory_);
    delete directory_;
  }

  static fs::path File(const std::string& name) { return *directory_ / name; }

  static fs::path* directory_;
};

fs::path* PeerMessagesTest::directory_ = nullptr;

TEST_F(PeerMessagesTest, WritesRequestAndResponseOfEveryOperation) {
  size_t files = std::distance(fs::directory_iterator(*directory_), fs::directory_iterator());
  EXPECT_EQ(files, kOperations.size() * 4);
  for (const std::string& operation : kOperations) {
    for (const char* direction : {".request", ".response"}) {
      SCOPED_TRACE(operation + direction);
      std::string message = ReadFile(File(operation + direction + ".bin"));
      // The session-dictionary block comes first; the envelope follows it.
      ASSERT_FALSE(message.empty());
      EXPECT_TRUE(fs::exists(File(operation + direction + ".txt")));
    }
  }
  // A request lists its parameters; an operation without a result has an empty reply dump.
  EXPECT_NE(ReadFile(File("GetChildren.request.txt")).find("\ngrfFlags=224\n"), std::string::npos);
  EXPECT_EQ(ReadFile(File("Ping.response.txt")), "");
  EXPECT_NE(ReadFile(File("GetChildren.response.txt")).find("GetChildrenResult=list(5)\n"),
            std::string::npos);
}

TEST_F(PeerMessagesTest, DecodeReproducesTheDumpOfEveryMessage) {
  for (const std::string& operation : kOperations) {
    for (const char* direction : {"request", "response"}) {
      std::string name = operation + "." + direction;
      SCOPED_TRACE(name);
      PeerRun run = RunPeer({"decode", operation, direction}, ReadFile(File(name + ".bin")));
      ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
      EXPECT_EQ(run.stdout_bytes, ReadFile(File(name + ".txt")));
    }
  }
}

TEST_F(PeerMessagesTest, DecodeFailsOnMessagesItCannotRead) {
  std::string request = ReadFile(File("GetChildren.request.bin"));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
  };
  const Case cases[] = {
      {"truncated envelope",
       {"decode", "GetChildren", "request"},
       request.substr(0, request.size() / 2)},
      {"no input", {"decode", "GetChildren", "request"}, ""},
      {"action of another operation", {"decode", "CompareTo", "request"}, request},
      {"request read as a reply", {"decode", "GetChildren", "response"}, request},
      {"unknown operation", {"decode", "GetNothing", "request"}, request},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    PeerRun run = RunPeer(row.arguments, row.input);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_FALSE(run.stderr_text.empty());
    EXPECT_EQ(run.stdout_bytes, "");
  }
}

TEST_F(PeerMessagesTest, AnotherNamespaceHostIsReadOnlyUnderThatHost) {
  fs::path other = File("other-host");
  fs::create_directory(other);
  ASSERT_EQ(RunPeer({"--namespace-host", "tarn.example", "messages", other.string()}).exit_code, 0);
  std::string reply = ReadFile(other / "GetColumnValues.response.bin");
  EXPECT_EQ(reply.find("venmark"), std::string::npos);

  PeerRun same_host =
      RunPeer({"--namespace-host", "tarn.example", "decode", "GetColumnValues", "response"}, reply);
  ASSERT_EQ(same_host.exit_code, 0) << same_host.stderr_text;
  EXPECT_EQ(same_host.stdout_bytes, ReadFile(File("GetColumnValues.response.txt")));
  EXPECT_EQ(RunPeer({"decode", "GetColumnValues", "response"}, reply).exit_code, 1);
}

TEST_F(PeerMessagesTest, BenchDecodeReportsRates) {
  PeerRun run = RunPeer({"bench-decode", File("GetChildren.response.bin").string(), "20"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_NE(run.stdout_bytes.find("items_per_second="), std::string::npos);
  EXPECT_NE(run.stdout_bytes.find("\nbytes_per_second="), std::string::npos);
}

TEST(RunPeerTest, KillsACommandThatOutlivesItsBound) {
  // The runtime cannot even start within a millisecond.
  PeerRun run =
      RunPeer({"decode", "Ping", "request"}, std::string(1, '\x06'), std::chrono::milliseconds(1));
  EXPECT_TRUE(run.timed_out);
  EXPECT_EQ(run.exit_code, -1);
}

}  // namespace
}  // namespace interop
