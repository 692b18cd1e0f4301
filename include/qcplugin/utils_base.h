/* Base utilities of a plugin, gathered from their headers by concern:
 * - <qcplugin/states.h>: result states and their names;
 * - <qcplugin/context.h>: the plugin context, die, xasprintf and the timeout
 *   settings;
 * - <qcplugin/perfdata.h>: values, ranges and threshold pairs;
 * - <qcplugin/ranges.h>: range parsing and judging;
 * - <qcplugin/text.h>: the string helpers;
 * - <qcplugin/retention.h>: state retention.
 * Include this header or the ones you need (<qcplugin/qcplugin.h> includes
 * them all); each name is declared once. */
#ifndef QCPLUGIN_UTILS_BASE_H
#define QCPLUGIN_UTILS_BASE_H

/* Code written against this header before it was split may rely on these. */
#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>
#include <time.h>

#include <qcplugin/compiler.h>
#include <qcplugin/context.h>
#include <qcplugin/perfdata.h>
#include <qcplugin/ranges.h>
#include <qcplugin/retention.h>
#include <qcplugin/states.h>
#include <qcplugin/text.h>

#endif
