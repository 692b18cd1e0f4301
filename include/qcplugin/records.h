/* Constructors of performance-data values and records, so a record is made
 * in one expression: qc_pd_record("load1", qc_pd_double(0.42), NULL). */
#ifndef QCPLUGIN_RECORDS_H
#define QCPLUGIN_RECORDS_H

#include <qcplugin/compiler.h>

#include <qcplugin/perfdata.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A value of type PD_TYPE_INT holding `value`. */
QC_API QC_USE_RESULT qc_perfdata_value qc_pd_int(long long value);

/* A value of type PD_TYPE_DOUBLE holding `value` (NaN and infinities too). */
QC_API QC_USE_RESULT qc_perfdata_value qc_pd_double(double value);

/* A record with `label`, `value` and `uom` (NULL for no unit) and nothing
 * else present. The label and unit are borrowed, as in every record: take
 * them from qc_tree_text when they are composed at run time. */
QC_API QC_USE_RESULT qc_perfdata qc_pd_record(const char *label, qc_perfdata_value value, const char *uom);

#ifdef __cplusplus
}
#endif

#endif
