// How a fault on the command line ends the plugin: one line naming the
// option and the fault, of the user or of the plugin's author.
#include <cstdarg>
#include <cstdio>

#include "internal/fatal.h"
#include "internal/parsed_options.h"
#include <qcplugin/utils_base.h>

namespace qc {

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style, so that the compiler checks every format
void die_usage(const char *format, ...) {
	va_list args;
	va_start(args, format);
	char *message = nullptr;
	int length = vasprintf(&message, format, args);
	va_end(args);
	if (length < 0) {
		QC_FATAL(formatting_failed);
	}
	// The message quotes what the user wrote: line breaks, other control
	// bytes and "|" in it would let a monitoring core read further lines or
	// performance data into the fault.
	for (char *c = message; *c != '\0'; ++c) {
		auto code = static_cast<unsigned char>(*c);
		if (code < 0x20 || code == 0x7f || *c == '|') {
			*c = '_';
		}
	}
	// The user's fault, not the library's: it speaks as the plugin, in the
	// plugin's output form, so it is no text of the fatal table.
	die(STATE_UNKNOWN, "UNKNOWN - %s (see --help)\n", message);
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
