// The fatal exit of the library and the helpers that lead to it.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <clocale>

#include "internal/fatal.h"
#include <qcplugin/utils_base.h>

extern "C" void die(int result, const char *fmt, ...) {
	if (fmt != nullptr) {
		va_list args;
		va_start(args, fmt);
		std::vprintf(fmt, args);
		va_end(args);
	}
	if (this_varnel != nullptr) {
		vx_cleanup();
	}
	std::exit(result);
}

namespace qc {

const char *localized(const char *message) { return dcgettext(nullptr, message, LC_MESSAGES); }

void die_localized(const char *message) {
	// Printed through "%s": a catalogue text is data here, never a format.
	die(STATE_UNKNOWN, "%s", localized(message));
}

void die_with_errno(const char *message) {
	const char *system_text = std::strerror(errno);
	die(STATE_UNKNOWN, localized(message), system_text);
}

void die_at(const char *file, const char *operation, int line, const char *text) {
	die(STATE_UNKNOWN, "%s - %s #%d: %s", file, operation, line, text);
}

void die_out_of_memory_formatting() { die_localized("failed malloc in xvasprintf\n"); }

} // namespace qc
