/* qc_pd_apply_thresholds and qc_pd_apply_older_thresholds moved to <qcplugin/perfdata.h>;
 * this name stays so that plugins that include it still build. */
#ifndef QCPLUGIN_RECORD_THRESHOLDS_H
#define QCPLUGIN_RECORD_THRESHOLDS_H
#include <qcplugin/perfdata.h>
#endif
