/* The lines a log gained since the previous run, kept on state retention.
 *
 * The state line of the enabled key holds where the last run stopped: the
 * identity (device and inode) of the file it read and the offset reached, as
 * "DEVICE INODE OFFSET INSIDE" in decimal (INSIDE is 1 when the offset stands
 * inside a line that was already handed over cut, else 0). A state line of
 * another form reads as no state. The next run goes on from there:
 * - no state (the first run): from the end of the last complete line, or
 *   from the beginning with QC_LOG_TAIL_WHOLE_FIRST;
 * - the same file, not shorter than the offset: from the offset;
 * - the same file, shorter than the offset (truncated): from its beginning;
 * - another file (rotated): first the rest of the rotated file from the
 *   offset, when the plugin names it and it is the file stored, then the
 *   log from its beginning.
 * A last line of the log without a line feed is left for the next run; the
 * last line of a rotated file is handed over all the same, since nothing
 * will be added to it. A line is handed over without its line feed; one
 * longer than QC_LOG_TAIL_MAX_LINE bytes is handed over cut to that length,
 * once, and its rest skipped. The log is read in chunks up to the size it
 * had when it was opened, so a run costs time in proportion to what the log
 * gained and memory of one chunk.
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
	QC_LOG_TAIL_WHOLE_FIRST = 1u << 0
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

/* Takes the key's lock, reads the stored offset and opens the log `path`
 * and, where the stored state asks for it, the rotated file `rotated_path`
 * (NULL when there is none). Both are opened as the paths say (symbolic
 * links followed: the paths are the administrator's), non-blocking and
 * close-on-exec, and only regular files are read. When the log cannot be opened or is not a regular file,
 * gives NULL and sets *failure (when not NULL) to a text that says why
 * ("No such file or directory", "not a regular file"), which is the
 * library's and stays valid until the next call; the lock is released then.
 * A rotated file that is missing, of another identity or no regular file is
 * passed over. Needs vx_enable_state; ends the process on the state
 * directory's faults as vx_state_read and vx_state_write_string do, when a
 * state file is there but cannot be read (a disk's EIO, EACCES), naming it,
 * rather than start afresh past lines never handed over, and when the lock
 * file cannot be opened or locked or is not the effective user's own
 * regular file. Release the result with qc_log_tail_close before
 * opening another tail with the same key: a second lock in the same process
 * would wait for ever. */
QC_API QC_MUST_USE qc_log_tail *qc_log_tail_open(const char *path, const char *rotated_path, unsigned int flags,
						 const char **failure);

/* Hands over the next line in *line and gives true, or gives false when
 * there is none left. A read error of the log ends the process. */
QC_API bool qc_log_tail_next(qc_log_tail *tail, qc_log_line *line);

/* Stores the place after the last line handed over (or where reading began,
 * when none was), so that the next run goes on from there; the plugin calls
 * it once it has handled the lines. Without it the state stays as it was
 * and the next run reads the same lines again. Writes the state as
 * vx_state_write_string does, ending the process as it does. */
QC_API void qc_log_tail_commit(qc_log_tail *tail);

/* Closes the files, releases the lock and the tail. NULL does nothing. */
QC_API void qc_log_tail_close(qc_log_tail *tail);

#ifdef __cplusplus
}
#endif

#endif
