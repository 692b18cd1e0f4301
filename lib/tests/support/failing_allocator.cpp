// Replaces the C library's allocator entry points (as glibc allows a program
// to) with ones that count and fail on request, then hand over to glibc's
// own allocator. Single-threaded, like the library.
#include "failing_allocator.h"

#include <cerrno>
#include <cstddef>

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
void __libc_free(void *pointer);
}

namespace {

bool counting = false;
unsigned long counted = 0;
unsigned long failing = 0;

// Whether this allocation is the one to fail.
bool fails_now() {
	if (!counting) {
		return false;
	}
	if (++counted == failing) {
		errno = ENOMEM;
		return true;
	}
	return false;
}

} // namespace

namespace qc::testing {

void fail_allocation(unsigned long k) {
	counted = 0;
	failing = k;
	counting = true;
}

unsigned long stop_failing_allocations() {
	counting = false;
	return counted;
}

} // namespace qc::testing

extern "C" {

void *malloc(std::size_t size) { return fails_now() ? nullptr : __libc_malloc(size); }

void *calloc(std::size_t count, std::size_t size) {
	return fails_now() ? nullptr : __libc_calloc(count, size);
}

void *realloc(void *pointer, std::size_t size) {
	return fails_now() ? nullptr : __libc_realloc(pointer, size);
}

void free(void *pointer) { __libc_free(pointer); }

} // extern "C"
