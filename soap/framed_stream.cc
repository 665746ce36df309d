#include "soap/framed_stream.h"

namespace soap {
namespace {

// Bytes asked of the stream at a time; an envelope larger than this grows in the decoder as
// its bytes arrive.
constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

FramedStream::FramedStream(std::unique_ptr<Stream> stream, framing::FrameDecoder::Role role,
                           framing::FrameDecoder::Limits limits)
    : stream_(std::move(stream)), decoder_(role, limits), inbox_(kReadChunk) {}

HRESULT FramedStream::ReadRecord(Deadline deadline, bool* ended) {
  *ended = false;
  for (;;) {
    if (inbox_read_ < inbox_size_) {
      std::size_t consumed = 0;
      const HRESULT hr = decoder_.Decode(
          std::span(inbox_).subspan(inbox_read_, inbox_size_ - inbox_read_), &consumed);
      inbox_read_ += consumed;
      if (FAILED(hr) || decoder_.has_record()) return hr;
    }
    std::size_t received = 0;
    const HRESULT hr = stream_->Read(inbox_, deadline, &received);
    if (FAILED(hr)) return hr;
    if (received == 0) {
      if (!decoder_.between_records()) return WS_E_INVALID_FORMAT;
      *ended = true;
      return S_OK;
    }
    inbox_read_ = 0;
    inbox_size_ = received;
  }
}

HRESULT FramedStream::TakeStream(std::unique_ptr<Stream>* stream) {
  if (inbox_read_ < inbox_size_) return WS_E_INVALID_FORMAT;
  *stream = std::move(stream_);
  return S_OK;
}

}  // namespace soap
