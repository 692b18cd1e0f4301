/* Thresholds put into a record and judged in one call, so the same pair is
 * not written once for the performance data and once for the state. */
#ifndef QCPLUGIN_RECORD_THRESHOLDS_H
#define QCPLUGIN_RECORD_THRESHOLDS_H

#include "perfdata.h"
#include "states.h"
#include "thresholds.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the pair's ranges into the record's warning and critical ranges
 * (a NULL side makes that range not present) and gives the state of the
 * record's value against the pair, as get_status2 does. The pair stays the
 * caller's. A NULL record or pair ends the process, and so does a record
 * value without type when a side is set. */
qc_state_enum qc_pd_apply_thresholds(qc_perfdata *record, const qc_thresholds *pair);

/* As qc_pd_apply_thresholds, for an older pair such as set_thresholds makes.
 * Each finite bound becomes PD_TYPE_INT when it is a whole number within the
 * range of long long (so the range "10" is written "10", not "10.000000"),
 * PD_TYPE_DOUBLE otherwise; the state is that of the record's value against
 * the ranges so converted, which is get_status's for every value a double
 * holds exactly. */
qc_state_enum qc_pd_apply_older_thresholds(qc_perfdata *record, const thresholds *pair);

#ifdef __cplusplus
}
#endif

#endif
