// Ending the process once its result has been written to standard output.
#ifndef QCPLUGIN_INTERNAL_OUTPUT_EXIT_H
#define QCPLUGIN_INTERNAL_OUTPUT_EXIT_H

namespace qc {

// Call before the result (or a fatal message) is written to standard
// output: a reader that has gone then shows as a failed write, and a timer
// that fires from now on writes no line into the result.
void begin_result_output();

// Flushes standard output and gives `status`; from then on a timer that
// fires ends the process with `status`. When anything written to standard
// output was lost, ends as exit_after_output does.
int finish_result_output(int status);

// Flushes standard output and ends the process with `status`. When anything
// written to standard output was lost (a full disk, a closed descriptor), the
// monitoring core saw no result: the process writes one line naming the
// failure to standard error and ends with STATE_UNKNOWN instead.
[[noreturn]] void exit_after_output(int status);

} // namespace qc

#endif
