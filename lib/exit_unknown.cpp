// The UNKNOWN end of a plugin that cannot judge, with a message made safe to print.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "internal/byte_set.h"
#include "internal/fatal.h"
#include "internal/text_buffer.h"
#include <qcplugin/output.h>
#include <qcplugin/utils_base.h>

namespace {

// As in a subcheck's output: nothing may start a line or performance data.
constexpr qc::ByteSet line_breakers = qc::ByteSet::control_bytes().with("|");

} // namespace

extern "C" void qc_exit_unknown(const char *format, ...) {
	va_list args;
	va_start(args, format);
	char *message = nullptr;
	int length = vasprintf(&message, format, args);
	va_end(args);
	if (length < 0) {
		QC_FATAL(formatting_failed);
	}
	qc::TextBuffer line;
	line.append("UNKNOWN - ");
	line.append_replacing(message, line_breakers, ' ');
	line.append('\n');
	std::free(message);
	die(STATE_UNKNOWN, "%s", line.release());
}
