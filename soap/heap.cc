#include "soap/heap.h"

#include "soap/error.h"
#include "soap/fault_injection.h"

namespace soap {

HRESULT Heap::Create(std::size_t max_size, std::size_t /*trim_size*/, Error* error,
                     std::shared_ptr<Heap>* heap) {
  heap->reset();
  HRESULT hr = S_OK;
  if (testing::ShouldFail(testing::Step::kCreateHeap, &hr)) {
    if (error) error->AddUtf8String("the heap could not be created");
    return hr;
  }
  heap->reset(new Heap(max_size));
  return S_OK;
}

HRESULT Heap::Charge(std::size_t bytes) {
  if (bytes > max_size_ - used_) return WS_E_QUOTA_EXCEEDED;
  used_ += bytes;
  return S_OK;
}

}  // namespace soap
