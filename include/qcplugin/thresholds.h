/* The threshold pairs (thresholds, qc_thresholds) moved to <qcplugin/perfdata.h>;
 * this name stays so that plugins that include it still build. */
#ifndef QCPLUGIN_THRESHOLDS_H
#define QCPLUGIN_THRESHOLDS_H
#include <qcplugin/perfdata.h>
#endif
