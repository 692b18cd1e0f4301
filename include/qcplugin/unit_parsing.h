/* The reading of sizes and durations (qc_parse_size, qc_parse_duration) moved to <qcplugin/units.h>;
 * this name stays so that plugins that include it still build. */
#ifndef QCPLUGIN_UNIT_PARSING_H
#define QCPLUGIN_UNIT_PARSING_H
#include <qcplugin/units.h>
#endif
