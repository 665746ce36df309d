// The handshake and data messages of the Negotiate stream; see negotiate_format.h.
#include "soap/negotiate_stream.h"

#include <algorithm>
#include <cstdio>

#include "soap/negotiate_frame.h"
#include "soap/ntlm_message.h"

namespace soap {
namespace {

using negotiate::MessageId;

HRESULT WriteHandshake(Stream& stream, MessageId id, std::span<const std::uint8_t> payload,
                       Deadline deadline) {
  std::vector<std::uint8_t> message;
  HRESULT hr = negotiate::AppendHandshake(id, payload, &message);
  return SUCCEEDED(hr) ? stream.Write(message, deadline) : hr;
}

// Tells the peer why the handshake ends; best effort, the connection closes next anyway.
void WriteHandshakeError(Stream& stream, std::uint32_t code, Deadline deadline) {
  std::vector<std::uint8_t> message;
  negotiate::AppendHandshakeError(code, &message);
  stream.Write(message, deadline);
}

// Reads the next handshake message; a malformed one is said so in *error_text.
HRESULT ReadHandshake(Stream& stream, Deadline deadline, MessageId* id,
                      std::vector<std::uint8_t>* payload, std::string* error_text) {
  std::uint8_t bytes[negotiate::kHandshakeHeaderSize];
  HRESULT hr = ReadExactly(stream, bytes, deadline);
  if (FAILED(hr)) return hr;
  negotiate::HandshakeHeader header;
  hr = negotiate::ReadHandshakeHeader(bytes, &header);
  if (FAILED(hr)) {
    *error_text = negotiate::MalformedHandshakeText(bytes);
    return hr;
  }
  *id = header.id;
  payload->resize(header.payload_size);
  return ReadExactly(stream, *payload, deadline);
}

HRESULT PeerRefused(std::span<const std::uint8_t> payload, std::string* error_text) {
  char text[64];
  std::snprintf(text, sizeof text, "the peer refused the handshake (0x%08X)",
                static_cast<unsigned>(
                    negotiate::HandshakeErrorCode(payload.first<negotiate::kErrorPayloadSize>())));
  *error_text = text;
  return WS_E_SECURITY_VERIFICATION_FAILURE;
}

MessageId NextMessage(const NegotiateContext& context) {
  return context.complete() ? MessageId::kHandshakeDone : MessageId::kHandshakeInProgress;
}

HRESULT RunClientHandshake(Stream& stream, NegotiateContext& context, Deadline deadline,
                           std::string* error_text) {
  std::vector<std::uint8_t> token;
  HRESULT hr = context.Step({}, &token);
  if (FAILED(hr)) {
    *error_text = context.error_text();
    return hr;
  }
  hr = WriteHandshake(stream, NextMessage(context), token, deadline);
  std::vector<std::uint8_t> payload;
  while (SUCCEEDED(hr)) {
    MessageId id{};
    hr = ReadHandshake(stream, deadline, &id, &payload, error_text);
    if (FAILED(hr)) break;
    if (id == MessageId::kHandshakeError) return PeerRefused(payload, error_text);
    // Once the client is done, only the server's empty done may follow.
    if (context.complete()) {
      if (id == MessageId::kHandshakeDone && payload.empty()) return S_OK;
      *error_text = "the server sent a token after the handshake was complete";
      return WS_E_INVALID_FORMAT;
    }
    if (const std::string_view missing = MissingFromNtlmChallenge(payload); !missing.empty()) {
      *error_text = "the server's NTLM challenge " + std::string(missing);
      return WS_E_SECURITY_VERIFICATION_FAILURE;
    }
    hr = context.Step(payload, &token);
    if (FAILED(hr)) {
      *error_text = context.error_text();
      WriteHandshakeError(stream, context.peer_error(), deadline);
      return hr;
    }
    if (id == MessageId::kHandshakeDone) {
      if (context.complete() && token.empty()) return S_OK;
      *error_text = "the server ended the handshake before the client was done";
      return WS_E_SECURITY_VERIFICATION_FAILURE;
    }
    hr = WriteHandshake(stream, NextMessage(context), token, deadline);
  }
  if (error_text->empty()) *error_text = "the handshake broke off";
  return hr;
}

HRESULT RunServerHandshake(Stream& stream, NegotiateServerHandshake& handshake, Deadline deadline,
                           std::string* error_text) {
  std::vector<std::uint8_t> payload;
  std::vector<std::uint8_t> answer;
  for (bool done = false; !done;) {
    MessageId id{};
    HRESULT hr = ReadHandshake(stream, deadline, &id, &payload, error_text);
    if (FAILED(hr)) {
      if (error_text->empty()) *error_text = "the handshake broke off";
      return hr;
    }
    answer.clear();
    const HRESULT step = handshake.Step(id, payload, &answer, &done, error_text);
    hr = answer.empty() ? S_OK : stream.Write(answer, deadline);
    if (FAILED(step)) return step;
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

HRESULT NegotiateStream::Client(std::unique_ptr<Stream> inner,
                                const NegotiateClientSettings& settings, Deadline deadline,
                                std::unique_ptr<NegotiateStream>* secured,
                                std::string* error_text) {
  secured->reset();
  error_text->clear();
  std::unique_ptr<NegotiateContext> context;
  HRESULT hr = NegotiateContext::CreateClient(settings, &context, error_text);
  if (FAILED(hr)) return hr;
  hr = RunClientHandshake(*inner, *context, deadline, error_text);
  if (FAILED(hr)) return hr;
  secured->reset(new NegotiateStream(std::move(inner), std::move(context)));
  return S_OK;
}

HRESULT NegotiateStream::Server(std::unique_ptr<Stream> inner,
                                const NegotiateServerSettings& settings, Deadline deadline,
                                std::unique_ptr<NegotiateStream>* secured,
                                std::string* error_text) {
  secured->reset();
  error_text->clear();
  NegotiateServerHandshake handshake(settings);
  const HRESULT hr = RunServerHandshake(*inner, handshake, deadline, error_text);
  if (FAILED(hr)) return hr;
  secured->reset(new NegotiateStream(std::move(inner), handshake.TakeContext()));
  return S_OK;
}

HRESULT NegotiateServerHandshake::Step(MessageId id, std::span<const std::uint8_t> payload,
                                       std::vector<std::uint8_t>* out, bool* done,
                                       std::string* error_text) {
  *done = false;
  if (!context_) {
    const HRESULT hr = NegotiateContext::CreateServer(settings_, &context_, error_text);
    if (FAILED(hr)) return hr;
  }
  if (id == MessageId::kHandshakeError) return PeerRefused(payload, error_text);
  std::vector<std::uint8_t> token;
  HRESULT hr = context_->Step(payload, &token);
  if (FAILED(hr)) {
    *error_text = context_->error_text();
    const std::string claimed = NtlmClaimedUser(payload);
    if (!claimed.empty()) *error_text += " (signing in as " + claimed + ")";
    negotiate::AppendHandshakeError(context_->peer_error(), out);
    return hr;
  }
  if (context_->complete()) {
    *done = true;
    return negotiate::AppendHandshake(MessageId::kHandshakeDone, token, out);
  }
  if (id == MessageId::kHandshakeDone) {
    *error_text = "the client ended the handshake before the server was done";
    negotiate::AppendHandshakeError(negotiate::kInvalidToken, out);
    return WS_E_SECURITY_VERIFICATION_FAILURE;
  }
  return negotiate::AppendHandshake(MessageId::kHandshakeInProgress, token, out);
}

HRESULT AppendSealedMessages(NegotiateContext& context, std::span<const std::uint8_t> plain,
                             std::vector<std::uint8_t>* out) {
  while (!plain.empty()) {
    const std::size_t take = std::min(plain.size(), negotiate::kMaxPlainPerMessage);
    const std::size_t header = out->size();
    out->resize(header + negotiate::kDataHeaderSize);
    HRESULT hr = context.Wrap(plain.first(take), out);
    if (FAILED(hr)) return hr;
    const std::size_t size = out->size() - header - negotiate::kDataHeaderSize;
    if (size > negotiate::kMaxDataPayload) return WS_E_SECURITY_SYSTEM_FAILURE;
    for (std::size_t i = 0; i < negotiate::kDataHeaderSize; ++i) {
      (*out)[header + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    plain = plain.subspan(take);
  }
  return S_OK;
}

HRESULT NegotiateStream::Write(std::span<const std::uint8_t> bytes, Deadline deadline) {
  std::vector<std::uint8_t> messages;
  const HRESULT hr = AppendSealedMessages(*context_, bytes, &messages);
  return SUCCEEDED(hr) ? inner_->Write(messages, deadline) : hr;
}

HRESULT NegotiateStream::ReadMessage(Deadline deadline, bool* ended) {
  *ended = false;
  std::uint8_t header[negotiate::kDataHeaderSize];
  std::size_t received = 0;
  HRESULT hr = inner_->Read(header, deadline, &received);
  if (FAILED(hr)) return hr;
  if (received == 0) {
    *ended = true;
    return S_OK;
  }
  hr = ReadExactly(*inner_, std::span(header).subspan(received), deadline);
  if (FAILED(hr)) return hr;
  std::size_t size = 0;
  hr = negotiate::ReadDataHeader(header, &size);
  if (FAILED(hr)) return hr;
  sealed_.resize(size);
  hr = ReadExactly(*inner_, sealed_, deadline);
  if (FAILED(hr)) return hr;
  plain_.clear();
  plain_read_ = 0;
  return context_->Unwrap(sealed_, &plain_);
}

HRESULT NegotiateStream::Read(std::span<std::uint8_t> buffer, Deadline deadline,
                              std::size_t* received) {
  *received = 0;
  if (buffer.empty()) return S_OK;
  // A message may seal no bytes at all; read on until one does.
  while (plain_read_ == plain_.size()) {
    bool ended = false;
    HRESULT hr = ReadMessage(deadline, &ended);
    if (FAILED(hr) || ended) return hr;
  }
  const std::size_t take = std::min(buffer.size(), plain_.size() - plain_read_);
  std::copy_n(plain_.begin() + static_cast<std::ptrdiff_t>(plain_read_), take, buffer.begin());
  plain_read_ += take;
  *received = take;
  return S_OK;
}

}  // namespace soap
