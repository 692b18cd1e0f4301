/* Strict reading of range texts: the syntax of parse_qc_range_string, but a
 * text that is not a range is refused, with the reason, instead of read as
 * whatever number its start holds. */
#ifndef QCPLUGIN_STRICT_RANGE_H
#define QCPLUGIN_STRICT_RANGE_H

#include <stddef.h>

#include <qcplugin/compiler.h>
#include <qcplugin/perfdata.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Why a text is not a range; QC_RANGE_OK when it is one. */
typedef enum qc_range_fault QC_ENUM_U32 {
	QC_RANGE_OK = 0,
	QC_RANGE_EMPTY = 1,           /* no text, or "@" alone */
	QC_RANGE_NOT_A_NUMBER = 2,    /* a bound is missing or does not start with a number */
	QC_RANGE_TRAILING_TEXT = 3,   /* a bound has text after its number ("10,20", "5%") */
	QC_RANGE_NOT_FINITE = 4,      /* a bound is "inf", "nan" or too large for a double */
	QC_RANGE_END_BELOW_START = 5  /* both bounds finite, the upper below the lower */
} qc_range_fault;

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

#ifdef __cplusplus
}
#endif

#endif
