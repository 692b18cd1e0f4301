// Ending the process once its result has been written to standard output.
#include "internal/output_exit.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <clocale>
#include <libintl.h>

#include <qcplugin/states.h>

#include "internal/timeout_timer.h"

namespace qc {

void begin_result_output() {
	// A reader that has gone then shows as EPIPE, reported below, instead
	// of a death by SIGPIPE that says nothing. Only from here on: programs
	// the plugin started before inherit the disposition it had.
	std::signal(SIGPIPE, SIG_IGN);
	timer_result_writing();
}

int finish_result_output(int status) {
	// A write that failed before the flush leaves the stream's error flag set
	// and an empty buffer, so the flush itself succeeds: errno then still
	// holds the reason of that earlier write.
	bool flush_failed = std::fflush(stdout) != 0;
	if (flush_failed || std::ferror(stdout) != 0) {
		const char *system_text = std::strerror(errno);
		// Not a text of the fatal table: standard output is the one place
		// die writes to, and it is gone, so this goes to standard error.
		std::fprintf(stderr, dcgettext(nullptr, "Cannot write to standard output: %s\n", LC_MESSAGES), system_text);
		std::exit(STATE_UNKNOWN);
	}
	timer_result_written(status);
	return status;
}

void exit_after_output(int status) { std::exit(finish_result_output(status)); }

} // namespace qc
