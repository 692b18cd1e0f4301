/* The constructors of values and records (qc_pd_int, qc_pd_record) moved to <qcplugin/perfdata.h>;
 * this name stays so that plugins that include it still build. */
#ifndef QCPLUGIN_RECORDS_H
#define QCPLUGIN_RECORDS_H
#include <qcplugin/perfdata.h>
#endif
