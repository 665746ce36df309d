// A Negotiate (SPNEGO) security context through GSSAPI: the tokens of the handshake, then
// sealing and unsealing of data. NTLM works on one machine without a domain controller through
// the gss-ntlmssp mechanism, Kerberos wherever a realm exists.
//
// Credentials. A client uses the default credential of the user it runs as (for NTLM, the first
// line of the file NTLM_USER_FILE names). A server checks clients against its own user file when
// its settings name one, else against the process's default (NTLM_USER_FILE). The process keeps
// one credential per distinct settings for its next handshakes, on either side, while the files
// it came from (the user file, KRB5CCNAME's ticket cache, KRB5_KTNAME's keytab) stay unchanged;
// an NTLM user file is handed to the mechanism as its passwords' keys (NtlmKeyFile), derived once
// per credential.
//
// One context serves one connection; not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace soap {

// Which mechanisms SPNEGO may choose.
enum class NegotiateMechanisms : std::uint8_t {
  kAny = 0,       // whatever both sides have (Kerberos where a ticket or keytab exists, else NTLM)
  kNtlmOnly = 1,  // NTLM only
};

struct NegotiateClientSettings {
  // The host the service runs on, named in the token as the service "host@<name>"; NTLM does not
  // authenticate the server by it, and no server identity is required.
  std::string target_host = "localhost";
  NegotiateMechanisms mechanisms = NegotiateMechanisms::kAny;
};

struct NegotiateServerSettings {
  // A file of "DOMAIN:user:password" lines the server checks NTLM clients against; empty uses
  // the process's default (NTLM_USER_FILE). The mechanism reads the keys derived from it.
  std::string user_file;
  // The service name the server accepts as, "host@<name>"; needed with `user_file` (without it
  // the server has no credential), and clients must then target the same name.
  std::string service_name;
  NegotiateMechanisms mechanisms = NegotiateMechanisms::kAny;
};

class NegotiateContext {
 public:
  // Errors: WS_E_SECURITY_SYSTEM_FAILURE when no credential or mechanism is available (the
  // reason in *error_text).
  static HRESULT CreateClient(const NegotiateClientSettings& settings,
                              std::unique_ptr<NegotiateContext>* context, std::string* error_text);
  static HRESULT CreateServer(const NegotiateServerSettings& settings,
                              std::unique_ptr<NegotiateContext>* context, std::string* error_text);

  ~NegotiateContext();
  NegotiateContext(const NegotiateContext&) = delete;
  NegotiateContext& operator=(const NegotiateContext&) = delete;

  // One step of the handshake: takes the peer's token (empty for the client's first step) and
  // sets the token to send (possibly empty). Once complete(), the context grants integrity and
  // confidentiality or the step fails. Errors: WS_E_SECURITY_VERIFICATION_FAILURE (the reason in
  // error_text(), the code to tell the peer in peer_error()).
  HRESULT Step(std::span<const std::uint8_t> input, std::vector<std::uint8_t>* output);
  bool complete() const { return complete_; }

  // Seals and signs `plain`, appending the result to `out`. Valid once complete().
  HRESULT Wrap(std::span<const std::uint8_t> plain, std::vector<std::uint8_t>* out);
  // Checks and unseals `sealed`, appending the plain bytes to `out`; a changed, replayed or
  // unsealed message is WS_E_SECURITY_VERIFICATION_FAILURE.
  HRESULT Unwrap(std::span<const std::uint8_t> sealed, std::vector<std::uint8_t>* out);

  // On a server, once complete(): the client's authenticated name ("DOMAIN\\user" for NTLM,
  // "user@REALM" for Kerberos); empty for an anonymous client.
  const std::string& peer_name() const { return peer_name_; }

  // The mechanism's account of the last failure.
  const std::string& error_text() const { return error_text_; }
  // The handshake error code (negotiate_format.h) a server sends after a failed step.
  std::uint32_t peer_error() const { return peer_error_; }

 private:
  struct Handles;
  explicit NegotiateContext(std::unique_ptr<Handles> handles, bool initiator);

  HRESULT Fail(std::uint32_t major, std::uint32_t minor, const char* what);

  std::unique_ptr<Handles> handles_;
  const bool initiator_;
  bool complete_ = false;
  std::string error_text_;
  std::uint32_t peer_error_ = 0;
  std::string peer_name_;
};

}  // namespace soap
