#include "soap/stream.h"

namespace soap {

HRESULT ReadExactly(Stream& stream, std::span<std::uint8_t> buffer, Deadline deadline) {
  while (!buffer.empty()) {
    std::size_t received = 0;
    HRESULT hr = stream.Read(buffer, deadline, &received);
    if (FAILED(hr)) return hr;
    if (received == 0) return WS_E_ENDPOINT_DISCONNECTED;
    buffer = buffer.subspan(received);
  }
  return S_OK;
}

}  // namespace soap
