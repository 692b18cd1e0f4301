/* Reading the load averages of check_load_average. */
#ifndef QCPLUGIN_PLUGINS_LOAD_AVERAGES_H
#define QCPLUGIN_PLUGINS_LOAD_AVERAGES_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the three non-negative averages that begin `line` (the first line of
 * /proc/loadavg: "0.52 0.58 0.59 1/1234 5678"), each followed by a blank or
 * the end of the line. False when the line does not begin so. */
bool parse_load_averages(const char *line, double averages[3]);

#ifdef __cplusplus
}
#endif

#endif
