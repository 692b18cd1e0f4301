/* The lines a log gained since the previous run, kept on state retention.
 *
 * The state line of the enabled key holds where the last run stopped, in
 * decimal numbers separated by blanks:
 *   "DEVICE INODE OFFSET INSIDE OWNER PRINT"
 * the identity of the log it read, the offset reached, INSIDE (1 when the
 * offset stands inside a line that was already handed over cut, else 0),
 * the log's owner (user id) and PRINT, a fingerprint of the (up to) 4096
 * bytes before the offset (the first 8 bytes of their SHA-256, read as a
 * big-endian number). While the rotated file is read too, its place follows
 * in the same form without the owner: " DEVICE INODE OFFSET INSIDE PRINT".
 * A line of the first form, "DEVICE INODE OFFSET INSIDE", is read with
 * neither owner nor fingerprint, as earlier versions wrote it; a state line
 * of any other form reads as no state. A file holds a stored place when it
 * is not shorter than the offset and its bytes before the offset have the
 * stored fingerprint, whatever its device and inode (a filesystem mounted
 * anew under another device number changes nothing); at offset 0, and for
 * a line of the first form, when it has the stored identity instead.
 * The next run goes on from there:
 * - no state (the first run): from the end of the last complete line, or
 *   from the beginning with QC_LOG_TAIL_WHOLE_FIRST;
 * - the log holds the stored place: from the offset;
 * - it does not (truncated, replaced, written anew under a reused inode,
 *   rotated): from its beginning, after the rest of the stored log when the
 *   plugin names a rotated file and that holds the stored place;
 * - the rotated file holds the place stored for it: first what it gained
 *   since, so that lines the application writes to it after a rotation,
 *   until it reopens its log, are read; its place is kept as long as it is
 *   found at the rotated path.
 * A log whose owner is another than the stored one is not read (see
 * qc_log_tail_open), unless the rotated file holds the stored place: a
 * rotation may create the new log with another owner.
 * A last line of the log without a line feed is left for the next run; the
 * last line of a rotated file is handed over all the same, and what is added
 * to it later comes as a line of its own. A line is handed over without its
 * line feed; one longer than QC_LOG_TAIL_MAX_LINE bytes is handed over cut
 * to that length, once, and its rest skipped (a hole of a sparse file in it
 * is passed over without reading it). The log is read in chunks up to the
 * size it had when it was opened, so a run costs time in proportion to what
 * the log gained and memory of one chunk.
 *
 * A run reads no further chunk once it has read 256 MiB, or once less than
 * half of the time it had until the plugin's timeout (timeout.h) when the
 * tail was opened is left; it reads one chunk at least. It then ends after
 * the last line handed over: qc_log_tail_backlog says how much is left, and
 * the next run goes on from there.
 *
 * A tail holds an advisory lock (flock) on the file KEY.lock beside the
 * state file from qc_log_tail_open to qc_log_tail_close: a second run with
 * the same key waits there until the first has stored its offset, and then
 * reads on from it, so no line is handed over to two runs. Runs with other
 * keys do not wait for each other. The wait is bounded by the plugin's
 * timeout only (timeout.h). */
#ifndef QCPLUGIN_LOG_TAIL_H
#define QCPLUGIN_LOG_TAIL_H

#include <stdbool.h>
#include <stddef.h>

#include <qcplugin/compiler.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The longest line handed over whole, in bytes without the line feed. */
#define QC_LOG_TAIL_MAX_LINE 65536

/* Flags of qc_log_tail_open. */
enum {
	/* Without stored state, read the log from its beginning. */
	QC_LOG_TAIL_WHOLE_FIRST = 1u << 0,
	/* Refuse a log that is a symbolic link, and pass over a rotated file
	 * that is one (links to directories on the way are still followed). */
	QC_LOG_TAIL_NO_FOLLOW = 1u << 1
};

/* An open tail; made by qc_log_tail_open, released by qc_log_tail_close. */
typedef struct qc_log_tail_struct qc_log_tail;

/* One line, filled by qc_log_tail_next; owned by the tail and valid until
 * its next call. `text` is NUL-terminated after `length` bytes (a NUL inside
 * the line ends it for C string functions: use `length`). `cut` says the
 * line was longer than QC_LOG_TAIL_MAX_LINE. */
typedef struct qc_log_line_struct {
	const char *text;
	size_t length;
	bool cut;
} qc_log_line;

/* Takes the key's lock, reads the stored place and opens the log `path`
 * and, where the stored state asks for it, the rotated file `rotated_path`
 * (NULL when there is none). Both are opened as the paths say (symbolic
 * links followed, the paths being the administrator's, unless flags hold
 * QC_LOG_TAIL_NO_FOLLOW), non-blocking and close-on-exec, and only regular
 * files are read. Gives NULL, with the lock released and the state
 * unchanged, when the log cannot be opened, is no regular file, is a
 * symbolic link refused, or is owned by another user than when the place
 * was stored (the link or file may have been replaced by someone who may
 * change the log's directory, to show what the plugin may read); *failure
 * (when not NULL) then says why ("No such file or directory", "not a
 * regular file", "a symbolic link", "its owner changed from user 1000 to
 * user 0 since the last run"), a text of the library's valid until the next
 * call. A rotated file that is missing, holds no stored place or is no
 * regular file is passed over. Needs vx_enable_state; ends the process on
 * the state directory's faults as vx_state_read and vx_state_write_string
 * do, when a state file is there but cannot be read (a disk's EIO, EACCES),
 * naming it, rather than start afresh past lines never handed over, when
 * the lock file cannot be opened or locked or is not the effective user's
 * own regular file, and when a file's fingerprint cannot be read.
 * Release the result with qc_log_tail_close before opening another tail
 * with the same key: a second lock in the same process would wait for
 * ever. */
QC_API QC_MUST_USE qc_log_tail *qc_log_tail_open(const char *path, const char *rotated_path, unsigned int flags,
						 const char **failure);

/* Hands over the next line in *line and gives true, or gives false when
 * there is none left or the run's budget is spent (qc_log_tail_backlog). A
 * read error of the log ends the process. */
QC_API bool qc_log_tail_next(qc_log_tail *tail, qc_log_line *line);

/* The bytes left unread because qc_log_tail_next stopped at the run's
 * budget, up to the sizes the files had when opened; 0 when it read to the
 * end (a last line that waits for its line feed is no backlog). */
QC_API unsigned long long qc_log_tail_backlog(const qc_log_tail *tail);

/* Stores the place after the last line handed over (or where reading began,
 * when none was), with the log's owner and the fingerprints, so that the
 * next run goes on from there. The plugin calls it once it has handled the
 * lines and written its result in full (qc_output_write): a run that ends
 * before leaves the state as it was, and the next run hands over the same
 * lines again. Writes the state as vx_state_write_string does, ending the
 * process as it does, and ends it when a fingerprint cannot be read. */
QC_API void qc_log_tail_commit(qc_log_tail *tail);

/* Closes the files, releases the lock and the tail. NULL does nothing. */
QC_API void qc_log_tail_close(qc_log_tail *tail);

#ifdef __cplusplus
}
#endif

#endif
