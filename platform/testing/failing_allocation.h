// Fault injection for allocations: the program's operator new, which fails one chosen
// allocation of the calling thread with std::bad_alloc, so that a test can walk every allocation
// of an operation and see each failure handled. Only the tests that link tarn_failing_allocation
// have it.
//
//   for (std::size_t n = 1;; ++n) {
//     platform::testing::FailingAllocation failing(n);
//     const HRESULT hr = Operation();
//     if (!failing.failed()) break;  // the operation ran clean: every allocation was walked
//     EXPECT_EQ(hr, E_OUTOFMEMORY);
//   }
#pragma once

#include <cstddef>

namespace platform::testing {

class FailingAllocation {
 public:
  // Fails the `nth` allocation (1: the next) the calling thread makes while the object lives;
  // other threads allocate as usual.
  explicit FailingAllocation(std::size_t nth);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  // Whether the chosen allocation came (and failed).
  bool failed() const;
};

}  // namespace platform::testing
