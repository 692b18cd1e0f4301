// Replaces the C library's allocator entry points (as glibc allows a program
// to) with ones that count and fail on request, then hand over to glibc's
// own allocator. Single-threaded, like the library.
#include "failing_allocator.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <unistd.h>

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

// Plain arrays: free must not allocate to keep its books.
std::array<const void *, 8> watched{};
std::array<bool, 8> released{};
std::size_t watched_count = 0;

void note_release(const void *pointer) {
	for (std::size_t i = 0; i < watched_count; ++i) {
		if (watched[i] == pointer) {
			released[i] = true;
		}
	}
}

bool refusing_reentry = false;
volatile std::sig_atomic_t calls_under_way = 0;

// Marks the allocator busy for the life of one call; a call that finds it
// busy already came from a signal handler.
class BusyAllocator {
public:
	BusyAllocator() {
		if (calls_under_way != 0 && refusing_reentry) {
			static const char message[] = "allocator entered again\n";
			(void)write(STDOUT_FILENO, message, sizeof message - 1);
			_exit(125);
		}
		calls_under_way = calls_under_way + 1;
	}
	~BusyAllocator() { calls_under_way = calls_under_way - 1; }
	BusyAllocator(const BusyAllocator &) = delete;
	BusyAllocator &operator=(const BusyAllocator &) = delete;
};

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

void watch_releases(std::initializer_list<const void *> blocks) {
	watched_count = 0;
	for (const void *block : blocks) {
		if (watched_count < watched.size()) {
			released[watched_count] = false;
			watched[watched_count++] = block;
		}
	}
}

void refuse_reentry() { refusing_reentry = true; }

std::size_t watched_releases() {
	std::size_t count = 0;
	for (std::size_t i = 0; i < watched_count; ++i) {
		count += released[i] ? 1 : 0;
	}
	return count;
}

} // namespace qc::testing

extern "C" {

void *malloc(std::size_t size) {
	BusyAllocator busy_now;
	return fails_now() ? nullptr : __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size) {
	BusyAllocator busy_now;
	return fails_now() ? nullptr : __libc_calloc(count, size);
}

void *realloc(void *pointer, std::size_t size) {
	BusyAllocator busy_now;
	return fails_now() ? nullptr : __libc_realloc(pointer, size);
}

void free(void *pointer) {
	BusyAllocator busy_now;
	if (pointer != nullptr) {
		note_release(pointer);
	}
	__libc_free(pointer);
}

} // extern "C"
