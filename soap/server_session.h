// The server's side of one net.tcp session as a state machine over the bytes it exchanges, with
// no socket and no thread of its own: the listener hands it what the client sent and sends what
// it wrote. The cheap steps (reading framing records, finding where a handshake or data message
// ends) run in Receive, on the listener's event loop; the steps that take time (a handshake step,
// unsealing, a request's handler) wait for Work, which the listener runs on a worker thread once
// a whole message is at hand. A client that sends nothing, or a byte at a time, holds no thread.
//
//   preamble --upgrade--> handshake --done--> sealed preamble --preamble end--> session
//       \------------------------preamble end (no security)----------------------/
//
// One thread at a time: the listener never runs Receive and Work of one session at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "soap/framing_decoder.h"
#include "soap/negotiate_frame.h"
#include "soap/listener.h"
#include "soap/negotiate_stream.h"

namespace soap {

class ServerSession {
 public:
  // What the listener does next with the session, once it has sent output().
  enum class Next : std::uint8_t {
    kRead = 0,   // waits for more bytes from the client
    kWork = 1,   // runs Work on a worker thread
    kClose = 2,  // ends the connection in order (after what the client still sends, briefly)
    kReset = 3,  // drops the connection at once
  };

  // `settings` and `factory` must outlive the session; `gone` is the session's signal that its
  // client has gone, handed to its handler (SessionPeer::gone).
  ServerSession(const ListenerSettings& settings, const PeerSessionFactory& factory,
                std::string client, const Cancellation* gone);
  ServerSession(const ServerSession&) = delete;
  ServerSession& operator=(const ServerSession&) = delete;

  // Takes bytes the client sent; empty when it ended the stream in order.
  Next Receive(std::span<const std::uint8_t> bytes);
  // Runs the step Receive stopped at. Exceptions of the handler (out of memory, say) end the
  // session, never the caller.
  Next Work();

  // Bytes written for the client and not yet sent; the listener sends and erases them.
  std::vector<std::uint8_t>& output() { return output_; }
  bool has_output() const { return !output_.empty(); }

  // Whether the preamble has been acknowledged.
  bool established() const { return established_; }
  // Whether a handshake or data message, or a framing record, is partly received.
  bool mid_message() const;
  // Whether the session waits for nothing but the client's going away (a test's stall).
  bool stalled() const { return stalled_; }
  // Whether the sign-in has begun (its time limit then applies rather than the preamble's).
  bool signing_in() const { return signing_in_; }
  // With Work pending on a sign-in message: the user an NTLM client signs in as with it
  // (NtlmClaimedUser), empty for any other message.
  std::string PendingSignInUser() const;
  // Whether the sign-in was refused.
  bool sign_in_failed() const { return sign_in_failed_; }

  // Why the session was refused or cut short; empty when it ended as the client asked, or the
  // client left. Set once the session returns kClose or kReset.
  const std::string& refusal() const { return refusal_; }
  const std::string& client() const { return client_; }

 private:
  enum class Pending : std::uint8_t { kNothing = 0, kHandshake = 1, kUnseal = 2, kRequest = 3 };

  Next Advance();
  Next DecodeRecords(std::vector<std::uint8_t>& bytes, std::size_t& read);
  Next OnRecord();
  Next CheckVia(const std::string& via);
  Next StartHandshake();
  Next Acknowledge();
  // The handshake message Advance found whole at the front of the inbox, and its header.
  std::span<const std::uint8_t> PendingHandshake(negotiate::HandshakeHeader* header) const;
  Next RunHandshakeStep();
  Next Unseal();
  Next Answer();
  Next SendReply(std::span<const std::uint8_t> record);
  Next Send(std::span<const std::uint8_t> plain);
  // Ends the session, telling the client with `fault` where framing has one for it.
  Next Refuse(std::string why, framing::FramingFault fault);
  Next DecodeFailed(HRESULT hr);

  const ListenerSettings& settings_;
  const PeerSessionFactory& factory_;
  const std::string client_;
  SessionPeer peer_;
  framing::FrameDecoder decoder_;
  std::unique_ptr<NegotiateServerHandshake> handshake_;
  std::unique_ptr<NegotiateContext> context_;  // once the handshake is done
  MessageHandler handler_;
  // Bytes from the client not yet taken apart: raw before the handshake's end, then whole data
  // messages; [inbox_read_, end) pending.
  std::vector<std::uint8_t> inbox_;
  std::size_t inbox_read_ = 0;
  // Unsealed bytes not yet decoded; [plain_read_, end) pending.
  std::vector<std::uint8_t> plain_;
  std::size_t plain_read_ = 0;
  std::vector<std::uint8_t> request_;
  std::vector<std::uint8_t> output_;
  std::string refusal_;
  Pending pending_ = Pending::kNothing;
  bool upgraded_ = false;
  bool signing_in_ = false;
  bool sign_in_failed_ = false;
  bool established_ = false;
  bool stalled_ = false;
  bool ended_ = false;
};

}  // namespace soap
