/* The plugin context of the process, the fatal exit, the allocating
 * formatters and the process-wide timeout settings.
 *
 * Messages handed to die by these operations are first looked up in the
 * message catalogue (dcgettext, default text domain, LC_MESSAGES); binding a
 * domain and setting the locale are the plugin's business. */
#ifndef QCPLUGIN_CONTEXT_H
#define QCPLUGIN_CONTEXT_H

#include <stdarg.h>

#include <qcplugin/compiler.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The state-retention key of a plugin, declared in <qcplugin/retention.h>. */
struct state_key_struct;

/* The plugin context: the plugin's name (a private copy), its state key and
 * its command line (the caller's array, borrowed). Owned by the library. */
typedef struct vx_struct {
	char *plugin_name;
	struct state_key_struct *state;
	int argc;
	char **argv;
} varnel;

/* The one context of the process; NULL before vx_init and after vx_cleanup. */
QC_API extern varnel *this_varnel;

/* Process-wide timeout settings for plugins. qc_timeout_start (timeout.h)
 * reads timeout_state. qc_options_parse (options.h) stores both from -t,
 * takes timeout_state for a -t without a state, and arms the timer with
 * timeout_interval under QC_OPTIONS_TIMEOUT; qc_options_help shows them as
 * the defaults of -t. Nothing else in the library reads or writes them. */
QC_API extern unsigned int timeout_interval; /* seconds, initially 10 */
QC_API extern int timeout_state;             /* initially STATE_CRITICAL */

/* Creates the context with a copy of `plugin_name` and the borrowed command
 * line, unless one exists (then nothing changes). Ends the process with
 * "Cannot allocate memory: %s" or "Cannot execute strdup: %s" when memory is
 * exhausted, and when `plugin_name` is NULL. */
QC_API void vx_init(const char *plugin_name, int argc, char **argv);

/* Replaces the context's command line (borrowed). Without a context it ends
 * the process with "This requires vx_init to be called". */
QC_API void vx_set_args(int argc, char **argv);

/* Releases the context and all it owns; this_varnel becomes NULL. Without a
 * context it does nothing. */
QC_API void vx_cleanup(void);

/* Prints the formatted message to standard output as it stands (nothing when
 * `fmt` is NULL; no newline added), releases the context, and ends the
 * process with `result` through exit, so at-exit handlers run; with
 * STATE_UNKNOWN and a line on standard error when standard output cannot be
 * written. */
QC_API QC_NORETURN void die(int result, const char *fmt, ...) QC_PRINTF(2, 3);

/* Formats into a newly allocated string stored in *strp (the caller frees it;
 * the old *strp is not released) and returns its length. Ends the process
 * with "failed malloc in xvasprintf\n" when formatting or allocation fails. */
QC_API int xvasprintf(char **strp, const char *fmt, va_list ap) QC_PRINTF(2, 0);
QC_API int xasprintf(char **strp, const char *fmt, ...) QC_PRINTF(2, 3);

/* Steps of the operations above that a plugin may call too; the leading
 * underscore marks them as steps. */

/* Stores this_varnel, NULL included, in *pointer. */
QC_API void _get_varnel(varnel **pointer);

#ifdef __cplusplus
}
#endif

#endif
