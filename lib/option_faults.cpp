// How a fault of the user on the command line ends the plugin: one line
// naming the option and the fault.
#include <cstdarg>
#include <cstdio>

#include "internal/parsed_options.h"
#include "utils_base.h"

namespace qc {

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style, so that the compiler checks every format
void die_usage(const char *format, ...) {
	// Printed in pieces onto the one stream, so that nothing is allocated
	// on the way out.
	std::fputs("UNKNOWN - ", stdout);
	va_list args;
	va_start(args, format);
	std::vprintf(format, args);
	va_end(args);
	die(STATE_UNKNOWN, " (see --help)\n");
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

} // namespace qc
