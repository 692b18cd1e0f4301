/* Texts that live as long as the result tree: outputs, summaries, labels and
 * units that a plugin composes at run time.
 *
 * The tree borrows every text it is given. A text made here is never
 * released (it stays reachable, as the tree nodes do, until the process
 * ends), so it may be handed to the tree, to a record or to
 * qc_timeout_stage without further care. Not for use from several threads
 * at once. */
#ifndef QCPLUGIN_TREE_TEXT_H
#define QCPLUGIN_TREE_TEXT_H

#include <stdarg.h>

#include "compiler.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The text that printf would write for `fmt` and its arguments, kept until
 * the process ends; the caller must not release or change it. Formats as
 * vsnprintf does, the locale's decimal point included. Ends the process with
 * "Cannot allocate memory: %s" when memory is exhausted, and with "failed
 * malloc in xvasprintf\n" when the text cannot be formatted (longer than
 * INT_MAX bytes, say). */
const char *qc_tree_text(const char *fmt, ...) QC_PRINTF(1, 2);
const char *qc_tree_vtext(const char *fmt, va_list ap) QC_PRINTF(1, 0);

#ifdef __cplusplus
}
#endif

#endif
