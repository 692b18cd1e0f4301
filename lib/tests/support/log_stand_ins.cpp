// Test-only stand-ins for the system calls behind a log tail, linked into a
// test program (or a test copy of a plugin) in place of the C library's:
// the library's calls resolve to them. Each does what the call does, changed
// by an environment variable of the process that runs it:
//   QC_TEST_DEVICE_SHIFT              added to st_dev by fstat: the
//                                     filesystem came back under another
//                                     device number
//   QC_TEST_READ_DELAY_MS             a read of more than 4 KiB (a chunk of
//                                     the log) waits this long first
//   QC_TEST_FILE_SYNC_DELAY_MS        fdatasync waits this long first
//   QC_TEST_DIRECTORY_SYNC_DELAY_MS   fsync of a directory waits this long
//   QC_TEST_LOG_TAIL_BUDGET           read at start-up: the bytes a run of a
//                                     tail reads at most
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "internal/log_tail_budget.h"

namespace {

unsigned long long number_from(const char *variable) {
	const char *text = std::getenv(variable);
	return text != nullptr ? std::strtoull(text, nullptr, 10) : 0;
}

void wait_as(const char *variable) {
	unsigned long long milliseconds = number_from(variable);
	timespec pause{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
	while (milliseconds != 0 && nanosleep(&pause, &pause) != 0) {
	}
}

[[maybe_unused]] const bool budget_taken = [] {
	if (unsigned long long budget = number_from("QC_TEST_LOG_TAIL_BUDGET"); budget != 0) {
		qc::set_log_tail_budget(budget);
	}
	return true;
}();

} // namespace

extern "C" {

int fstat(int fd, struct stat *status) {
	// The kernel's struct stat is the C library's on this platform.
	int result = static_cast<int>(syscall(SYS_fstat, fd, status));
	if (result == 0) {
		status->st_dev += static_cast<dev_t>(number_from("QC_TEST_DEVICE_SHIFT"));
	}
	return result;
}

ssize_t pread(int fd, void *into, size_t length, off_t offset) {
	if (length > 4096) {
		wait_as("QC_TEST_READ_DELAY_MS");
	}
	return syscall(SYS_pread64, fd, into, length, offset);
}

int fdatasync(int fd) {
	wait_as("QC_TEST_FILE_SYNC_DELAY_MS");
	return static_cast<int>(syscall(SYS_fdatasync, fd));
}

int fsync(int fd) {
	struct stat status {};
	if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
		wait_as("QC_TEST_DIRECTORY_SYNC_DELAY_MS");
	}
	return static_cast<int>(syscall(SYS_fsync, fd));
}

} // extern "C"
