/*
 * Turns a client's byte stream into handshake steps, requests and replies. Receive appends to
 * inbox_ and calls Advance, which reads handshake messages while handshake_ is set, sealed data
 * messages into plain_ once context_ is set, and bare framing records otherwise. A slow step is
 * only noted in pending_ and reported as kWork; Work takes the note, runs the step and carries on
 * while the result is kWork again. The preamble ack, replies, faults and the end record leave
 * through Send, which seals them once context_ exists. Once ended_ is set, Receive answers kClose
 * without looking at its bytes.
 */
#include "soap/server_session.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/message_table.h"
#include "platform/text.h"
#include "soap/endpoint_address.h"
#include "soap/fault_injection.h"
#include "soap/framing_encoder.h"
#include "soap/negotiate_frame.h"
#include "soap/ntlm_message.h"

namespace soap {
namespace {

using framing::FramingFault;
using Record = framing::RecordType;
using testing::ShouldFail;
using testing::Step;
using Next = ServerSession::Next;

std::string Text(HRESULT hr) {
  return platform::Utf16ToUtf8(platform::FailureText(hr));
}

// The lower of the listener's limit and the framing layer's own cap wins, so a generous setting
// cannot lift the decoder above kMaxEnvelopeSize.
framing::FrameDecoder::Limits DecoderLimits(const ListenerSettings& settings) {
  framing::FrameDecoder::Limits limits;
  limits.max_envelope_size = std::min(settings.max_message_size, framing::kMaxEnvelopeSize);
  return limits;
}

// Drops the bytes already taken apart from the front of `bytes` once none is left to read.
void Compact(std::vector<std::uint8_t>& bytes, std::size_t& read) {
  // Read bytes stay in front until the rest is read too, which saves moving the tail after each
  // record. With 10 bytes and read at 6 nothing changes; at 10 the buffer empties and read goes
  // back to 0.
  if (read < bytes.size()) return;
  bytes.clear();
  read = 0;
}

}  // namespace

ServerSession::ServerSession(const ListenerSettings& settings, const PeerSessionFactory& factory,
                             std::string client, const Cancellation* gone)
    : settings_(settings),
      factory_(factory),
      client_(std::move(client)),
      decoder_(framing::FrameDecoder::Role::kServer, DecoderLimits(settings)) {
  // The security mode and user are filled in when a handshake completes; without one they keep
  // SessionPeer's defaults.
  peer_.gone = gone;
}

bool ServerSession::mid_message() const {
  // Three places can hold unfinished input: a record half taken by the decoder, raw bytes in
  // inbox_, and unsealed bytes in plain_.
  return !decoder_.between_records() || inbox_read_ < inbox_.size() || plain_read_ < plain_.size();
}

Next ServerSession::Receive(std::span<const std::uint8_t> bytes) {
  if (ended_) return Next::kClose;
  if (bytes.empty()) {
    ended_ = true;
    // A context exists only after a completed handshake, so signing_in_ without one means the
    // client left during its sign-in. A client that leaves between preamble records, or before
    // sending a byte, gets no refusal text.
    if (signing_in_ && !context_) {
      refusal_ = "its sign-in failed: the handshake broke off";
    } else if (!established_ && mid_message() && !stalled_) {
      refusal_ = "it left partway through its preamble";
    }
    return Next::kClose;
  }
  if (stalled_) return Next::kRead;
  try {
    inbox_.insert(inbox_.end(), bytes.begin(), bytes.end());
    return Advance();
  } catch (const std::bad_alloc&) {
    // kUnrecognized makes Refuse skip the fault record, so no further buffers are built when
    // memory has just run out.
    return Refuse("the service had no memory for what it sent", FramingFault::kUnrecognized);
  }
}

Next ServerSession::Work() {
  try {
    Next next = Next::kWork;
    while (next == Next::kWork) {
      // The note is cleared before the step runs, because the step may end in Advance, which can
      // leave a new one. For a sealed request: Receive notes kUnseal, Unseal calls Advance, which
      // decodes the envelope and notes kRequest, and the next round runs Answer.
      const Pending pending = std::exchange(pending_, Pending::kNothing);
      switch (pending) {
        case Pending::kHandshake:
          next = RunHandshakeStep();
          break;
        case Pending::kUnseal:
          next = Unseal();
          break;
        case Pending::kRequest:
          next = Answer();
          break;
        case Pending::kNothing:
          next = Advance();
          break;
      }
    }
    return next;
  } catch (...) {
    // A handler or a library that throws (out of memory, say) ends its own session only.
    return Refuse("serving it failed: the service ran out of memory or resources",
                  FramingFault::kUnrecognized);
  }
}

// Takes apart what is at hand until the session must wait for bytes, for work, or end.
Next ServerSession::Advance() {
  for (;;) {
    if (ended_) return Next::kClose;
    // A stall can begin inside this loop, when Acknowledge withholds the ack, so bytes already
    // collected are dropped here; Receive ignores later ones.
    if (stalled_) {
      inbox_.clear();
      inbox_read_ = 0;
      return Next::kRead;
    }
    const std::span<const std::uint8_t> raw = std::span(inbox_).subspan(inbox_read_);
    if (handshake_) {
      if (raw.size() < negotiate::kHandshakeHeaderSize) return Next::kRead;
      negotiate::HandshakeHeader header;
      if (FAILED(negotiate::ReadHandshakeHeader(raw.first<negotiate::kHandshakeHeaderSize>(),
                                                &header))) {
        return Refuse("its sign-in failed: " + negotiate::MalformedHandshakeText(
                                                      raw.first<negotiate::kHandshakeHeaderSize>()),
                      FramingFault::kUnrecognized);
      }
      // The payload must be whole before kHandshake is noted: PendingHandshake slices the inbox by
      // the header's size without checking again.
      if (raw.size() < negotiate::kHandshakeHeaderSize + header.payload_size) return Next::kRead;
      pending_ = Pending::kHandshake;
      return Next::kWork;
    }
    // After the handshake the decoder reads unsealed bytes and inbox_ holds only sealed messages;
    // before it, the decoder reads inbox_ directly. Both are references, so moving read moves the
    // member.
    std::vector<std::uint8_t>& bytes = context_ ? plain_ : inbox_;
    std::size_t& read = context_ ? plain_read_ : inbox_read_;
    // More is unsealed only when plain_ has been decoded to its end. Without a context there is
    // nothing further to look at, so the session waits for the client.
    if (read == bytes.size()) {
      Compact(bytes, read);
      if (!context_ || raw.size() < negotiate::kDataHeaderSize) return Next::kRead;
      std::size_t size = 0;
      if (FAILED(negotiate::ReadDataHeader(raw.first<negotiate::kDataHeaderSize>(), &size))) {
        return Refuse("a sealed message it sent was malformed", FramingFault::kUnrecognized);
      }
      if (raw.size() < negotiate::kDataHeaderSize + size) return Next::kRead;
      pending_ = Pending::kUnseal;
      return Next::kWork;
    }
    std::size_t consumed = 0;
    const HRESULT hr = decoder_.Decode(std::span(bytes).subspan(read), &consumed);
    // The position moves before OnRecord runs: after an upgrade request inbox_read_ must already
    // stand at the first handshake byte, which may have arrived together with the record.
    read += consumed;
    if (FAILED(hr)) return DecodeFailed(hr);
    if (decoder_.has_record()) {
      const Next next = OnRecord();
      // From OnRecord, kRead means carry on with what is at hand, not return to the listener.
      if (next != Next::kRead) return next;
    }
  }
}

Next ServerSession::OnRecord() {
  switch (decoder_.record()) {
    case Record::kVia:
      return CheckVia(decoder_.text());
    case Record::kUpgradeRequest:
      return StartHandshake();
    // At this point upgraded_ implies a finished handshake, since Advance does not reach the
    // decoder while handshake_ is set. The ack of a secured session therefore goes out sealed.
    case Record::kPreambleEnd:
      // A secured listener takes no session without the upgrade.
      if (settings_.security == SecurityMode::kNegotiate && !upgraded_) {
        return Refuse("it came without security, and this service asks every client to sign in",
                      FramingFault::kUpgradeInvalid);
      }
      return Acknowledge();
    case Record::kSizedEnvelope:
      // The envelope is kept in request_ because the handler may take long and runs from Work.
      request_ = decoder_.TakeEnvelope();
      pending_ = Pending::kRequest;
      return Next::kWork;
    // Answers the client's end with one of its own, sealed where the session is, and closes
    // without a refusal text.
    case Record::kEnd: {
      std::vector<std::uint8_t> end;
      framing::AppendEnd(&end);
      Send(end);
      ended_ = true;
      return Next::kClose;
    }
    default:  // version, mode, encoding: the decoder has checked them
      return Next::kRead;
  }
}

Next ServerSession::CheckVia(const std::string& via) {
  EndpointAddress address;
  // Only the path is compared, not the host or port the client used. An empty settings path
  // accepts any address that parses.
  if (FAILED(ParseEndpointAddress(via, &address)) ||
      (!settings_.path.empty() && address.path != settings_.path)) {
    return Refuse("it asked for '" + via + "', which this service does not serve",
                  FramingFault::kEndpointNotFound);
  }
  return Next::kRead;
}

Next ServerSession::StartHandshake() {
  // upgraded_ stays set after the handshake, so a session can be upgraded only once.
  if (upgraded_ || settings_.security != SecurityMode::kNegotiate ||
      decoder_.text() != framing::kNegotiateUpgrade) {
    return Refuse(settings_.security == SecurityMode::kNegotiate
                      ? "it asked for a security upgrade other than one Negotiate"
                      : "it asked for Negotiate security, which this service does not use",
                  FramingFault::kUpgradeInvalid);
  }
  // Written straight to output_, in the clear, since no context exists yet. Setting handshake_
  // below switches Advance from framing records to handshake messages.
  framing::AppendUpgradeResponse(&output_);
  upgraded_ = true;
  signing_in_ = true;
  handshake_ = std::make_unique<NegotiateServerHandshake>(settings_.negotiate);
  return Next::kRead;
}

Next ServerSession::Acknowledge() {
  if (ShouldFail(Step::kListenerDropsAck)) {
    stalled_ = true;  // until the client gives up, or the listener stops
    return Next::kRead;
  }
  std::vector<std::uint8_t> ack;
  framing::AppendPreambleAck(&ack);
  established_ = true;
  return Send(ack);
}

std::string ServerSession::PendingSignInUser() const {
  // The check also guards PendingHandshake, which relies on Advance having found a whole message.
  if (pending_ != Pending::kHandshake) return {};
  negotiate::HandshakeHeader header;
  return NtlmClaimedUser(PendingHandshake(&header));
}

std::span<const std::uint8_t> ServerSession::PendingHandshake(
    negotiate::HandshakeHeader* header) const {
  // The header is read again because Advance does not keep it. The returned span points into
  // inbox_ and is valid only until that buffer changes.
  const std::span<const std::uint8_t> raw = std::span(inbox_).subspan(inbox_read_);
  negotiate::ReadHandshakeHeader(raw.first<negotiate::kHandshakeHeaderSize>(), header);
  return raw.subspan(negotiate::kHandshakeHeaderSize, header->payload_size);
}

Next ServerSession::RunHandshakeStep() {
  negotiate::HandshakeHeader header;
  const std::span<const std::uint8_t> payload = PendingHandshake(&header);
  bool done = false;
  std::string text;
  const HRESULT hr = handshake_->Step(header.id, payload, &output_, &done, &text);
  // The payload is a view of inbox_, so the message is dropped only after Step has used it.
  inbox_read_ += negotiate::kHandshakeHeaderSize + header.payload_size;
  Compact(inbox_, inbox_read_);
  // A refused client has been told why in the handshake.
  if (FAILED(hr)) {
    sign_in_failed_ = true;
    return Refuse("its sign-in failed: " + (text.empty() ? Text(hr) : text),
                  FramingFault::kUnrecognized);
  }
  if (!done) return Advance();
  // From here on Send seals and Advance unseals. The user is recorded before any request can be
  // answered, as the handler is made from peer_.
  context_ = handshake_->TakeContext();
  handshake_.reset();
  peer_.security = SecurityMode::kNegotiate;
  peer_.user = context_->peer_name();
  return Advance();
}

Next ServerSession::Unseal() {
  // Unseals every whole message in the inbox in one run, so that several arriving together need
  // one pass through Work. raw is taken afresh each round because inbox_read_ has moved.
  for (;;) {
    const std::span<const std::uint8_t> raw = std::span(inbox_).subspan(inbox_read_);
    std::size_t size = 0;
    if (raw.size() < negotiate::kDataHeaderSize ||
        FAILED(negotiate::ReadDataHeader(raw.first<negotiate::kDataHeaderSize>(), &size)) ||
        raw.size() < negotiate::kDataHeaderSize + size) {
      break;  // Advance tells a malformed header from a message not yet whole
    }
    if (FAILED(context_->Unwrap(raw.subspan(negotiate::kDataHeaderSize, size), &plain_))) {
      return Refuse("a sealed message it sent failed its check", FramingFault::kUnrecognized);
    }
    inbox_read_ += negotiate::kDataHeaderSize + size;
  }
  Compact(inbox_, inbox_read_);
  return Advance();
}

Next ServerSession::Answer() {
  // Made at the first request, when peer_ is complete, and kept for the session's later ones. A
  // client that never sends a request never causes a handler to be made.
  if (!handler_) handler_ = factory_(peer_);
  std::vector<std::uint8_t> reply;
  const std::vector<std::uint8_t> request = std::move(request_);
  // A handler's failure ends the session without a reply.
  if (FAILED(handler_(request, &reply))) {
    ended_ = true;
    return Next::kClose;
  }
  std::vector<std::uint8_t> record;
  if (FAILED(framing::AppendSizedEnvelope(reply, &record))) {
    return Refuse("its reply was too large to send", FramingFault::kUnrecognized);
  }
  return SendReply(record);
}

// Sends a reply record, or, where a test has armed it, breaks it off.
Next ServerSession::SendReply(std::span<const std::uint8_t> record) {
  if (ShouldFail(Step::kListenerStallsReply)) {
    stalled_ = true;
    return Next::kRead;
  }
  const bool reset = ShouldFail(Step::kListenerResetsMidReply);
  // The truncation point is not asked when a reset has fired, so one reply takes at most one of
  // the two.
  const bool truncate = !reset && ShouldFail(Step::kListenerTruncatesReply);
  if (!reset && !truncate) return Send(record);
  // A record of 101 bytes is cut to its first 50. On a secured session that half is sealed as
  // usual, so the break shows in the framing and not in the seal.
  Send(record.first(record.size() / 2));
  ended_ = true;
  return reset ? Next::kReset : Next::kClose;
}

// Only appends to output_; the listener does the sending. kRead reports success, and a sealing
// failure ends the session because the client could not read what follows.
Next ServerSession::Send(std::span<const std::uint8_t> plain) {
  if (!context_) {
    output_.insert(output_.end(), plain.begin(), plain.end());
    return Next::kRead;
  }
  if (FAILED(AppendSealedMessages(*context_, plain, &output_))) {
    refusal_ = "what the service sent it could not be sealed";
    ended_ = true;
    return Next::kClose;
  }
  return Next::kRead;
}

Next ServerSession::Refuse(std::string why, FramingFault fault) {
  refusal_ = std::move(why);
  // kUnrecognized stands for having no fault to send: the client then sees only the close.
  // Otherwise the record is queued before kClose is returned, so it goes out first.
  if (fault != FramingFault::kUnrecognized) {
    std::vector<std::uint8_t> record;
    framing::AppendFault(fault, &record);
    Send(record);
  }
  ended_ = true;
  return Next::kClose;
}

Next ServerSession::DecodeFailed(HRESULT hr) {
  // Both the code and the decoder's rejection must name the size limit before the refusal speaks
  // of it; other failures are described by their HRESULT, worded by whether the preamble had been
  // acknowledged.
  if (hr == WS_E_QUOTA_EXCEEDED &&
      decoder_.rejection() == FramingFault::kMaxMessageSizeExceeded) {
    return Refuse("it sent a message over the limit of " +
                      std::to_string(settings_.max_message_size) + " bytes",
                  decoder_.rejection());
  }
  return Refuse((established_ ? "its framing could not be read: "
                              : "its preamble could not be read: ") +
                    Text(hr),
                decoder_.rejection());
}

}  // namespace soap
