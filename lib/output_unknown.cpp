// The UNKNOWN end of a plugin that cannot judge, with a message made safe to
// print.
#include "internal/output_unknown.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <qcplugin/context.h>
#include <qcplugin/output.h>
#include <qcplugin/states.h>

#include "internal/byte_set.h"
#include "internal/fatal.h"
#include "internal/text_buffer.h"

namespace qc {

char *unknown_line(char replacement, const char *suffix, const char *format, va_list args) {
	char *message = nullptr;
	if (vasprintf(&message, format, args) < 0) {
		QC_FATAL(formatting_failed);
	}
	TextBuffer line;
	line.append("UNKNOWN - ");
	line.append_replacing(message, line_breakers, replacement);
	std::free(message);
	line.append(suffix);
	line.append('\n');
	return line.release();
}

} // namespace qc

extern "C" void qc_exit_unknown(const char *format, ...) {
	va_list args;
	va_start(args, format);
	// As in a subcheck's output, which the line stands in for.
	char *line = qc::unknown_line(' ', "", format, args);
	va_end(args);
	// Not a text of the fatal table: the plugin speaks here, in its own
	// output form.
	die(STATE_UNKNOWN, "%s", line);
}
