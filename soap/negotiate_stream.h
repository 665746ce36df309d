// The Negotiate stream [MS-NNS] over another stream: the handshake that sets up a security
// context, then data messages that seal and sign every byte written and check every byte read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "soap/negotiate_context.h"
#include "soap/negotiate_format.h"
#include "soap/stream.h"

namespace soap {

// The server's side of the handshake, one client message at a time, for a caller that reads and
// sends the messages itself (NegotiateStream::Server, and the listener's sessions).
class NegotiateServerHandshake {
 public:
  explicit NegotiateServerHandshake(const NegotiateServerSettings& settings)
      : settings_(settings) {}

  // Takes the client's message `id` carrying `payload` and appends the answer to send to *out;
  // sets *done once the context is complete. Failures, with the reason in *error_text (for an
  // NTLM client, with the user it signed in as, NtlmClaimedUser), after which *out holds the
  // error message that tells the client, if any: WS_E_SECURITY_SYSTEM_FAILURE when the server
  // has no credential, WS_E_SECURITY_VERIFICATION_FAILURE when either side refuses the other.
  HRESULT Step(negotiate::MessageId id, std::span<const std::uint8_t> payload,
               std::vector<std::uint8_t>* out, bool* done, std::string* error_text);

  // The complete context, once Step has set *done.
  std::unique_ptr<NegotiateContext> TakeContext() { return std::move(context_); }

 private:
  const NegotiateServerSettings& settings_;
  std::unique_ptr<NegotiateContext> context_;
};

// Seals `plain` into data messages of at most kMaxPlainPerMessage plain bytes each, appended to
// *out (what NegotiateStream::Write sends).
HRESULT AppendSealedMessages(NegotiateContext& context, std::span<const std::uint8_t> plain,
                             std::vector<std::uint8_t>* out);

class NegotiateStream final : public Stream {
 public:
  // Runs the client's side of the handshake over `inner` (right after the upgrade was granted)
  // and sets *secured to the protected stream, which owns `inner`. Failures, with the reason in
  // *error_text: WS_E_SECURITY_SYSTEM_FAILURE when this user has no credential (nothing is
  // sent), WS_E_SECURITY_VERIFICATION_FAILURE when either side refuses the other (the server's
  // error code in the text), WS_E_INVALID_FORMAT for a malformed handshake message, or the inner
  // stream's failure. On failure `inner` is closed.
  static HRESULT Client(std::unique_ptr<Stream> inner, const NegotiateClientSettings& settings,
                        Deadline deadline, std::unique_ptr<NegotiateStream>* secured,
                        std::string* error_text);

  // The server's side, likewise; a refused client is told why with a handshake error message,
  // and *error_text names the user an NTLM client signed in as (NtlmClaimedUser).
  static HRESULT Server(std::unique_ptr<Stream> inner, const NegotiateServerSettings& settings,
                        Deadline deadline, std::unique_ptr<NegotiateStream>* secured,
                        std::string* error_text);

  // Seals `bytes` into data messages of at most kMaxPlainPerMessage plain bytes each.
  HRESULT Write(std::span<const std::uint8_t> bytes, Deadline deadline) override;
  // Reads and checks whole data messages, handing out their plain bytes. A changed or replayed
  // message is WS_E_SECURITY_VERIFICATION_FAILURE, a malformed one WS_E_INVALID_FORMAT; an
  // orderly end between messages reads as the end of the stream.
  HRESULT Read(std::span<std::uint8_t> buffer, Deadline deadline, std::size_t* received) override;
  void ShutdownWrite() override { inner_->ShutdownWrite(); }

  // The authenticated client's name on a server's stream (NegotiateContext::peer_name).
  const std::string& peer_name() const { return context_->peer_name(); }

 private:
  NegotiateStream(std::unique_ptr<Stream> inner, std::unique_ptr<NegotiateContext> context)
      : inner_(std::move(inner)), context_(std::move(context)) {}

  HRESULT ReadMessage(Deadline deadline, bool* ended);

  std::unique_ptr<Stream> inner_;
  std::unique_ptr<NegotiateContext> context_;
  std::vector<std::uint8_t> plain_;  // unsealed bytes not yet handed out
  std::size_t plain_read_ = 0;
  std::vector<std::uint8_t> sealed_;  // the message being read
};

}  // namespace soap
