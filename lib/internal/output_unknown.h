// The one line with which a plugin ends when it cannot judge: its own
// faults (qc_exit_unknown) and those of its command line.
#ifndef QCPLUGIN_INTERNAL_OUTPUT_UNKNOWN_H
#define QCPLUGIN_INTERNAL_OUTPUT_UNKNOWN_H

#include <cstdarg>

namespace qc {

// "UNKNOWN - MESSAGE" `suffix` and a line feed, for die with STATE_UNKNOWN;
// MESSAGE is made from `format` and `args` with each control byte and "|"
// written as `replacement`: the message may quote outside text, which must
// neither start a line nor performance data. The caller frees the line;
// exhausted memory ends the process.
char *unknown_line(char replacement, const char *suffix, const char *format, va_list args);

} // namespace qc

#endif
