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
#include <stdio.h>
#include <time.h>

#include <qcplugin/compiler.h>
#include <qcplugin/perfdata.h>
#include <qcplugin/states.h>
#include <qcplugin/thresholds.h>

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

/* Creates the context with a copy of `plugin_name` and the borrowed command
 * line, unless one exists (then nothing changes). Ends the process with
 * "Cannot allocate memory: %s" or "Cannot execute strdup: %s" when memory is
 * exhausted, and when `plugin_name` is NULL. */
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

/* Range texts: an optional "@" (alert inside instead of outside), then an
 * optional lower bound ending in ":" ("~" for none), then an optional upper
 * bound (empty for none). Without a colon the text is the upper bound and the
 * lower bound is 0. Numbers read as strtod reads them; a text without one
 * reads as 0. "10" is 0 to 10, "10:" 10 and up, "~:10" up to 10, "@10:20"
 * alerts from 10 to 20. */

/* Parses a range text into a new older range (with a copy of the text), or
 * NULL when its upper bound lies below its finite lower bound or either is
 * NaN. The caller frees the range and its text. Ends the process with
 * "Cannot allocate memory: %s" when memory is exhausted. */
range *parse_range_string(const char *str);

/* Parses a range text into a newer range. Never fails. A bound whose text
 * is_integer accepts becomes PD_TYPE_INT (read by strtoll with base 0, so
 * "010" is 8), any other PD_TYPE_DOUBLE. Without a colon the zero lower bound
 * takes the type of the upper bound, PD_TYPE_INT when there is none. */
qc_range parse_qc_range_string(const char *str);

/* Set one bound of an older range and make it finite. */
void set_range_start(range *this_range, double value);
void set_range_end(range *this_range, double value);

/* Parses the two range texts (each may be NULL for no range) into a new pair
 * stored in *my_thresholds; returns 0. Returns 1, leaving *my_thresholds as
 * it was, when a text is not a valid range. Ends the process with "Cannot
 * allocate memory: %s" when memory is exhausted. */
int _set_thresholds(thresholds **my_thresholds, const char *warn_string, const char *critical_string);

/* As _set_thresholds, but an invalid range text ends the process with
 * "Range format incorrect" and status 3. */
void set_thresholds(thresholds **my_thresholds, const char *warn_string, const char *critical_string);

/* Whether the value alerts against the range: lies outside it, or inside it
 * when alert_on is set. Bounds belong to the range; a NaN value lies inside
 * no range with a finite bound. A NULL range ends the process. */
bool check_range(double value, const range *my_range);

/* As check_range, for tagged values. An integer and a double compare by
 * their numeric values (a reading of 9.5 against "-w 10"). A bound or value
 * without type, or a NULL range, ends the process. */
bool qc_check_range(qc_perfdata_value value, const qc_range *my_range);

/* STATE_CRITICAL when the value alerts against the critical range, else
 * STATE_WARNING when it alerts against the warning range, else STATE_OK.
 * A side that is not set never alerts. A NULL pair ends the process. */
int get_status(double value, const thresholds *my_thresholds);
int get_status2(qc_perfdata_value value, const qc_thresholds *my_thresholds);

/* Writes "name - ", then "Warning: start=%g end=%g; " or "Warning not set; ",
 * then "Critical: start=%g end=%g" or "Critical not set", and a newline to
 * standard output; "name - Threshold not set" and a newline for NULL. */
void print_thresholds(const char *threshold_name, const thresholds *my_threshold);

/* As print_thresholds for newer ranges, with the bounds' value texts, an
 * infinite lower bound as "-inf" and an infinite upper one as "inf", and
 * "; " after the critical part too. A finite bound without type ends the
 * process. */
void qc_print_thresholds(const char *threshold_name, const qc_thresholds *my_threshold);

/* Removes trailing blanks, tabs, line feeds and carriage returns in place. */
void strip(char *buffer);

/* The start of the line after the first run of line breaks in `str`, or NULL
 * when there is none or nothing follows it (also for a NULL `str`). */
char *strnl(char *str);

/* Copies the leading part of `src` that holds no character of `str` into
 * `dest` (NULL or a heap string), growing it when too short; returns the
 * buffer, which may have moved, or NULL (dest untouched) for a NULL `src`.
 * Ends the process with "failed realloc in strpcpy\n" when memory is
 * exhausted. */
char *strpcpy(char *dest, const char *src, const char *str);

/* Appends the leading part of `src` that holds no character of `str` to
 * `dest` (NULL or a heap string); returns the buffer, which may have moved,
 * or `dest` for a NULL `src`. Ends the process with "failed malloc in
 * strscat\n" when memory is exhausted. */
char *strpcat(char *dest, const char *src, const char *str);

/* A new copy of `src`, or NULL for a NULL `src`; `dest` is not used. */
char *strscpy(char *dest, const char *src);

/* A new copy of `string` with the escapes \n, \r, \t and \\ expanded and
 * any other backslash dropped. The caller frees it. */
char *vx_escaped_string(const char *string);

/* The value of the first entry "name=value" with a non-empty value in the
 * `sep`-separated `varlist`, without surrounding white space, as a new
 * string; NULL when there is none. With `sep` NUL the list is one entry. */
char *vx_extract_value(const char *varlist, const char *name, char sep);

/* Whether `number` holds only "-0123456789 " and reads (as strtol does) as
 * a value of a 32-bit int. NULL is no integer. */
bool is_integer(const char *number);

/* 1 when the effective user is root, else 0. */
int vx_check_if_root(void);

/* State retention: one line of data and a time kept between runs in the file
 * PREFIX/EUID/PLUGIN/KEY, five lines: "# VX State file", the format version
 * 1, the data version, the time and the data. PREFIX is QC_STATE_PATH, else
 * VELDAR_PLUGIN_STATE_DIRECTORY, else "/usr/local/var"; the environment is
 * ignored when the real and effective user or group differ. Every failure
 * ends the process with status 3 and a message; a missing or rejected state
 * file is no failure. */

/* Enables state retention with the key `keyname` (copied; letters, digits
 * and "_" only) or, when NULL, a key derived from the command line, for data
 * of version `expected_data_version`. Replaces and releases an earlier key.
 * Needs vx_init. */
void vx_enable_state(const char *keyname, int expected_data_version);

/* Reads the state file: the stored data and time when the file has format
 * version 1, the expected data version and a time not in the future, else
 * NULL. The record belongs to the key and stays valid until the next read,
 * _cleanup_state_data or vx_cleanup. Needs vx_enable_state. */
state_data *vx_state_read(void);

/* Replaces the state file with `data_string` (not NULL) and `data_time`, or
 * the current time for 0: through a temporary file that is synced and
 * renamed into place, then the directory is synced, so a reader sees the old
 * or the new complete file and a write that returned survives a crash.
 * Creates missing directories (mode 0700); the file gets mode 0640. Needs
 * vx_enable_state. */
void vx_state_write_string(time_t data_time, const char *data_string);

/* The default key: the first 20 bytes of SHA-256 over the context's argv
 * entries, joined without separators, as 40 lower-case hex digits. A new
 * string for the caller. Needs vx_init. */
char *_vx_state_generate_key(void);

/* The directory prefix of state files; not the caller's to release. */
const char *_vx_state_calculate_location_prefix(void);

/* Reads an open state file into the key's state data record; true when a
 * data line was taken. */
bool _vx_state_read_file(FILE *f);

/* Releases the key's state data; no effect when there is none. */
void _cleanup_state_data(void);

#ifdef __cplusplus
}
#endif

#endif
