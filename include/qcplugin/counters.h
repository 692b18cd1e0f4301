/* Rates of counters that grow between runs (bytes, packets, requests): the
 * plugin hands in this run's readings by name, and gets back per name the
 * increase per second since the previous run, or why there is none.
 *
 * The readings are kept in the one data line of state retention
 * (retention.h, whose rules for where and how the file is kept apply),
 * sorted by escaped name, as "counters VERSION TIME NAME=VALUE ...", with
 * the plugin's data version and the time of the readings (retention's own
 * data version of the file is 1, for this layout). A
 * name may hold any bytes, the empty name included: blanks, control bytes,
 * "%" and "=" are written as "%" and two upper-case hex digits. Each call
 * stores exactly the readings it was given, so names that vanished are
 * dropped. The work grows as n log n with the number of readings. */
#ifndef QCPLUGIN_COUNTERS_H
#define QCPLUGIN_COUNTERS_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <qcplugin/compiler.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Why a reading has a rate or none. Each entry is X(enumerator, value,
 * text), the text being qc_rate_reason_text's. */
/* clang-format off */
#define QC_RATE_REASONS(X) \
	/* increase, elapsed and rate hold the result */ \
	X(QC_RATE_OK,              0, "a rate") \
	/* no stored reading of the name: a first run, or a new name */ \
	X(QC_RATE_NO_PREVIOUS,     1, "no previous reading") \
	/* the counter went backwards, and no wrap of its width explains it */ \
	X(QC_RATE_RESET,           2, "the counter went backwards") \
	/* the reading is of the same second as the stored one */ \
	X(QC_RATE_NO_TIME,         3, "no time has passed") \
	/* the reading is older than the stored one */ \
	X(QC_RATE_CLOCK_BACKWARDS, 4, "the clock went backwards") \
	/* the stored readings are of another data version, or no readings at all */ \
	X(QC_RATE_OTHER_VERSION,   5, "the stored readings are of another data version") \
	/* an earlier reading of the same call has the same name; only that one is used */ \
	X(QC_RATE_DUPLICATE,       6, "the name is given twice")
/* clang-format on */

typedef enum qc_rate_reason QC_ENUM_U32 { QC_RATE_REASONS(QC_ENUMERATOR) } qc_rate_reason;

/* How wide a counter is, so that going backwards can be read as a wrap. */
typedef enum qc_counter_width QC_ENUM_U32 {
	QC_COUNTER_NO_WRAP = 0, /* going backwards is always a reset */
	QC_COUNTER_32_BIT = 32, /* a wrap when both readings are below 2^32 */
	QC_COUNTER_64_BIT = 64  /* going backwards is always a wrap */
} qc_counter_width;

/* One reading. `name`, `value` and `width` are the caller's to set (the
 * name is borrowed, and only read during the call); the other fields are
 * set by qc_counters_update, which leaves increase, elapsed and rate 0
 * unless `reason` is QC_RATE_OK. A wrap is counted as the steps up to the
 * width's end and on from 0. A reset to a small value looks like a wrap:
 * declare a width only for counters that wrap more often than they reset
 * (the 32-bit counters of SNMP, for example). */
typedef struct qc_counter_struct {
	const char *name QC_ZERO_BY_DEFAULT;
	uint64_t value QC_ZERO_BY_DEFAULT;
	qc_counter_width width QC_ZERO_BY_DEFAULT;
	qc_rate_reason reason QC_ZERO_BY_DEFAULT; /* the library's */
	uint64_t increase QC_ZERO_BY_DEFAULT;     /* the library's: the growth since the stored reading */
	uint64_t elapsed QC_ZERO_BY_DEFAULT;      /* the library's: seconds since the stored reading, at least 1 */
	double rate QC_ZERO_BY_DEFAULT;           /* the library's: increase / elapsed */
} qc_counter;

/* Enables state retention with the key `keyname` (as vx_enable_state does,
 * NULL deriving the key from the command line; an earlier key is replaced),
 * reads the stored readings, sets the results of the `count` readings at
 * `counters` against them, and stores these readings, taken at
 * `reading_time` (0 for now), in place of the stored ones. `data_version`
 * is the plugin's: stored readings of another one give
 * QC_RATE_OTHER_VERSION. A stored entry that does not read is left out.
 * Needs vx_init. Ends the process, as vx_state_write_string does, when the
 * state cannot be written; when a state file is there but cannot be read
 * (a disk's EIO, EACCES), naming it and storing nothing, rather than lose
 * the stored readings; and when `counters` is NULL with a count, a name is
 * NULL or a width is none of the above. */
QC_API void qc_counters_update(const char *keyname, int data_version, time_t reading_time, qc_counter *counters,
			       size_t count);

/* A constant text for the reason, for outputs: "no previous reading", "the
 * counter went backwards" and the like; "unknown reason" for values outside
 * the enumeration. Not to be released. */
QC_API const char *qc_rate_reason_text(qc_rate_reason reason);

#ifdef __cplusplus
}
#endif

#endif
