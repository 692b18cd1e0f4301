// A test-only allocator that makes the k-th allocation of the process fail,
// by taking the place of malloc, calloc and realloc in the test program.
#ifndef QCPLUGIN_TESTS_FAILING_ALLOCATOR_H
#define QCPLUGIN_TESTS_FAILING_ALLOCATOR_H

namespace qc::testing {

// From now on, count allocations and let the `k`-th (1 for the next) fail.
void fail_allocation(unsigned long k);

// Stops counting; returns how many allocations were counted.
unsigned long stop_failing_allocations();

} // namespace qc::testing

#endif
