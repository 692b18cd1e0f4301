/* Performance data: tagged numeric values, ranges and their threshold pairs,
 * labelled records and the lists of records that a subcheck carries, with
 * their text forms; constructors that make a value or a record in one
 * expression, and thresholds put into a record and judged in one call.
 *
 * Texts returned here are newly allocated and belong to the caller (free).
 * A broken precondition (a value without type written as text, a NULL list,
 * a record without label) ends the process with STATE_UNKNOWN and a message
 * naming the operation; so does exhausted memory. */
#ifndef QCPLUGIN_PERFDATA_H
#define QCPLUGIN_PERFDATA_H

#include <stdbool.h>

#include <qcplugin/compiler.h>
#include <qcplugin/states.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Which member of a qc_perfdata_value holds the value. */
typedef enum pd_value_type QC_ENUM_U32 {
	PD_TYPE_NONE = 0,
	PD_TYPE_INT = 1,
	PD_TYPE_DOUBLE = 2
} pd_value_type;

/* A signed 64-bit integer or a double, tagged by `type`. Zero-filled it has
 * no value (PD_TYPE_NONE). A plain value: it owns nothing. */
typedef struct {
	pd_value_type type;
	union {
		long long pd_int;
		double pd_double;
	};
} qc_perfdata_value;

/* A range of values. An infinite bound is not consulted. With `alert_on`
 * false a value alerts outside the range, with it true inside. Every finite
 * bound must carry PD_TYPE_INT or PD_TYPE_DOUBLE. */
typedef struct qc_range_struct {
	qc_perfdata_value start;
	bool start_infinity;
	qc_perfdata_value end;
	bool end_infinity;
	bool alert_on;
} qc_range;

/* The older range of doubles, made on the heap by parse_range_string and
 * owned by the caller (with `text`, the copy of the parsed range text). */
typedef struct range_struct {
	double start;
	bool start_infinity;
	double end;
	int end_infinity; /* 1: no upper bound */
	int alert_on;     /* 1: alert inside the range, 0: outside */
	char *text;
} range;

/* Threshold pairs: a warning and a critical range, in the older form (heap
 * ranges of doubles) and the newer one (tagged ranges). */

/* A pair of older ranges; NULL for a side that is not set. Made by
 * _set_thresholds and owned by the caller with its ranges. */
typedef struct thresholds_struct {
	range *warning;
	range *critical;
} thresholds;

/* A pair of newer ranges; NULL for a side that is not set. Made and owned by
 * the caller, with the ranges it points to. */
typedef struct qc_thresholds_struct {
	qc_range *warning;
	qc_range *critical;
} qc_thresholds;

/* One labelled measurement. `label` and `uom` (caller's to set, NULL for no
 * unit) are borrowed: they must outlive the record and every list holding it.
 * The value is set with the qc_set_pd_value_ setters; the ranges, minimum and
 * maximum directly, each with its presence flag. */
typedef struct perfdata_struct {
	const char *label;
	const char *uom;
	qc_perfdata_value value;
	bool warn_present;
	qc_range warn;
	bool crit_present;
	qc_range crit;
	bool min_present;
	qc_perfdata_value min;
	bool max_present;
	qc_perfdata_value max;
} qc_perfdata;

/* One node of a list of records, known by its first node. A node whose value
 * has PD_TYPE_NONE is an empty slot that the next append fills. Nodes come
 * from pd_list_init and pd_list_append only, and pd_list_free releases them. */
typedef struct pd_list_struct {
	qc_perfdata data;
	struct pd_list_struct *next;
} pd_list;

/* The value's text: "%lli" for an integer, "%f" for a double. A value without
 * type, or with a tag outside the enumeration ("Invalid qc_perfdata mode\n"),
 * ends the process. */
QC_API QC_MUST_USE char *pd_value_to_string(qc_perfdata_value pd);

/* -1, 0 or 1 as `a` is smaller than, equal to or greater than `b`. An integer
 * and a double compare by their exact numeric values; NaN orders above every
 * number and equal to another NaN. Two values without type end the process
 * with "Error in %s line: %d!"; one value without type ends it too. */
QC_API int cmp_perfdata_value(qc_perfdata_value a, qc_perfdata_value b);

/* The range in the syntax that range texts are read in: "@" when alerting
 * inside, "~:" for no lower bound, "start:" for a non-zero lower bound or any
 * lower bound without an upper one, then the upper bound unless it is infinite
 * ("10", "10:", "~:10", "@10:20", "0:", "@0:"). */
QC_API QC_MUST_USE char *qc_range_to_string(qc_range input);

/* Copies of `r` with one bound set to `value`, given its type and made finite.
 * `r` itself is not changed. */
QC_API QC_USE_RESULT qc_range set_range_start_int(qc_range r, long long value);
QC_API QC_USE_RESULT qc_range set_range_start_double(qc_range r, double value);
QC_API QC_USE_RESULT qc_range set_range_end_int(qc_range r, long long value);
QC_API QC_USE_RESULT qc_range set_range_end_double(qc_range r, double value);

/* A record with every field zero: no label, no unit, no value, nothing present. */
QC_API QC_USE_RESULT qc_perfdata perfdata_init(void);

/* Constructors of values and records, so a record is made in one
 * expression: qc_pd_record("load1", qc_pd_double(0.42), NULL). */

/* A value of type PD_TYPE_INT holding `value`. */
QC_API QC_USE_RESULT qc_perfdata_value qc_pd_int(long long value);

/* A value of type PD_TYPE_DOUBLE holding `value` (NaN and infinities too). */
QC_API QC_USE_RESULT qc_perfdata_value qc_pd_double(double value);

/* A record with `label`, `value` and `uom` (NULL for no unit) and nothing
 * else present. The label and unit are borrowed, as in every record: take
 * them from qc_tree_text when they are composed at run time. */
QC_API QC_USE_RESULT qc_perfdata qc_pd_record(const char *label, qc_perfdata_value value, const char *uom);

/* Copies of `pd` with the value replaced; every other field stays. */
QC_API QC_USE_RESULT qc_perfdata qc_set_pd_value_double(qc_perfdata pd, double value);
QC_API QC_USE_RESULT qc_perfdata qc_set_pd_value_int(qc_perfdata pd, int value);
QC_API QC_USE_RESULT qc_perfdata qc_set_pd_value_long(qc_perfdata pd, long value);
QC_API QC_USE_RESULT qc_perfdata qc_set_pd_value_long_long(qc_perfdata pd, long long value);

/* A copy of `pd` with both bounds present, `min` and `max`, so a record with
 * a minimum and a maximum is made in one expression:
 *   qc_perfdata_bound(qc_pd_record("used", qc_pd_double(81.5), "%"), qc_pd_int(0), qc_pd_int(100))
 * Every other field stays; `pd` itself is not changed. */
QC_API QC_USE_RESULT qc_perfdata qc_perfdata_bound(qc_perfdata pd, qc_perfdata_value min, qc_perfdata_value max);

/* Thresholds put into a record and judged in one call, so the same pair is
 * not written once for the performance data and once for the state. */

/* Copies the pair's ranges into the record's warning and critical ranges
 * (a NULL side makes that range not present) and gives the state of the
 * record's value against the pair, as get_status2 does. The pair stays the
 * caller's. A NULL record or pair ends the process, and so does a record
 * value without type when a side is set. */
QC_API qc_state_enum qc_pd_apply_thresholds(qc_perfdata *record, const qc_thresholds *pair);

/* As qc_pd_apply_thresholds, for an older pair such as set_thresholds makes.
 * Each finite bound becomes PD_TYPE_INT when it is a whole number within the
 * range of long long (so the range "10" is written "10", not "10.000000"),
 * PD_TYPE_DOUBLE otherwise; the state is that of the record's value against
 * the ranges so converted, which is get_status's for every value a double
 * holds exactly. */
QC_API qc_state_enum qc_pd_apply_older_thresholds(qc_perfdata *record, const thresholds *pair);

/* The record's text: label=value[unit];[warn];[crit];[min][;max]. A label
 * holding a blank, "=" or a single quote is written in single quotes with
 * inner quotes doubled ('my disk'=5;;;). In the label "|" and control bytes
 * (below 0x20, DEL) are written as "_"; in the unit so are blanks, "|", ";",
 * "=", quotes and control bytes, and a first byte that would read as part of
 * the number (digit, ".", "+", "-"). The record's texts are not changed. A
 * NULL label, or a value, present minimum or present maximum without type,
 * ends the process. */
QC_API QC_MUST_USE char *pd_to_string(qc_perfdata pd);

/* A new list holding one empty slot; release it with pd_list_free. Ends the
 * process with "calloc failed\n" when memory is exhausted. */
QC_API QC_MUST_USE pd_list *pd_list_init(void);

/* Copies `pd` into the list: into an empty first or last node, else into a
 * new node at the end. Constant time per append. A NULL list ends the process;
 * so does exhausted memory ("calloc failed\n"). */
QC_API void pd_list_append(pd_list *pdl, qc_perfdata pd);

/* Releases `pdl` and every node after it; labels and units stay the caller's.
 * NULL does nothing. */
QC_API void pd_list_free(pd_list *pdl);

/* The texts of the records from `pd` (a list's first node, passed by value)
 * to the end of the list, separated by one blank. An empty first slot, or a
 * record that pd_to_string refuses, ends the process. */
QC_API QC_MUST_USE char *pd_list_to_string(pd_list pd);

#ifdef __cplusplus
}
#endif

#endif
