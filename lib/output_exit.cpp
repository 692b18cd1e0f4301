// Ending the process once its result has been written to standard output.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal/fatal.h"
#include "internal/output_exit.h"
#include "states.h"

namespace qc {

void exit_after_output(int status) {
	// A write that failed before the flush leaves the stream's error flag set
	// and an empty buffer, so the flush itself succeeds: errno then still
	// holds the reason of that earlier write.
	bool flush_failed = std::fflush(stdout) != 0;
	if (flush_failed || std::ferror(stdout) != 0) {
		const char *system_text = std::strerror(errno);
		std::fprintf(stderr, localized("Cannot write to standard output: %s\n"), system_text);
		std::exit(STATE_UNKNOWN);
	}
	std::exit(status);
}

} // namespace qc
