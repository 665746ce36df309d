// The picker-host gate: in the system's file-picker host the namespace shows neither children
// nor views. The host is tested once per process; a failed test is not kept.
#pragma once

namespace RuvuvOdorazazavOD {

// Whether the host may enumerate the namespace and create its views: false in the picker
// host, and false (tested again next time) while the host test fails. Thread-safe.
bool HostAllowsEnumeration();

namespace testing {

// Forgets the host test's answer, so a test can change hosts. Not for concurrent use.
void ResetPickerGate();

}  // namespace testing
}  // namespace RuvuvOdorazazavOD
