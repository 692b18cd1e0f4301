// Allocating formatters that never report failure to their caller.
#include <cstdarg>
#include <cstdio>

#include <qcplugin/context.h>

#include "internal/fatal.h"

// Lets vasprintf allocate the text and ends the process on failure, so callers need no error
// check; xasprintf only packs its arguments into a va_list for xvasprintf.
extern "C" int xvasprintf(char **strp, const char *fmt, va_list ap) {
	*strp = nullptr;
	int length = vasprintf(strp, fmt, ap);
	if (length < 0 || *strp == nullptr) {
		QC_FATAL(formatting_failed);
	}
	return length;
}

extern "C" int xasprintf(char **strp, const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	int length = xvasprintf(strp, fmt, args);
	va_end(args);
	return length;
}
