// Ways in which the library ends the process on a condition it cannot
// recover from. All go through die with STATE_UNKNOWN.
#ifndef QCPLUGIN_INTERNAL_FATAL_H
#define QCPLUGIN_INTERNAL_FATAL_H

namespace qc {

// The catalogue's text for `message` (default domain, LC_MESSAGES).
const char *localized(const char *message);

// Ends with the catalogue's text for a message without placeholders.
[[noreturn]] void die_localized(const char *message);

// Ends with the catalogue's text for a message whose one "%s" is the
// system's text for the current errno, taken before the lookup.
[[noreturn]] void die_with_errno(const char *message);

// Ends with "%s - %s #%d: %s": source file, operation, source line, text.
// The result tree and the performance data report failing steps and broken
// preconditions this way, as they stand (not through the catalogue).
[[noreturn]] void die_at(const char *file, const char *operation, int line, const char *text);

// Ends as the allocating formatters do when memory is exhausted.
[[noreturn]] void die_out_of_memory_formatting();

} // namespace qc

#define QC_DIE_AT(operation, text) ::qc::die_at(__FILE_NAME__, (operation), __LINE__, (text))

#endif
