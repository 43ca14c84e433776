// Allocation failures on demand: this test program replaces the global operator
// new, so every allocation of the test and of the streaming layer linked into it
// can be made to fail (a throwing new throws std::bad_alloc, a nothrow new
// returns null). Only the thread that arms it is affected.
#pragma once

namespace testsupport {

// The allocation after `allocationsToPass` more succeed fails; one failure only.
void FailAllocationAfter(int allocationsToPass);
// Disarms and tells whether the armed failure happened.
bool AllocationFailureHappened();

}  // namespace testsupport
