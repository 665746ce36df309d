#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "soap/negotiate_format.h"
#include "soap/negotiate_frame.h"
#include "soap/negotiate_stream.h"
#include "soap/negotiate_test_util.h"
#include "soap/tcp.h"

namespace soap {
namespace {

using soap::testing::Contains;
using soap::testing::RecordingStream;
using soap::testing::ScratchUserFile;
using std::chrono::milliseconds;

constexpr char kUsers[] = "# test users\nTESTDOM:alice:correct-horse-battery\n";
constexpr std::string_view kSecret = "a request nobody else may read";

// A loopback connection whose client side is recorded; the handshake of each side runs on its
// own thread.
class NegotiateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(TcpListener::Listen("127.0.0.1", 0, &listener_), S_OK);
    std::unique_ptr<TcpConnection> client;
    ASSERT_EQ(TcpConnection::Connect("127.0.0.1", listener_->port(), Soon(), nullptr, &client),
              S_OK);
    auto recording = std::make_unique<RecordingStream>(std::move(client));
    recording_ = recording.get();
    client_raw_ = std::move(recording);
    std::unique_ptr<TcpConnection> server;
    ASSERT_EQ(listener_->Accept(Soon(), nullptr, &server), S_OK);
    server_raw_ = std::move(server);
  }

  static Deadline Soon() { return DeadlineAfter(milliseconds(10000)); }

  // A server restricted to NTLM, checking clients against `user_file` as `service_name` when
  // given, else against the process's default.
  static NegotiateServerSettings NtlmServer(std::string user_file = "",
                                            std::string service_name = "") {
    NegotiateServerSettings settings;
    settings.user_file = std::move(user_file);
    settings.service_name = std::move(service_name);
    settings.mechanisms = NegotiateMechanisms::kNtlmOnly;
    return settings;
  }

  // Runs both handshakes; the results land in the members.
  void Handshake(const NegotiateServerSettings& server_settings = NtlmServer()) {
    auto server = std::async(std::launch::async, [&] {
      return NegotiateStream::Server(std::move(server_raw_), server_settings, Soon(), &server_,
                                     &server_error_);
    });
    client_hr_ = NegotiateStream::Client(std::move(client_raw_), client_settings_, Soon(), &client_,
                                         &client_error_);
    server_hr_ = server.get();
  }

  // Runs the client's handshake against a server that answers its first token with `answer`
  // (a whole handshake message); answers the client's result.
  HRESULT ClientAgainst(const std::vector<std::uint8_t>& answer) {
    auto server = std::async(std::launch::async, [&] {
      std::uint8_t header[5];
      std::vector<std::uint8_t> token;
      if (FAILED(ReadExactly(*server_raw_, header, Soon()))) return;
      token.resize(header[3] << 8 | header[4]);
      if (FAILED(ReadExactly(*server_raw_, token, Soon()))) return;
      server_raw_->Write(answer, Soon());
    });
    const HRESULT hr = NegotiateStream::Client(std::move(client_raw_), client_settings_, Soon(),
                                               &client_, &client_error_);
    server.get();
    return hr;
  }

  std::unique_ptr<TcpListener> listener_;
  std::unique_ptr<Stream> client_raw_;
  std::unique_ptr<Stream> server_raw_;
  RecordingStream* recording_ = nullptr;  // owned by client_raw_, then client_
  NegotiateClientSettings client_settings_ = {.target_host = "localhost",
                                              .mechanisms = NegotiateMechanisms::kNtlmOnly};
  std::unique_ptr<NegotiateStream> client_, server_;
  HRESULT client_hr_ = E_FAIL, server_hr_ = E_FAIL;
  std::string client_error_, server_error_;
};

TEST_F(NegotiateTest, SealsEveryByteAfterTheHandshake) {
  ScratchUserFile users(kUsers);
  Handshake();
  ASSERT_EQ(client_hr_, S_OK) << client_error_;
  ASSERT_EQ(server_hr_, S_OK) << server_error_;
  // SPNEGO over NTLM: the client's two in-progress tokens carry its negotiate and authenticate
  // messages, the server answers in progress, then done; the client, complete with no token
  // left, sends nothing more (no empty done).
  const std::vector<std::uint8_t>& written = recording_->written();
  const std::size_t handshake_written = written.size();
  std::vector<int> ids;
  for (std::size_t at = 0; at + 5 <= handshake_written;
       at += 5 + (written[at + 3] << 8 | written[at + 4])) {
    ids.push_back(written[at]);
    EXPECT_NE(written[at + 3] | written[at + 4], 0) << "an empty handshake message";
  }
  EXPECT_EQ(ids, (std::vector<int>{0x16, 0x16}));

  ASSERT_EQ(
      client_->Write(
          std::span(reinterpret_cast<const std::uint8_t*>(kSecret.data()), kSecret.size()), Soon()),
      S_OK);
  std::vector<std::uint8_t> got(kSecret.size());
  ASSERT_EQ(ReadExactly(*server_, got, Soon()), S_OK);
  EXPECT_EQ(std::string(got.begin(), got.end()), kSecret);

  const std::string reply(100000, 'r');  // more than one data message
  ASSERT_EQ(
      server_->Write(std::span(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()),
                     Soon()),
      S_OK);
  std::vector<std::uint8_t> reply_got(reply.size());
  ASSERT_EQ(ReadExactly(*client_, reply_got, Soon()), S_OK);
  EXPECT_EQ(std::string(reply_got.begin(), reply_got.end()), reply);

  // What the client wrote after the handshake: one data message, 16 bytes longer than the text,
  // and the text nowhere.
  const std::vector<std::uint8_t> data(recording_->written().begin() + handshake_written,
                                       recording_->written().end());
  ASSERT_EQ(data.size(), 4 + kSecret.size() + 16);
  EXPECT_EQ(data[0], kSecret.size() + 16);
  EXPECT_EQ(data[1] | data[2] | data[3], 0);
  EXPECT_FALSE(Contains(recording_->written(), kSecret));
  EXPECT_FALSE(Contains(recording_->read(), std::string(64, 'r')));
}

TEST_F(NegotiateTest, TheServerChecksAgainstItsOwnUserFile) {
  ScratchUserFile client_users(kUsers);
  ScratchUserFile server_users(kUsers, /*as_default=*/false);
  setenv("NTLM_USER_FILE", client_users.path().c_str(), 1);
  Handshake(NtlmServer(server_users.path(), "host@localhost"));
  EXPECT_EQ(client_hr_, S_OK) << client_error_;
  EXPECT_EQ(server_hr_, S_OK) << server_error_;
}

TEST_F(NegotiateTest, AServerUserFileWithoutAServiceNameIsRefusedBeforeAnyHandshake) {
  ScratchUserFile users(kUsers);
  Handshake(NtlmServer(users.path()));
  EXPECT_EQ(server_hr_, WS_E_SECURITY_SYSTEM_FAILURE);
  EXPECT_NE(server_error_.find("service name"), std::string::npos) << server_error_;
  EXPECT_NE(client_hr_, S_OK);
}

TEST_F(NegotiateTest, AWrongPasswordIsRefusedOnBothSides) {
  ScratchUserFile client_users("TESTDOM:alice:wrong-password\n");
  ScratchUserFile server_users(kUsers, /*as_default=*/false);
  Handshake(NtlmServer(server_users.path(), "host@localhost"));
  EXPECT_EQ(server_hr_, WS_E_SECURITY_VERIFICATION_FAILURE) << server_error_;
  EXPECT_EQ(client_hr_, WS_E_SECURITY_VERIFICATION_FAILURE);
  EXPECT_NE(client_error_.find("0x8009030C"), std::string::npos) << client_error_;
  EXPECT_EQ(client_, nullptr);
}

TEST_F(NegotiateTest, AChangedUserFileIsReadAgain) {
  ScratchUserFile client_users(kUsers, /*as_default=*/false);
  ScratchUserFile server_users(kUsers, /*as_default=*/false);
  setenv("NTLM_USER_FILE", client_users.path().c_str(), 1);
  Handshake(NtlmServer(server_users.path(), "host@localhost"));
  ASSERT_EQ(client_hr_, S_OK) << client_error_;
  // The client's credential is kept between handshakes only while its file stays as it was.
  std::ofstream(client_users.path()) << "TESTDOM:alice:a-new-wrong-password\n";
  SetUp();
  Handshake(NtlmServer(server_users.path(), "host@localhost"));
  EXPECT_EQ(client_hr_, WS_E_SECURITY_VERIFICATION_FAILURE);
}

TEST_F(NegotiateTest, AUserWithoutCredentialSendsNothing) {
  setenv("NTLM_USER_FILE", "/nonexistent/users", 1);
  client_hr_ = NegotiateStream::Client(std::move(client_raw_), client_settings_, Soon(), &client_,
                                       &client_error_);
  EXPECT_EQ(client_hr_, WS_E_SECURITY_SYSTEM_FAILURE);
  EXPECT_FALSE(client_error_.empty());
  std::uint8_t byte;
  std::size_t received = 1;
  EXPECT_EQ(server_raw_->Read({&byte, 1}, Soon(), &received), S_OK);
  EXPECT_EQ(received, 0u);
}

TEST_F(NegotiateTest, AChangedDataMessageIsRejected) {
  ScratchUserFile users(kUsers);
  Handshake();
  ASSERT_EQ(client_hr_, S_OK) << client_error_;
  recording_->FlipNextWrite(4 + 20);  // inside the sealed bytes
  ASSERT_EQ(
      client_->Write(
          std::span(reinterpret_cast<const std::uint8_t*>(kSecret.data()), kSecret.size()), Soon()),
      S_OK);
  std::vector<std::uint8_t> got(kSecret.size());
  EXPECT_EQ(ReadExactly(*server_, got, Soon()), WS_E_SECURITY_VERIFICATION_FAILURE);
}

TEST_F(NegotiateTest, AnOversizedDataMessageIsMalformed) {
  ScratchUserFile users(kUsers);
  Handshake();
  ASSERT_EQ(client_hr_, S_OK) << client_error_;
  // A header announcing 0xFC31 bytes, one more than a data message may hold.
  const std::uint8_t header[] = {0x31, 0xFC, 0x00, 0x00};
  ASSERT_EQ(recording_->Write(header, Soon()), S_OK);
  std::uint8_t byte;
  std::size_t received = 0;
  EXPECT_EQ(server_->Read({&byte, 1}, Soon(), &received), WS_E_INVALID_FORMAT);
}

// A server that answers the client's first token with a handshake error in either byte order.
TEST_F(NegotiateTest, AHandshakeErrorIsReadInEitherByteOrder) {
  ScratchUserFile users(kUsers);
  struct Row {
    const char* name;
    std::vector<std::uint8_t> payload;
    HRESULT hr;
    const char* text;
  } rows[] = {
      {"little-endian", {0x0C, 0x03, 0x09, 0x80, 0x00, 0x00, 0x00, 0x00},
       WS_E_SECURITY_VERIFICATION_FAILURE, "0x8009030C"},
      {"big-endian", {0x00, 0x00, 0x00, 0x00, 0x80, 0x09, 0x03, 0x0C},
       WS_E_SECURITY_VERIFICATION_FAILURE, "0x8009030C"},
      {"sign-extended little-endian", {0x0C, 0x03, 0x09, 0x80, 0xFF, 0xFF, 0xFF, 0xFF},
       WS_E_SECURITY_VERIFICATION_FAILURE, "0x8009030C"},
      // The code in the first eight bytes, what follows ignored.
      {"longer than its code", {0x0C, 0x03, 0x09, 0x80, 0x00, 0x00, 0x00, 0x00, 0xAB, 0xCD},
       WS_E_SECURITY_VERIFICATION_FAILURE, "0x8009030C"},
      {"too short for its code", {0x0C, 0x03, 0x09, 0x80}, WS_E_INVALID_FORMAT,
       "the peer's handshake error message holds 4 bytes, too few for its code"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    std::vector<std::uint8_t> error = row.payload;
    const std::uint8_t header[] = {0x15, 0x01, 0x00, 0x00,
                                   static_cast<std::uint8_t>(row.payload.size())};
    error.insert(error.begin(), std::begin(header), std::end(header));
    EXPECT_EQ(ClientAgainst(error), row.hr);
    EXPECT_NE(client_error_.find(row.text), std::string::npos) << client_error_;
  }
}

// A hostile server's CHALLENGE (found by fuzzing) inside the SPNEGO answer to the client's first
// token, with an empty target name or empty target information: the NTLM mechanism would follow
// the missing name, or take a negative size for the missing information, and end the process;
// the client refuses it first.
TEST_F(NegotiateTest, AChallengeMissingItsTargetIsRefusedBeforeTheMechanismSeesIt) {
  ScratchUserFile users(kUsers);
  // handshake in progress, version 1.0, 156 bytes: negTokenResp, NTLM, the CHALLENGE, whose
  // target name record is at byte 47 and target information record at byte 75
  const std::vector<std::uint8_t> no_target_name = {
      0x16, 0x01, 0x00, 0x00, 0x9C,
      0xA1, 0x81, 0x99, 0x30, 0x81, 0x96, 0xA0, 0x03, 0x0A, 0x01, 0x01, 0xA1, 0x0C, 0x06,
      0x0A, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x02, 0x0A, 0xA2, 0x81, 0x80,
      0x04, 0x7E, 0x4E, 0x54, 0x4C, 0x4D, 0x53, 0x53, 0x50, 0x00, 0x02, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x04, 0x00, 0x38, 0x00, 0x00, 0x00, 0x35, 0x82, 0x8A, 0xE2, 0xB2, 0x31,
      0x0F, 0xC4, 0xB1, 0xA0, 0x07, 0x1B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x42, 0x00, 0x42, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x06, 0x02, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x0F, 0x56, 0x00, 0x4D, 0x00, 0x01, 0x00, 0x04, 0x00, 0x56, 0x00, 0x4D, 0x00,
      0x02, 0x00, 0x16, 0x00, 0x57, 0x00, 0x4F, 0x00, 0x52, 0x00, 0x4B, 0x00, 0x53, 0x00,
      0x54, 0x00, 0x41, 0x00, 0x54, 0x00, 0xC9, 0x00, 0x4F, 0x00, 0x4E, 0x00, 0x03, 0x00,
      0x04, 0x00, 0x76, 0x00, 0x6D, 0x00, 0x06, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x07, 0x24, 0x08, 0x00, 0x46, 0x8C, 0x49, 0xA1, 0x5B, 0x94, 0xDD, 0x01, 0x00, 0x00,
      0x00, 0x00,
  };
  std::vector<std::uint8_t> no_target_information = no_target_name;
  no_target_information[47] = 4;
  no_target_information[75] = 0;
  const struct Row {
    const char* name;
    const std::vector<std::uint8_t>& challenge;
    const char* text;
  } rows[] = {
      {"no target name", no_target_name, "the server's NTLM challenge names no target"},
      {"no target information", no_target_information,
       "the server's NTLM challenge carries no target information"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    EXPECT_EQ(ClientAgainst(row.challenge), WS_E_SECURITY_VERIFICATION_FAILURE);
    EXPECT_EQ(client_error_, row.text);
  }
}

// Message headers as read at rest, by a stream and by a tool showing a recorded one.
TEST(NegotiateFrameTest, HeadersAreCheckedBeforeTheirPayloadIsRead) {
  struct Row {
    const char* name;
    std::array<std::uint8_t, negotiate::kHandshakeHeaderSize> bytes;
    HRESULT expected;
    std::size_t payload_size;
  } rows[] = {
      {"in progress, 0x0123 bytes", {0x16, 0x01, 0x00, 0x01, 0x23}, S_OK, 0x0123},
      {"done, empty", {0x14, 0x01, 0x00, 0x00, 0x00}, S_OK, 0},
      {"error, 8 bytes", {0x15, 0x01, 0x00, 0x00, 0x08}, S_OK, 8},
      {"error, 12 bytes", {0x15, 0x01, 0x00, 0x00, 0x0C}, S_OK, 12},
      {"error too short for its code", {0x15, 0x01, 0x00, 0x00, 0x04}, WS_E_INVALID_FORMAT, 0},
      {"unknown message id", {0x17, 0x01, 0x00, 0x00, 0x00}, WS_E_INVALID_FORMAT, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    negotiate::HandshakeHeader header;
    ASSERT_EQ(negotiate::ReadHandshakeHeader(row.bytes, &header), row.expected);
    if (SUCCEEDED(row.expected)) {
      EXPECT_EQ(header.payload_size, row.payload_size);
    }
  }

  std::size_t size = 0;
  EXPECT_EQ(negotiate::ReadDataHeader(std::array<std::uint8_t, 4>{0x30, 0xFC, 0x00, 0x00}, &size),
            S_OK);
  EXPECT_EQ(size, negotiate::kMaxDataPayload);
  EXPECT_EQ(negotiate::ReadDataHeader(std::array<std::uint8_t, 4>{0x31, 0xFC, 0x00, 0x00}, &size),
            WS_E_INVALID_FORMAT);
  EXPECT_EQ(negotiate::ReadDataHeader(std::array<std::uint8_t, 4>{}, &size), WS_E_INVALID_FORMAT);
}

// Server credentials are kept for the process between handshakes; these run the contexts in
// memory, one step after the other.
class NegotiateCredentialTest : public ::testing::Test {
 protected:
  static NegotiateServerSettings ServerWith(const ScratchUserFile& users) {
    return {.user_file = users.path(),
            .service_name = "host@localhost",
            .mechanisms = NegotiateMechanisms::kNtlmOnly};
  }

  static std::unique_ptr<NegotiateContext> Server(const NegotiateServerSettings& settings) {
    std::unique_ptr<NegotiateContext> server;
    std::string text;
    EXPECT_EQ(NegotiateContext::CreateServer(settings, &server, &text), S_OK) << text;
    return server;
  }

  // Steps a fresh client against `server` until both are done or one fails.
  static HRESULT Handshake(NegotiateContext& server) {
    std::unique_ptr<NegotiateContext> client;
    std::string text;
    HRESULT hr = NegotiateContext::CreateClient(
        {.target_host = "localhost", .mechanisms = NegotiateMechanisms::kNtlmOnly}, &client, &text);
    if (FAILED(hr)) return hr;
    std::vector<std::uint8_t> to_server, to_client;
    hr = client->Step({}, &to_server);
    while (SUCCEEDED(hr) && !server.complete()) {
      hr = server.Step(to_server, &to_client);
      if (SUCCEEDED(hr) && !client->complete()) hr = client->Step(to_client, &to_server);
    }
    return hr;
  }

  static HRESULT Handshake(const NegotiateServerSettings& settings) {
    auto server = Server(settings);
    return server ? Handshake(*server) : E_FAIL;
  }
};

TEST_F(NegotiateCredentialTest, AServerReadsItsChangedUserFileAgain) {
  ScratchUserFile client_users(kUsers);
  ScratchUserFile server_users(kUsers, /*as_default=*/false);
  const NegotiateServerSettings settings = ServerWith(server_users);
  EXPECT_EQ(Handshake(settings), S_OK);
  EXPECT_EQ(Handshake(settings), S_OK);
  // Alice's password changed on the server: her old one is refused from the next handshake on,
  // whether the file is rewritten in place or replaced.
  std::ofstream(server_users.path()) << "TESTDOM:alice:a-changed-password\n";
  EXPECT_EQ(Handshake(settings), WS_E_SECURITY_VERIFICATION_FAILURE);
  const std::string replacement = server_users.path() + ".new";
  std::ofstream(replacement) << kUsers;
  ASSERT_EQ(std::rename(replacement.c_str(), server_users.path().c_str()), 0);
  EXPECT_EQ(Handshake(settings), S_OK);
}

TEST_F(NegotiateCredentialTest, ServersWithOtherSettingsKeepTheirOwnCredentials) {
  ScratchUserFile client_users(kUsers);
  ScratchUserFile knows_alice(kUsers, /*as_default=*/false);
  ScratchUserFile knows_bob("TESTDOM:bob:another-password\n", /*as_default=*/false);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Handshake(ServerWith(knows_alice)), S_OK);
    EXPECT_EQ(Handshake(ServerWith(knows_bob)), WS_E_SECURITY_VERIFICATION_FAILURE);
  }
  // A server naming another service holds another credential: a client targeting
  // host@localhost is refused by it, though the user file is the same.
  NegotiateServerSettings other_service = ServerWith(knows_alice);
  other_service.service_name = "host@elsewhere.invalid";
  EXPECT_EQ(Handshake(other_service), WS_E_SECURITY_VERIFICATION_FAILURE);
  EXPECT_EQ(Handshake(ServerWith(knows_alice)), S_OK);
}

TEST_F(NegotiateCredentialTest, AHandshakeOutlivesTheCredentialItStartedWith) {
  ScratchUserFile client_users(kUsers);
  ScratchUserFile server_users(kUsers, /*as_default=*/false);
  const NegotiateServerSettings settings = ServerWith(server_users);
  auto started = Server(settings);
  ASSERT_NE(started, nullptr);
  // The file is rewritten (same users) and the next server replaces the kept credential; the
  // first context still holds, and can use, the one it was made with.
  std::ofstream(server_users.path()) << kUsers << "# rewritten\n";
  EXPECT_EQ(Handshake(settings), S_OK);
  EXPECT_EQ(Handshake(*started), S_OK);
}

// Contexts of their own on many threads at once: every handshake completes, and each pair
// seals for its own peer alone.
TEST(NegotiateContextTest, HandshakesRunInParallel) {
  ScratchUserFile users(kUsers);
  constexpr int kThreads = 8;
  constexpr int kEach = 20;
  std::atomic<int> completed = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      NegotiateClientSettings client_settings;
      client_settings.mechanisms = NegotiateMechanisms::kNtlmOnly;
      NegotiateServerSettings server_settings;
      server_settings.mechanisms = NegotiateMechanisms::kNtlmOnly;
      for (int i = 0; i < kEach; ++i) {
        std::unique_ptr<NegotiateContext> client, server;
        std::string text;
        if (FAILED(NegotiateContext::CreateClient(client_settings, &client, &text)) ||
            FAILED(NegotiateContext::CreateServer(server_settings, &server, &text))) {
          return;
        }
        std::vector<std::uint8_t> to_server, to_client, sealed, plain;
        HRESULT hr = client->Step({}, &to_server);
        while (SUCCEEDED(hr) && !server->complete()) {
          hr = server->Step(to_server, &to_client);
          if (SUCCEEDED(hr) && !client->complete()) hr = client->Step(to_client, &to_server);
        }
        const std::vector<std::uint8_t> secret(kSecret.begin(), kSecret.end());
        if (SUCCEEDED(hr)) hr = client->Wrap(secret, &sealed);
        if (SUCCEEDED(hr)) hr = server->Unwrap(sealed, &plain);
        if (SUCCEEDED(hr) && plain == secret) ++completed;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(completed, kThreads * kEach);
}

}  // namespace
}  // namespace soap
