// Our Negotiate client against an acceptor on another NTLM implementation (ntlm_peer.py accept,
// on impacket): the acceptor checks our sign-in and SPNEGO integrity code itself, seals its
// answer to our sealed message, and sends a message again and one with a bit changed, which
// we refuse.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "interop/child_process.h"
#include "soap/negotiate_stream.h"
#include "soap/negotiate_test_util.h"
#include "soap/tcp.h"

namespace interop {
namespace {

using soap::NegotiateStream;

constexpr std::chrono::seconds kTimeout{60};

// The acceptor's first line, "listening on PORT".
std::uint16_t ReadPort(const ChildProcess& acceptor) {
  std::string line;
  char c = 0;
  while (line.size() < 64 && read(acceptor.stdout_fd(), &c, 1) == 1 && c != '\n') line += c;
  const std::string prefix = "listening on ";
  if (line.rfind(prefix, 0) != 0) return 0;
  return static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
}

// What remains to read from `fd`, once its writer has gone: the acceptor's reasons.
std::string ReadRest(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t size; (size = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size);
  return text;
}

// Signs in to the acceptor on `port` as the user file's account.
std::unique_ptr<NegotiateStream> SignIn(std::uint16_t port) {
  const soap::Deadline deadline = soap::DeadlineAfter(kTimeout);
  std::unique_ptr<soap::TcpConnection> connection;
  EXPECT_EQ(soap::TcpConnection::Connect("127.0.0.1", port, deadline, nullptr, &connection), S_OK);
  if (!connection) return nullptr;
  std::unique_ptr<NegotiateStream> secured;
  std::string error_text;
  EXPECT_EQ(NegotiateStream::Client(std::move(connection),
                                    {.mechanisms = soap::NegotiateMechanisms::kNtlmOnly},
                                    deadline, &secured, &error_text),
            S_OK)
      << error_text;
  return secured;
}

// Reads exactly `size` plain bytes, or what the stream's failure left.
HRESULT ReadExactly(NegotiateStream& stream, std::size_t size, std::string* text) {
  text->assign(size, '\0');
  std::size_t total = 0;
  while (total < size) {
    std::size_t received = 0;
    auto* bytes = reinterpret_cast<std::uint8_t*>(text->data()) + total;
    const HRESULT hr = stream.Read({bytes, size - total}, soap::DeadlineAfter(kTimeout), &received);
    if (FAILED(hr)) return hr;
    if (received == 0) return E_FAIL;  // ended early
    total += received;
  }
  return S_OK;
}

TEST(NtlmPeerTest, SealedBothWaysWithAnAcceptorOnAnotherImplementation) {
  soap::testing::ScratchUserFile users("TESTDOM:alice:correct-horse-battery\n");
  ChildProcess acceptor;
  std::string failure;
  ASSERT_TRUE(acceptor.Start({TARN_SYSTEM_PYTHON, TARN_NTLM_PEER_SCRIPT, "accept"}, &failure))
      << failure;
  const std::uint16_t port = ReadPort(acceptor);
  ASSERT_NE(port, 0);

  // The acceptor's answer, then that data message again, then one changed on its way. A
  // failure of the acceptor's is on its standard error, shown at the end.
  for (const char* damage : {"a data message sent again", "a changed data message"}) {
    SCOPED_TRACE(damage);
    std::unique_ptr<NegotiateStream> stream = SignIn(port);
    if (!stream) break;
    const std::string ping = "ping";
    EXPECT_EQ(stream->Write({reinterpret_cast<const std::uint8_t*>(ping.data()), ping.size()},
                            soap::DeadlineAfter(kTimeout)),
              S_OK);
    std::string answer;
    EXPECT_EQ(ReadExactly(*stream, 10, &answer), S_OK);
    EXPECT_EQ(answer.substr(0, 10), "echo: ping");
    EXPECT_EQ(ReadExactly(*stream, 1, &answer), WS_E_SECURITY_VERIFICATION_FAILURE);
  }

  int exit_code = -1;
  ASSERT_TRUE(acceptor.WaitFor(kTimeout, &exit_code));
  EXPECT_EQ(exit_code, 0) << ReadRest(acceptor.stderr_fd());
}

}  // namespace
}  // namespace interop
