/* Base utilities of a plugin: state names, the process-wide plugin context,
 * the fatal exit and the allocating formatters.
 *
 * Messages handed to die by these utilities are first looked up in the
 * message catalogue (dcgettext, default text domain, LC_MESSAGES); binding a
 * domain and setting the locale are the plugin's business. */
#ifndef QCPLUGIN_UTILS_BASE_H
#define QCPLUGIN_UTILS_BASE_H

#include <stdarg.h>
#include <stdbool.h>
#include <time.h>

#include "compiler.h"
#include "perfdata.h"
#include "states.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The name of a state: "OK", "WARNING", "CRITICAL", "UNKNOWN", "DEPENDENT";
 * "UNKNOWN" for any other value. A constant text, not to be released. */
const char *state_text(int result);

/* Parses a state name: "OK", "WARNING", "CRITICAL", "UNKNOWN" in any letter
 * case, or exactly "0" to "3". Gives the state, or -1 (ERROR) for any other
 * text, NULL included. */
int qc_translate_state(const char *state_text);

/* Data kept between runs: the stored time and line. Owned by its key. */
typedef struct state_data_struct {
	time_t time;
	void *data;
	int length;
} state_data;

/* The state-retention key of a plugin. Owns `name`, `_filename` and
 * `state_data`; `plugin_name` is the context's own string. */
typedef struct state_key_struct {
	char *name;
	char *plugin_name;
	int data_version;
	char *_filename;
	struct state_data_struct *state_data;
} state_key;

/* The plugin context: the plugin's name (a private copy), its state key and
 * its command line (the caller's array, borrowed). Owned by the library. */
typedef struct vx_struct {
	char *plugin_name;
	state_key *state;
	int argc;
	char **argv;
} varnel;

/* The one context of the process; NULL before vx_init and after vx_cleanup. */
extern varnel *this_varnel;

/* Process-wide settings for plugins; the library never reads them. */
extern unsigned int timeout_interval; /* seconds, initially 10 */
extern int timeout_state;             /* initially STATE_CRITICAL */

/* Creates the context with a copy of `plugin_name` (not NULL) and the
 * borrowed command line, unless one exists (then nothing changes). Ends the
 * process with "Cannot allocate memory: %s" or "Cannot execute strdup: %s"
 * when memory is exhausted. */
void vx_init(const char *plugin_name, int argc, char **argv);

/* Replaces the context's command line (borrowed). Without a context it ends
 * the process with "This requires vx_init to be called". */
void vx_set_args(int argc, char **argv);

/* Releases the context and all it owns; this_varnel becomes NULL. Without a
 * context it does nothing. */
void vx_cleanup(void);

/* Stores this_varnel, NULL included, in *pointer. */
void _get_varnel(varnel **pointer);

/* Prints the formatted message to standard output as it stands (nothing when
 * `fmt` is NULL; no newline added), releases the context, and ends the
 * process with `result` through exit, so at-exit handlers run. */
QC_NORETURN void die(int result, const char *fmt, ...) QC_PRINTF(2, 3);

/* Formats into a newly allocated string stored in *strp (the caller frees it;
 * the old *strp is not released) and returns its length. Ends the process
 * with "failed malloc in xvasprintf\n" when formatting or allocation fails. */
int xvasprintf(char **strp, const char *fmt, va_list ap) QC_PRINTF(2, 0);
int xasprintf(char **strp, const char *fmt, ...) QC_PRINTF(2, 3);

#ifdef __cplusplus
}
#endif

#endif
