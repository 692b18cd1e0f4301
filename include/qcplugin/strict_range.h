/* The strict reading of range texts (qc_parse_range_strict) moved to <qcplugin/ranges.h>;
 * this name stays so that plugins that include it still build. */
#ifndef QCPLUGIN_STRICT_RANGE_H
#define QCPLUGIN_STRICT_RANGE_H
#include <qcplugin/ranges.h>
#endif
