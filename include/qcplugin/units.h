/* Sizes and durations as people write them on a command line ("10G",
 * "512KiB", "90s", "1h30m"), read the same in every locale, and written for
 * people, for output texts: "1.5 GiB", "340.0 kB", "3d 4h", "250 ms".
 *
 * The texts written are made with integer arithmetic alone, so the locale
 * never changes them (the decimal point is always "."). Each qc_format_
 * function returns a text that lives as long as the result tree, as
 * qc_tree_text makes it: the caller must not release or change it.
 * Exhausted memory ends the process with "Cannot allocate memory: %s". */
#ifndef QCPLUGIN_UNITS_H
#define QCPLUGIN_UNITS_H

#include <qcplugin/compiler.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reading sizes and durations. */

/* Why a text is not a size or a duration; QC_UNIT_OK when it is one. Each
 * entry is X(enumerator, value, text), the text being qc_unit_fault_text's. */
/* clang-format off */
#define QC_UNIT_FAULTS(X) \
	X(QC_UNIT_OK,           0, "not a fault") \
	/* no text */ \
	X(QC_UNIT_EMPTY,        1, "empty") \
	/* no number where one belongs ("G", "1.G", "x5") */ \
	X(QC_UNIT_NOT_A_NUMBER, 2, "not a number") \
	/* a minus sign ("-5s") */ \
	X(QC_UNIT_NEGATIVE,     3, "negative") \
	/* a unit not listed below, or a part of a duration without unit */ \
	X(QC_UNIT_UNKNOWN_UNIT, 4, "unknown unit") \
	/* a duration repeats a unit or has a larger one after a smaller one */ \
	X(QC_UNIT_UNIT_ORDER,   5, "units repeated or out of order (largest first)") \
	/* beyond what the result holds */ \
	X(QC_UNIT_TOO_LARGE,    6, "too large")
/* clang-format on */

typedef enum qc_unit_fault QC_ENUM_U32 { QC_UNIT_FAULTS(QC_ENUMERATOR) } qc_unit_fault;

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

/* Writing sizes and durations. */

/* A byte count in steps of 1024: below 1024 as "N B" ("0 B", "1023 B"),
 * else in the largest of KiB, MiB, GiB, TiB, PiB, EiB that the count reaches,
 * with one decimal rounded half up ("1.0 KiB", "1.5 GiB"). A count that
 * rounds to 1024.0 of a unit is written in the next one ("1.0 MiB" for
 * 1048575). The largest count, 2^64 - 1, is "16.0 EiB". */
QC_API const char *qc_format_bytes_iec(unsigned long long bytes);

/* As qc_format_bytes_iec in steps of 1000 with kB, MB, GB, TB, PB, EB
 * ("999 B", "1.5 kB"); the largest count is "18.4 EB". */
QC_API const char *qc_format_bytes_si(unsigned long long bytes);

/* A duration of whole seconds as its largest non-zero unit of d (86400 s), h,
 * m and s, followed by the next smaller unit unless that is zero: "3d 4h",
 * "5m 3s", "2h", "45s", "0s". Smaller parts are dropped, never rounded up,
 * so the text never shows more time than there is. A negative duration gets
 * a "-" ("-5m"). */
QC_API const char *qc_format_duration(long long seconds);

/* As qc_format_duration for milliseconds; below one second the duration is
 * written as "N ms" ("250 ms", "0 ms", "-3 ms"), from one second on the
 * milliseconds are dropped ("1999" is "1s"). */
QC_API const char *qc_format_duration_ms(long long milliseconds);

#ifdef __cplusplus
}
#endif

#endif
