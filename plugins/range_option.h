/* Strict reading of -w and -c range texts for the plugins: where the library
 * reads a text without a number as 0, a plugin's user deserves to hear that
 * "-w abc" is no range. */
#ifndef QCPLUGIN_PLUGINS_RANGE_OPTION_H
#define QCPLUGIN_PLUGINS_RANGE_OPTION_H

#include <stdbool.h>
#include <stddef.h>

#include <qcplugin/perfdata.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Parses `length` bytes of `text` as a range: an optional "@", an optional
 * lower bound ("~" or a finite number) with ":", an optional finite upper
 * bound, the upper not below the lower. False for anything else. */
bool parse_range_option(const char *text, size_t length, qc_range *range);

#ifdef __cplusplus
}
#endif

#endif
