/* Threshold pairs: a warning and a critical range, in the older form (heap
 * ranges of doubles) and the newer one (tagged ranges). */
#ifndef QCPLUGIN_THRESHOLDS_H
#define QCPLUGIN_THRESHOLDS_H

#include <qcplugin/perfdata.h>

#ifdef __cplusplus
extern "C" {
#endif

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

#ifdef __cplusplus
}
#endif

#endif
