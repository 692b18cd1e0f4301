// A test-only allocator that makes the k-th allocation of the process fail,
// by taking the place of malloc, calloc and realloc in the test program,
// that tells which blocks free was given, for builds where no leak checker
// runs, and that catches a signal handler entering it while it is busy.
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

// From now on, malloc, calloc, realloc or free called while one of them is
// under way (from a signal handler that interrupted it) writes "allocator
// entered again\n" to standard output and ends the process with status 125.
// glibc's allocator is not safe to enter so, but seldom shows the damage.
void refuse_reentry();

} // namespace qc::testing

#endif
