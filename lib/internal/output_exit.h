// Ending the process once its result has been written to standard output.
#ifndef QCPLUGIN_INTERNAL_OUTPUT_EXIT_H
#define QCPLUGIN_INTERNAL_OUTPUT_EXIT_H

namespace qc {

// Flushes standard output and ends the process with `status`. When anything
// written to standard output was lost (a full disk, a closed descriptor), the
// monitoring core saw no result: the process writes one line naming the
// failure to standard error and ends with STATE_UNKNOWN instead.
[[noreturn]] void exit_after_output(int status);

} // namespace qc

#endif
