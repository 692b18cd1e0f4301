// The fatal exit of the library and the helpers that lead to it.
#include "internal/fatal.h"

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libintl.h>

#include <qcplugin/context.h>
#include <qcplugin/states.h>

#include "internal/output_exit.h"
#include "internal/timeout_timer.h"

extern "C" void die(int result, const char *fmt, ...) {
	// After the result is out, a second text on standard output would be
	// read as part of it: the message goes to standard error, and the
	// status says that the run did not end as the result claims.
	bool after_result = qc::result_was_written();
	if (!after_result) {
		qc::begin_result_output();
	}
	if (fmt != nullptr) {
		va_list args;
		va_start(args, fmt);
		std::vfprintf(after_result ? stderr : stdout, fmt, args);
		va_end(args);
		if (after_result) {
			std::fputc('\n', stderr);
		}
	}
	if (this_varnel != nullptr) {
		vx_cleanup();
	}
	if (after_result) {
		std::exit(STATE_UNKNOWN);
	}
	qc::exit_after_output(result);
}

namespace qc {

namespace {

// The one rule for the message catalogue: the texts of the base utilities
// are looked up in it, as gettext-based plugins expect of them; those of the
// result tree and performance data are printed as they stand.
bool passes_catalogue(FatalArea area) { return area == FatalArea::base; }

} // namespace

const char *fatal_format(Fatal which) {
	const FatalText &entry = fatal_text(which);
	return passes_catalogue(entry.area) ? dcgettext(nullptr, entry.text, LC_MESSAGES) : entry.text;
}

void end_with(Fatal which) {
	if (fatal_text(which).form == FatalForm::system) {
		// Taken before the lookup, which may change errno.
		const char *system_text = std::strerror(errno);
		die(STATE_UNKNOWN, fatal_format(which), system_text);
	}
	// Printed through "%s": a catalogue text is data here, never a format.
	die(STATE_UNKNOWN, "%s", fatal_format(which));
}

void print_step_frame(const char *file, const char *operation, int line) {
	std::printf("%s - %s #%d: ", file, operation, line);
}

} // namespace qc
