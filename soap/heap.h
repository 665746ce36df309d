// The heap a service call reads its reply onto. It bounds what one call may take: each reply
// is charged against the heap's maximum size before it is read, and a reply that would pass it
// fails the call with WS_E_QUOTA_EXCEEDED. The records read are the caller's own objects; holders
// of them share the heap's ownership (std::shared_ptr), so the heap lives until the last of them
// lets go.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/errors.h"

namespace soap {

class Error;

class Heap {
 public:
  // A heap of `max_size` bytes. `trim_size` is what a heap keeps of the memory it held when it
  // is reset; this heap holds none itself, so only the maximum matters. Fails where a test has
  // armed Step::kCreateHeap (the reason then in `error`, which may be null).
  static HRESULT Create(std::size_t max_size, std::size_t trim_size, Error* error,
                        std::shared_ptr<Heap>* heap);

  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // Charges `bytes`; WS_E_QUOTA_EXCEEDED (nothing charged) when the heap would pass its maximum.
  HRESULT Charge(std::size_t bytes);

 private:
  explicit Heap(std::size_t max_size) : max_size_(max_size) {}

  const std::size_t max_size_;
  std::size_t used_ = 0;
};

}  // namespace soap
