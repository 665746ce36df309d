#include "interop/wcf_peer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "server/contract/operations.h"

namespace interop {
namespace {

namespace fs = std::filesystem;

// The contract's operations, in its own order.
const std::vector<std::string> kOperations = [] {
  std::vector<std::string> names;
  for (const soap::OperationDescription& operation : RuvuvOdorazazavOD::contract::Operations()) {
    names.emplace_back(operation.name());
  }
  return names;
}();

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where the envelope starts: after the block's size (7-bit groups, low first) and its bytes.
size_t SkipDictionaryBlock(const std::string& message) {
  size_t size = 0, at = 0;
  for (int shift = 0; at < message.size(); shift += 7) {
    unsigned char byte = static_cast<unsigned char>(message[at++]);
    size |= static_cast<size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  return at + size;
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
      // The session-dictionary block (its size, then the strings), then s:Envelope as a
      // prefixed dictionary element.
      size_t envelope = SkipDictionaryBlock(message);
      ASSERT_LE(envelope + 2, message.size());
      EXPECT_EQ(message.substr(envelope, 2), "\x56\x02");
      EXPECT_TRUE(fs::exists(File(operation + direction + ".txt")));
    }
  }
  EXPECT_EQ(ReadFile(File("Ping.response.txt")), "");  // no result, no line
}

// The dump's text forms, which our own stack's dump must match line for line.
TEST_F(PeerMessagesTest, DumpsEachKindOfValueInItsCanonicalForm) {
  const struct {
    const char* file;
    const char* line;
  } cases[] = {
      {"Sleep.request.txt", "seconds=3fb999999999999a"},  // double: its bits
      {"GetChildren.request.txt", "hWnd=-2147478988"},
      {"GetChildren.request.txt", "grfFlags=224"},
      {"GetChildren.response.txt", "GetChildrenResult=list(5)"},
      {"GetChildren.response.txt", "GetChildrenResult[2]=nil"},
      {"GetChildren.response.txt", "GetChildrenResult[1].Icon=nil"},
      {"GetChildren.response.txt",
       "GetChildrenResult[0].LastModifiedDate.DateTimeValue=638448479991234567:Utc"},
      {"GetChildren.response.txt",
       "GetChildrenResult[4].Name=\"tab\\u0009here\\u000d\\u000aline \\\"quoted\\\" "
       "back\\\\slash\""},
      {"GetChildren.response.txt",
       "GetChildrenResult[0].Name=\"Berichte Gr\xC3\xBC\xC3\x9F"
       "e, \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x98\x80\""},
      {"GetColumnValues.response.txt",
       "GetColumnValuesResult[0].Values[4].Value.DecimalValue=-1.50"},
      {"GetShellColumns.response.txt", "GetShellColumnsResult[1].DataType=Date"},
      {"GetShellColumns.response.txt",
       "GetShellColumnsResult[0].Fmtid=b725f130-47ef-101a-a5f1-02608c9eebac"},
      {"OnExecuteMenuItem.response.txt", "OnExecuteMenuItemResult.Status=Success"},
      {"OnExecuteMenuItem.request.txt", "context=AAEC/v8="},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.file) + ": " + row.line);
    std::string dump = "\n" + ReadFile(File(row.file));
    EXPECT_NE(dump.find("\n" + std::string(row.line) + "\n"), std::string::npos) << dump;
  }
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

// The peer's client against its own service, under the default namespace host and another:
// every call answers what the reference replies hold, and the service saw each call with a
// ProcId.
TEST_F(PeerMessagesTest, ClientGetsTheReferenceRepliesFromTheService) {
  const std::vector<std::string> host_options[] = {{}, {"--namespace-host", "tarn.example"}};
  for (const std::vector<std::string>& options : host_options) {
    SCOPED_TRACE(options.empty() ? "default host" : options[1]);
    std::string failure;
    std::unique_ptr<PeerService> service =
        PeerService::Start(&failure, PeerService::kDefaultPath, options);
    ASSERT_NE(service, nullptr) << failure;
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"client", service->address()});
    // A channel of its own for each operation: a run that takes a loaded machine long.
    PeerRun run = RunPeer(arguments, {}, std::chrono::minutes(2));
    ASSERT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_text;

    std::istringstream lines(run.stdout_bytes);
    for (const std::string& operation : kOperations) {
      SCOPED_TRACE(operation);
      std::string dump = ReadFile(File(operation + ".response.txt"));
      std::replace(dump.begin(), dump.end(), '\n', ' ');
      std::string expected = operation + " ok" + (dump.empty() ? "" : " " + dump);
      expected.erase(expected.find_last_not_of(' ') + 1);
      std::string line;
      ASSERT_TRUE(std::getline(lines, line));
      EXPECT_EQ(line, expected);
    }
    EXPECT_TRUE(service->WaitForLog("call GetResponse ProcId=", std::chrono::seconds(60)))
        << service->Log();
    EXPECT_EQ(service->Log().find("ProcId=none"), std::string::npos) << service->Log();
    EXPECT_EQ(service->Stop(), 0);
  }
}

TEST(PeerServiceTest, AnswersACallUnderAnotherHostWithAnError) {
  std::string failure;
  std::unique_ptr<PeerService> service =
      PeerService::Start(&failure, PeerService::kDefaultPath, {"--namespace-host", "tarn.example"});
  ASSERT_NE(service, nullptr) << failure;
  PeerRun run = RunPeer({"client", service->address()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.stdout_bytes.find("Ping error ActionNotSupportedException"), std::string::npos)
      << run.stdout_bytes;
}

// A fault keeps its reason, also an empty one, and the session's next call still works.
TEST(PeerServiceTest, AnswersTheFaultCasesWithTheirReason) {
  std::string failure;
  std::unique_ptr<PeerService> service = PeerService::Start(&failure);
  ASSERT_NE(service, nullptr) << failure;
  const struct {
    const char* test_case;
    std::string reason;
  } cases[] = {{"fault-reason", "The item no longer exists: \xC3\xA9l\xC3\xA9ment 42"},
               {"fault-empty", ""}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.test_case);
    PeerRun run = RunPeer({"client", service->address(), row.test_case});
    ASSERT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_text;
    EXPECT_NE(run.stdout_bytes.find("\nGetChildren fault " + row.reason + "\n"), std::string::npos)
        << run.stdout_bytes;
    EXPECT_NE(run.stdout_bytes.find("\nGetLocalizedNSEString fault " + row.reason + "\n"),
              std::string::npos);
    EXPECT_NE(run.stdout_bytes.find("\nPing ok\n"), std::string::npos);
  }
}

TEST(PeerServiceTest, StartsOnAFreePortAndStopsAtEndOfInput) {
  std::string failure;
  std::unique_ptr<PeerService> service = PeerService::Start(&failure);
  ASSERT_NE(service, nullptr) << failure;
  EXPECT_NE(service->port(), 0);
  EXPECT_EQ(service->address(), "net.tcp://127.0.0.1:" + std::to_string(service->port()) +
                                    std::string(PeerService::kDefaultPath));
  EXPECT_EQ(service->Stop(), 0);
  EXPECT_EQ(service->Stop(), 0);
}

TEST(PeerServiceTest, ReportsAServiceThatCannotStart) {
  std::string failure;
  EXPECT_EQ(PeerService::Start(&failure, "no-leading-slash"), nullptr);
  EXPECT_NE(failure.find("ended before it was ready"), std::string::npos) << failure;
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
