// A stream read as message framing records: the stream, its decoder and the bytes read but not
// yet decoded. The client channel reads through one.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "soap/framing_decoder.h"
#include "soap/stream.h"

namespace soap {

class FramedStream {
 public:
  FramedStream(std::unique_ptr<Stream> stream, framing::FrameDecoder::Role role,
               framing::FrameDecoder::Limits limits);

  // Reads until the decoder completes a record (see decoder()). An orderly end of the stream
  // between records sets *ended; inside a record it is WS_E_INVALID_FORMAT (truncated). Other
  // failures are the stream's or the decoder's.
  HRESULT ReadRecord(Deadline deadline, bool* ended);

  framing::FrameDecoder& decoder() { return decoder_; }

  HRESULT Write(std::span<const std::uint8_t> bytes, Deadline deadline) {
    return stream_->Write(bytes, deadline);
  }
  void ShutdownWrite() { stream_->ShutdownWrite(); }

  // Hands the stream over to be upgraded, then takes the upgraded one back. The peer must wait
  // for the upgrade response before it speaks: bytes it sent past the upgrade record make
  // TakeStream fail with WS_E_INVALID_FORMAT.
  HRESULT TakeStream(std::unique_ptr<Stream>* stream);
  void SetStream(std::unique_ptr<Stream> stream) { stream_ = std::move(stream); }

 private:
  std::unique_ptr<Stream> stream_;
  framing::FrameDecoder decoder_;
  std::vector<std::uint8_t> inbox_;  // read from the stream; [inbox_read_, inbox_size_) pending
  std::size_t inbox_read_ = 0;
  std::size_t inbox_size_ = 0;
};

}  // namespace soap
