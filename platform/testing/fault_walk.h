// Walks the failures one layer can give an operation: runs it with its 1st, 2nd, 3rd, ... call
// of the layer failing (platform/fault_injection.h), until a run makes fewer calls than that.
//
//   const std::size_t faults = platform::testing::WalkFaults(
//       Layer::kFile, EIO,
//       [&] { MakeFixture(); },                                // before each run, nothing armed
//       [&] { return store.Rename(id, u"new.txt", user); },    // the operation
//       [&](const Status& status) { return ExpectFailedWholly(status); },
//       [&](const Status& status) { ExpectRenamed(status); });
//
// A run that met its fault goes to `failed`, which checks the documented failure and that
// nothing was half done, and answers whether the operation failed (a fault in a step whose
// failure is passed over, such as a cleanup, may leave it done). A failed operation then runs
// again at once with nothing armed and goes to `succeeded`, since a failure must not spoil the
// next call. The clean run at the end goes to `succeeded` too. Answers the number of faults
// injected; each check runs under a trace naming the call that failed.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "platform/fault_injection.h"

namespace platform::testing {

template <typename Prepare, typename Run, typename Failed, typename Succeeded>
std::size_t WalkFaults(fault::Layer layer, int error, Prepare prepare, Run run, Failed failed,
                       Succeeded succeeded, std::size_t most_calls = 100000) {
  for (std::size_t n = 1; n <= most_calls; ++n) {
    SCOPED_TRACE("with call " + std::to_string(n) + " of the layer failing");
    prepare();
    bool reached = false;
    auto outcome = [&] {
      const fault::FailNthCall plan(layer, n, error);
      auto result = run();
      reached = plan.reached();
      return result;
    }();
    if (!reached) {
      succeeded(outcome);
      return n - 1;
    }
    if (failed(outcome)) succeeded(run());
  }
  ADD_FAILURE() << "the operation made more than " << most_calls << " calls";
  return most_calls;
}

}  // namespace platform::testing
