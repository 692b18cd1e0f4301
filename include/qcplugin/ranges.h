/* Ranges of both generations and threshold pairs: parsing range texts (also
 * strictly, refusing what is no range), judging values against them,
 * printing them, and releasing what the older parsers make (range_free and
 * thresholds_free, so no caller frees a range's text and the range by hand).
 *
 * Messages handed to die by these operations are first looked up in the
 * message catalogue (dcgettext, default text domain, LC_MESSAGES).
 *
 * Range texts: an optional "@" (alert inside instead of outside), then an
 * optional lower bound ending in ":" ("~" for none), then an optional upper
 * bound (empty for none). Without a colon the text is the upper bound and the
 * lower bound is 0. Numbers read as strtod reads them in the C locale ("."
 * whatever LC_NUMERIC is); a text without one reads as 0. "10" is 0 to 10, "10:" 10 and up, "~:10" up to 10, "@10:20"
 * alerts from 10 to 20. */
#ifndef QCPLUGIN_RANGES_H
#define QCPLUGIN_RANGES_H

#include <stdbool.h>
#include <stddef.h>

#include <qcplugin/compiler.h>
#include <qcplugin/perfdata.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Parses a range text into a new older range (with a copy of the text), or
 * NULL when its upper bound lies below its finite lower bound or either is
 * NaN. The caller frees the range and its text. Ends the process with
 * "Cannot allocate memory: %s" when memory is exhausted. */
QC_API QC_MUST_USE range *parse_range_string(const char *str);

/* Releases an older range and its text, as parse_range_string makes them.
 * NULL does nothing. */
QC_API void range_free(range *r);

/* Parses a range text into a newer range. Never fails. A bound whose text
 * is_integer accepts becomes PD_TYPE_INT (read by strtoll with base 0, so
 * "010" is 8, but in decimal when octal cannot hold its digits: "08" is 8),
 * any other PD_TYPE_DOUBLE. Without a colon the zero lower bound
 * takes the type of the upper bound, PD_TYPE_INT when there is none. */
QC_API QC_USE_RESULT qc_range parse_qc_range_string(const char *str);

/* Set one bound of an older range and make it finite. */
QC_API void set_range_start(range *this_range, double value);
QC_API void set_range_end(range *this_range, double value);

/* As _set_thresholds (below), but an invalid range text ends the process with
 * "Range format incorrect" and status 3. */
QC_API void set_thresholds(thresholds **my_thresholds, const char *warn_string, const char *critical_string);

/* Releases a pair of older ranges with both its ranges, as set_thresholds
 * and _set_thresholds make them. NULL does nothing. */
QC_API void thresholds_free(thresholds *pair);

/* Whether the value alerts against the range: lies outside it, or inside it
 * when alert_on is set. Bounds belong to the range; a NaN value lies inside
 * no range with a finite bound. A NULL range ends the process. */
QC_API bool check_range(double value, const range *my_range);

/* As check_range, for tagged values. An integer and a double compare by
 * their numeric values (a reading of 9.5 against "-w 10"). A bound or value
 * without type, or a NULL range, ends the process. */
QC_API bool qc_check_range(qc_perfdata_value value, const qc_range *my_range);

/* STATE_CRITICAL when the value alerts against the critical range, else
 * STATE_WARNING when it alerts against the warning range, else STATE_OK.
 * A side that is not set never alerts. A NULL pair ends the process. */
QC_API int get_status(double value, const thresholds *my_thresholds);
QC_API int get_status2(qc_perfdata_value value, const qc_thresholds *my_thresholds);

/* Writes "name - ", then "Warning: start=%g end=%g; " or "Warning not set; ",
 * then "Critical: start=%g end=%g" or "Critical not set", and a newline to
 * standard output; "name - Threshold not set" and a newline for NULL. */
QC_API void print_thresholds(const char *threshold_name, const thresholds *my_threshold);

/* As print_thresholds for newer ranges, with the bounds' value texts, an
 * infinite lower bound as "-inf" and an infinite upper one as "inf", and
 * "; " after the critical part too. A finite bound without type ends the
 * process. */
QC_API void qc_print_thresholds(const char *threshold_name, const qc_thresholds *my_threshold);

/* Strict reading of range texts: the syntax of parse_qc_range_string, but a
 * text that is not a range is refused, with the reason, instead of read as
 * whatever number its start holds. */

/* Why a text is not a range; QC_RANGE_OK when it is one. Each entry is
 * X(enumerator, value, text), the text being qc_range_fault_text's. */
/* clang-format off */
#define QC_RANGE_FAULTS(X) \
	X(QC_RANGE_OK,              0, "not a fault") \
	/* no text, or "@" alone */ \
	X(QC_RANGE_EMPTY,           1, "the range is empty") \
	/* a bound is missing or does not start with a number */ \
	X(QC_RANGE_NOT_A_NUMBER,    2, "a bound is not a number") \
	/* a bound has text after its number ("10,20", "5%") */ \
	X(QC_RANGE_TRAILING_TEXT,   3, "a bound has text after its number") \
	/* a bound is "inf", "nan" or too large for a double */ \
	X(QC_RANGE_NOT_FINITE,      4, "a bound is not a finite number") \
	/* both bounds finite, the upper below the lower */ \
	X(QC_RANGE_END_BELOW_START, 5, "the end is below the start")
/* clang-format on */

typedef enum qc_range_fault QC_ENUM_U32 { QC_RANGE_FAULTS(QC_ENUMERATOR) } qc_range_fault;

/* Reads `text` as a range: an optional "@" (alert inside), an optional lower
 * bound ending in ":" ("~" alone for none), then an optional upper bound
 * (empty for none; without a colon the text is the upper bound and the lower
 * one is 0). A bound is a decimal number: an optional sign, digits with an
 * optional fraction and exponent, no white space, no octal or hexadecimal
 * ("010" is ten), read the same in every locale. A bound that is an integer
 * within 32 bits becomes PD_TYPE_INT, any other PD_TYPE_DOUBLE; the implied
 * zero takes the type of the upper bound. On QC_RANGE_OK the range is stored
 * in *range; on a fault *range is left as it was. `text` must not be NULL. */
QC_API QC_MUST_CHECK qc_range_fault qc_parse_range_strict(const char *text, qc_range *range);

/* As qc_parse_range_strict, for the `length` bytes at `text`, which need no
 * terminating NUL (a part of "1,2,3"). A NUL byte among them is a character
 * like any other that no range holds. */
QC_API QC_MUST_CHECK qc_range_fault qc_parse_range_strict_n(const char *text, size_t length, qc_range *range);

/* A constant text for the fault, for messages: "the end is below the start"
 * and the like; "not a fault" for QC_RANGE_OK, "unknown fault" for values
 * outside the enumeration. Not to be released. */
QC_API const char *qc_range_fault_text(qc_range_fault fault);

/* Steps of the operations above that a plugin may call too; the leading
 * underscore marks them as steps. */

/* Parses the two range texts (each may be NULL for no range) into a new pair
 * stored in *my_thresholds; returns 0. Returns 1, leaving *my_thresholds as
 * it was, when a text is not a valid range. Ends the process with "Cannot
 * allocate memory: %s" when memory is exhausted. */
QC_API int _set_thresholds(thresholds **my_thresholds, const char *warn_string, const char *critical_string);

#ifdef __cplusplus
}
#endif

#endif
