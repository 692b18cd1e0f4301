// A test-only allocator that makes the k-th allocation of the process fail,
// by taking the place of malloc, calloc and realloc in the test program, and
// that tells which blocks free was given, for builds where no leak checker
// runs.
#ifndef QCPLUGIN_TESTS_FAILING_ALLOCATOR_H
#define QCPLUGIN_TESTS_FAILING_ALLOCATOR_H

#include <cstddef>
#include <initializer_list>

namespace qc::testing {

// From now on, count allocations and let the `k`-th (1 for the next) fail.
void fail_allocation(unsigned long k);

// Stops counting; returns how many allocations were counted.
unsigned long stop_failing_allocations();

// From now on, note which of `blocks` (at most eight) free is given; any
// earlier watch ends.
void watch_releases(std::initializer_list<const void *> blocks);

// How many of the watched blocks free was given since; each counts once.
std::size_t watched_releases();

} // namespace qc::testing

#endif
