// Replaces the C library's allocator entry points (as glibc allows a program
// to) with ones that count and fail on request, then hand over to glibc's
// own allocator. Single-threaded, like the library.
#include "failing_allocator.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>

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
const char *spared = nullptr;

bool is_spared(void *caller) {
	if (spared == nullptr) {
		return false;
	}
	bool was_counting = counting;
	counting = false; // dladdr may allocate
	Dl_info info{};
	bool in_spared = dladdr(caller, &info) != 0 && info.dli_fname != nullptr && std::strstr(info.dli_fname, spared) != nullptr;
	counting = was_counting;
	return in_spared;
}

// Whether this allocation, made from `caller`, is the one to fail.
bool fails_now(void *caller) {
	if (!counting || is_spared(caller)) {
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

void spare_allocations_of(const char *name) { spared = name; }

unsigned long stop_failing_allocations() {
	counting = false;
	return counted;
}

} // namespace qc::testing

extern "C" {

void *malloc(std::size_t size) { return fails_now(__builtin_return_address(0)) ? nullptr : __libc_malloc(size); }

void *calloc(std::size_t count, std::size_t size) {
	return fails_now(__builtin_return_address(0)) ? nullptr : __libc_calloc(count, size);
}

void *realloc(void *pointer, std::size_t size) {
	return fails_now(__builtin_return_address(0)) ? nullptr : __libc_realloc(pointer, size);
}

void free(void *pointer) { __libc_free(pointer); }

} // extern "C"
