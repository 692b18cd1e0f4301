// How a fault on the command line ends the plugin: one line naming the
// option and the fault, of the user or of the plugin's author.
#include <cstdarg>
#include <cstdio>

#include <qcplugin/context.h>
#include <qcplugin/options.h>
#include <qcplugin/states.h>

#include "internal/fatal.h"
#include "internal/output_unknown.h"
#include "internal/parsed_options.h"

namespace qc {

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style, so that the compiler checks every format
void die_usage(const char *format, ...) {
	va_list args;
	va_start(args, format);
	// What the user wrote is quoted with its stray bytes as "_", which shows
	// where they stood.
	char *line = unknown_line('_', " (see --help)", format, args);
	va_end(args);
	// The user's fault, not the library's: no text of the fatal table.
	die(STATE_UNKNOWN, "%s", line);
}

void die_value_fault(const qc_option &option, const Origin &origin, const char *value, const char *fault) {
	if (origin.file != nullptr) {
		die_usage("%s line %zu: --%s: %s", origin.file, origin.line, option.name, fault);
	}
	if (value != nullptr) {
		die_usage("--%s: '%s': %s", option.name, value, fault);
	}
	die_usage("--%s: %s", option.name, fault);
}

void die_author_fault(const char *operation, const char *name, const char *fault) {
	QC_FATAL_AT(option_misdeclared, operation, name != nullptr ? name : "(null)", fault);
}

} // namespace qc
