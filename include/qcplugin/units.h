/* Sizes and durations written for people, for output texts: "1.5 GiB",
 * "340.0 kB", "3d 4h", "250 ms".
 *
 * The texts are made with integer arithmetic alone, so the locale never
 * changes them (the decimal point is always "."). Each function returns a
 * text that lives as long as the result tree, as qc_tree_text makes it: the
 * caller must not release or change it. Exhausted memory ends the process
 * with "Cannot allocate memory: %s". */
#ifndef QCPLUGIN_UNITS_H
#define QCPLUGIN_UNITS_H

#include <qcplugin/compiler.h>

#ifdef __cplusplus
extern "C" {
#endif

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
