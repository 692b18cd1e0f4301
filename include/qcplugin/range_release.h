/* Release of what parse_range_string and set_thresholds make, so no caller
 * frees a range's text and the range by hand. */
#ifndef QCPLUGIN_RANGE_RELEASE_H
#define QCPLUGIN_RANGE_RELEASE_H

#include "perfdata.h"
#include "thresholds.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Releases an older range and its text, as parse_range_string makes them.
 * NULL does nothing. */
void range_free(range *r);

/* Releases a pair of older ranges with both its ranges, as set_thresholds
 * and _set_thresholds make them. NULL does nothing. */
void thresholds_free(thresholds *pair);

#ifdef __cplusplus
}
#endif

#endif
