/* The result tree of a check and its rendering as plugin output.
 *
 * A check holds subchecks; each subcheck holds a state, a default state, an
 * output text, performance data and further subchecks. Records are passed by
 * value: setters return a changed copy, and adding a subcheck stores a shallow
 * copy, so a tree is built from the bottom up. Texts handed in (`output`,
 * `summary`) are borrowed and must outlive the check. Tree nodes are never
 * released; they live, reachable, until the process ends.
 *
 * Lists of subchecks are made by the add operations only; a node made by hand
 * cannot start a list. Evaluation and rendering never change the tree and use
 * no recursion, so a tree of any depth is safe. Texts returned belong to the
 * caller (free). Failures end the process with STATE_UNKNOWN and a message of
 * the form "%s - %s #%d: %s" (file, operation, line, text), or the message
 * given for the operation. */
#ifndef QCPLUGIN_OUTPUT_H
#define QCPLUGIN_OUTPUT_H

#include <stdbool.h>
#include <stddef.h>

#include <qcplugin/compiler.h>
#include <qcplugin/perfdata.h>
#include <qcplugin/states.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Layout of the rendered text. Values outside the three end rendering with
 * "Invalid format". */
typedef enum output_format QC_ENUM_U32 {
	CLASSIC_FORMAT = 0,
	ICINGA2_FORMAT = 1,
	SUMMARY_ONLY = 2
} qc_output_format;

struct subcheck_list;

/* One subcheck. `output` is the caller's to set (borrowed, required before
 * the subcheck is added); the rest through the operations below. What the
 * subcheck shows and counts as is its computed state: `state` once set
 * explicitly, else `default_state` combined with its children's states. */
typedef struct {
	qc_state_enum state;
	qc_state_enum default_state;
	bool state_set_explicitly;
	const char *output;
	pd_list *perfdata;
	struct subcheck_list *subchecks;
} qc_subcheck;

/* A node of a list of subchecks, holding a copy of the subcheck as added. */
typedef struct subcheck_list {
	qc_subcheck subcheck;
	struct subcheck_list *next;
} qc_subcheck_list;

/* The top of a result tree. `format` and `summary` are the caller's to set
 * (summary borrowed; NULL makes one from the counts of the subchecks). */
typedef struct {
	qc_output_format format;
	const char *summary;
	qc_subcheck_list *subchecks;
} qc_check;

/* A new check: ICINGA2_FORMAT, no summary, no subchecks. */
QC_API QC_USE_RESULT qc_check qc_check_init(void);

/* A new subcheck: state OK, default state UNKNOWN, not set explicitly, no
 * output, no performance data, no children. */
QC_API QC_USE_RESULT qc_subcheck qc_subcheck_init(void);

/* Stores a copy of `sc` at the end of the check's subchecks in constant time;
 * returns 0. A subcheck without output ends the process ("Sub check output is
 * NULL"), as does exhausted memory ("malloc failed"). */
QC_API int qc_add_subcheck_to_check(qc_check *check, qc_subcheck sc);

/* As qc_add_subcheck_to_check, for the children of `check`. */
QC_API int qc_add_subcheck_to_subcheck(qc_subcheck *check, qc_subcheck sc);

/* Makes `summary` (borrowed) the check's first-line text. */
QC_API void qc_add_summary(qc_check *check, const char *summary);

/* A copy of `check` with `state` set and marked as set explicitly. */
QC_API QC_USE_RESULT qc_subcheck qc_set_subcheck_state(qc_subcheck check, qc_state_enum state);

/* A copy of `check` with `default_state` set; an explicit state still wins. */
QC_API QC_USE_RESULT qc_subcheck qc_set_subcheck_default_state(qc_subcheck check, qc_state_enum state);

/* The state of a subcheck: its explicit state if set, else its default state
 * combined by max_state_alt with the computed states of its children. */
QC_API qc_state_enum qc_compute_subcheck_state(qc_subcheck check);

/* The state of a check: STATE_OK combined with the computed state of each
 * top-level subcheck, always one of the five states. A check without
 * subchecks gives STATE_UNKNOWN: nothing was checked. */
QC_API qc_state_enum qc_compute_check_state(qc_check check);

/* Attaches a copy of `pd` to the subcheck's performance data, creating the
 * list at the first record. Ends the process on exhausted memory. */
QC_API void qc_add_perfdata_to_subcheck(qc_subcheck *check, qc_perfdata pd);

/* "ok=%d, warning=%d, critical=%d, unknown=%d", counting the computed states
 * of the top-level subchecks. Any other computed state, DEPENDENT included,
 * ends the process with "Unknown state in get_subcheck_summary". */
QC_API QC_MUST_USE char *get_subcheck_summary(qc_check check);

/* The check rendered in its format:
 * - SUMMARY_ONLY: "STATE: summary", one line without newline;
 * - ICINGA2_FORMAT: "[STATE] - summary", then one tab-indented line per
 *   subcheck with its computed state, depth first, an empty line between
 *   top-level blocks, and "|perfdata\n" when the tree holds performance data;
 * - CLASSIC_FORMAT: "STATE: summary", then " - " and the output text of each
 *   top-level subcheck, then "|perfdata\n" when the tree holds performance
 *   data (otherwise no newline).
 * The performance data joins the texts of the top-level subchecks with one
 * blank each, and below a subcheck with records its children's texts with one
 * blank each, also when a side is empty ("|foo=23s;;; \n"). A tree without
 * any record writes no "|" part at all. In the summary and the outputs each
 * "|" and each control byte (below 0x20, DEL) is written as a blank, so the
 * first line and every subcheck line stay one line; records are written as
 * pd_to_string writes them. The tree's texts are not changed. Each state is
 * computed once per rendering. A check without subchecks renders as
 * UNKNOWN with all counts 0. A format outside the three ends the process with
 * "Invalid format". */
QC_API QC_MUST_USE char *qc_fmt_output(qc_check check);

/* The check rendered as qc_fmt_output renders it, in at most `limit` bytes
 * (the terminating NUL not counted); the same text when that fits. Else the
 * first line and the performance data are kept and subcheck lines are left
 * out, OK ones first and among those the deepest first, later lines before
 * earlier ones of the same depth; a line stays while any line below it stays.
 * Their place takes one note, "(N subchecks left out)": in ICINGA2_FORMAT a
 * line of its own after the lines kept, before the "|" line; in
 * CLASSIC_FORMAT a piece " - (N subchecks left out)" after the pieces kept,
 * before the "|". Only when the first line, the note and the performance
 * data do not fit even without subcheck lines are records left out from the
 * end, and the note reads "(N subchecks and M perfdata records left out)";
 * with all records left out there is no "|" part. When even the first line
 * and the note alone do not fit, the first line is all there is, cut after
 * at most `limit` bytes, before a UTF-8 sequence that would be split (so a
 * limit of 0 gives the empty text; SUMMARY_ONLY, which has only that line,
 * is cut the same way). Costs one rendering and linear passes over its
 * lines and records. Ends the process as qc_fmt_output does. */
QC_API QC_MUST_USE char *qc_fmt_output_limited(qc_check check, size_t limit);

/* The check as one JSON document on one line, without newline, for scripts:
 * {"state", "exit_status", "summary", "subchecks", "invalid_utf8"}, each
 * subcheck {"state", "output", "perfdata", "subchecks"} with its computed
 * state's name, each record {"label", "value", "uom", "warning",
 * "critical", "min", "max"}, a range {"text", "start", "start_infinite",
 * "end", "end_infinite", "alert_inside"}; absent parts are null. The schema
 * is schemas/qcplugin-result.schema.json. Texts are written as they are,
 * escaped: each byte sequence that is no UTF-8 becomes U+FFFD, and then
 * "invalid_utf8" is true. Integers are exact; doubles read back exactly,
 * NaN and the infinities as the strings "NaN", "Infinity", "-Infinity".
 * The summary is the first line's text, made from the counts when not set.
 * The caller frees the text. Ends the process as qc_fmt_output does for the
 * same tree (a format outside the three, a record without label or value). */
QC_API QC_MUST_USE char *qc_output_json(qc_check check);

/* The check as metrics in the Prometheus text exposition format (OpenMetrics
 * compatible, ending "# EOF" without newline), as the node exporter's
 * textfile collector reads them: qcplugin_check_state, qcplugin_subcheck_state
 * per subcheck, and one sample per record in qcplugin_perfdata_bytes (unit
 * B), _seconds (s), _percent (%) or qcplugin_perfdata (any other unit, kept
 * as the label "uom"). Labels: "plugin" (the context's plugin name, else
 * the program's), "subcheck" (the path of positions from 1, "1.2"), "label"
 * and, for the second record of a subcheck with the same label and unit,
 * "record" (its position), so that no series repeats. Label values are
 * escaped, each byte sequence that is no UTF-8 written as U+FFFD. States are
 * numbers, one outside the five as 3. The caller frees the text. Ends the
 * process as qc_output_json does. */
QC_API QC_MUST_USE char *qc_output_openmetrics(qc_check check);

/* Writes qc_fmt_output(check) and a newline to standard output. */
QC_API void qc_print_output(qc_check check);

/* Prints the check as qc_print_output does and ends the process with its
 * computed state as exit status; with STATE_UNKNOWN and a line on standard
 * error when standard output cannot be written. When the environment
 * variable QC_OUTPUT_LIMIT holds a size of 1 byte to 1 GiB as qc_parse_size
 * reads it ("8192", "8K", "64KiB"), the text is made by
 * qc_fmt_output_limited so that it and its newline take at most that many
 * bytes; any other value (empty, 0, "-1", "8 K", larger) is ignored. When
 * QC_OUTPUT_FORMAT is "json" or "openmetrics", the text is instead that of
 * qc_output_json or qc_output_openmetrics, whole (a limit would cut it into
 * a text no reader takes); unset, "text" or any other value keeps the
 * check's layout. The exit status is the check's state in every form. A
 * reader of standard output that has gone ends the process in the same way
 * (SIGPIPE is ignored while the result is written). A timer that fires
 * while the result is written ends the process with STATE_UNKNOWN and
 * writes nothing into it; one that fires after it ends the process with
 * the check's state. */
QC_API QC_NORETURN void qc_exit(qc_check check);

/* Writes the check as qc_exit does, without ending the process, and gives
 * its computed state, the status to exit with: for a plugin that stores
 * what it handled only once the result is out (qc_log_tail_commit), so that
 * a run whose result was lost hands the same data over again. From then on
 * the timer writes no line: when it fires, the process ends at once with
 * that status. A fatal failure after it (die) writes its message to
 * standard error and ends with STATE_UNKNOWN, so nothing is added to the
 * result. Ends as qc_exit does when standard output cannot be written. */
QC_API QC_MUST_USE int qc_output_write(qc_check check);

/* Prints "UNKNOWN - MESSAGE" and a line feed, MESSAGE made from the
 * printf-style format, and ends the process with STATE_UNKNOWN through die:
 * the end of a plugin that cannot judge what it checks. The message may
 * quote outside text (a file name, a value read): each "|" and control byte
 * in it is printed as a blank, as in a subcheck's output, so it stays one
 * line without performance data. Ends the process with "failed malloc in
 * xvasprintf\n" when memory is exhausted. */
QC_API QC_NORETURN void qc_exit_unknown(const char *format, ...) QC_PRINTF(1, 2);

#ifdef __cplusplus
}
#endif

#endif
