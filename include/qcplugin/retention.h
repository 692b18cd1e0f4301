/* State retention: one line of data and a time kept between runs in the file
 * PREFIX/EUID/PLUGIN/KEY, five lines: "# VX State file", the format version
 * 1, the data version, the time and the data. PREFIX is QC_STATE_PATH, else
 * VELDAR_PLUGIN_STATE_DIRECTORY, else "/usr/local/var"; the environment is
 * ignored when the real and effective user or group differ and in a program
 * that secure_getenv deems privileged (file capabilities). A PREFIX that
 * group or others may write to must be sticky (as /tmp); the levels below it
 * must be directories of the effective user that neither group nor others
 * may write to; symbolic links there are not followed. Every failure, such a
 * prefix or level included, ends the process with status 3 and a message,
 * first looked up in the message catalogue (dcgettext, default text domain,
 * LC_MESSAGES); a missing, rejected or unreadable state file is no failure
 * of vx_state_read. */
#ifndef QCPLUGIN_RETENTION_H
#define QCPLUGIN_RETENTION_H

#include <stdbool.h>
#include <stdio.h>
#include <time.h>

#include <qcplugin/compiler.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Data kept between runs: the stored time, the line (NUL-terminated) and
 * its length in bytes without the NUL. Owned by its key. */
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

/* Enables state retention with the key `keyname` (copied; letters, digits
 * and "_" only) or, when NULL, the key _vx_state_generate_key derives from
 * the command line, for data of version `expected_data_version`. Replaces
 * and releases an earlier key. Needs vx_init. */
QC_API void vx_enable_state(const char *keyname, int expected_data_version);

/* Reads the state file: the stored data, whole, and time when the file has
 * format version 1, the expected data version and a time not in the future,
 * else NULL. Only a regular file of the effective user is read; anything
 * else in its place, and a file that cannot be read, reads as NULL. A
 * derived key whose file is missing reads the file that the same command
 * line had when the key joined the entries without their boundaries, once:
 * that file is linked under the key's name (where links work) and left as
 * it is, for other command lines that shared it. The record belongs to the
 * key and stays valid until the next read, _cleanup_state_data or
 * vx_cleanup. Needs vx_enable_state. */
QC_API state_data *vx_state_read(void);

/* Replaces the state file with `data_string` (not NULL, one line of any
 * length: a line feed in it ends the process and nothing is written) and
 * `data_time`, or the current time for 0: through a temporary file that is
 * synced and renamed into place, then the directory is synced, so a reader
 * sees the old or the new complete file and a write that returned survives
 * a crash. Whatever stands in the file's place is replaced, a symbolic link
 * included (never its target). Creates a missing prefix with its parents
 * (mode 0755) and the levels below it (0700); the file gets mode 0640.
 * Removes temporary files of the key that are older than an hour, looking
 * in the key's first write of each clock hour. Needs vx_enable_state. */
QC_API void vx_state_write_string(time_t data_time, const char *data_string);

/* Steps of the operations above that a plugin may call too; the leading
 * underscore marks them as steps. */

/* The default key: the first 20 bytes of SHA-256 over the context's argv
 * entries, each followed by its NUL, as 40 lower-case hex digits, so that
 * command lines whose entries join to the same bytes ("a b" and "ab") get
 * keys of their own. A new string for the caller. Needs vx_init. */
QC_API QC_MUST_USE char *_vx_state_generate_key(void);

/* The directory prefix of state files; not the caller's to release. */
QC_API const char *_vx_state_calculate_location_prefix(void);

/* Reads the open state file `f` into the key's state data record, up to the
 * data line, as vx_state_read does; true when a data line was taken. The
 * record must be attached first (vx_state_read does that): without one, or
 * without a key, the process ends. The file stays open, the caller's. */
QC_API bool _vx_state_read_file(FILE *f);

/* Releases the key's state data; no effect when there is none. */
QC_API void _cleanup_state_data(void);

#ifdef __cplusplus
}
#endif

#endif
