/* Sizes and durations as people write them on a command line ("10G",
 * "512KiB", "90s", "1h30m"), read the same in every locale. */
#ifndef QCPLUGIN_UNIT_PARSING_H
#define QCPLUGIN_UNIT_PARSING_H

#include <qcplugin/compiler.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Why a text is not a size or a duration; QC_UNIT_OK when it is one. */
typedef enum qc_unit_fault QC_ENUM_U32 {
	QC_UNIT_OK = 0,
	QC_UNIT_EMPTY = 1,        /* no text */
	QC_UNIT_NOT_A_NUMBER = 2, /* no number where one belongs ("G", "1.G", "x5") */
	QC_UNIT_NEGATIVE = 3,     /* a minus sign ("-5s") */
	QC_UNIT_UNKNOWN_UNIT = 4, /* a unit not listed below, or a part of a duration without unit */
	QC_UNIT_UNIT_ORDER = 5,   /* a duration repeats a unit or has a larger one after a smaller one */
	QC_UNIT_TOO_LARGE = 6     /* beyond what the result holds */
} qc_unit_fault;

/* Reads a size in bytes: digits with an optional fraction of up to 18
 * digits ("1.5"), then a unit: none or "B" for bytes; K, M, G, T, P or E
 * for powers of 1024 alone or with "iB" ("10G" and "10GiB" are 10 * 2^30),
 * and with "B" for powers of 1000 ("10GB" is 10^10). The prefix letter may
 * be written in either case ("10g", "5kB"); "i" and "B" only as shown, so
 * "Gb", which names bits, is refused. No sign, no white space. A fraction
 * is rounded to the nearest byte. On QC_UNIT_OK the size is stored in
 * *bytes; on a fault *bytes is left as it was. `text` must not be NULL. */
QC_API QC_MUST_CHECK qc_unit_fault qc_parse_size(const char *text, unsigned long long *bytes);

/* Reads a duration in seconds: a bare number is seconds ("90", "2.5");
 * otherwise one or more numbers, each with a unit: "w" (7 days), "d", "h",
 * "m" (minutes), "s" or "ms", lower case, each unit at most once and larger
 * ones first ("1h30m", "1m30s", "250ms", "1.5h"). Numbers are digits with
 * an optional fraction; no sign, no white space. On QC_UNIT_OK the seconds
 * are stored in *seconds; on a fault it is left as it was. `text` must not
 * be NULL. */
QC_API QC_MUST_CHECK qc_unit_fault qc_parse_duration(const char *text, double *seconds);

/* A constant text for the fault, for messages ("unknown unit"); "not a
 * fault" for QC_UNIT_OK, "unknown fault" for values outside the
 * enumeration. Not to be released. */
QC_API const char *qc_unit_fault_text(qc_unit_fault fault);

#ifdef __cplusplus
}
#endif

#endif
