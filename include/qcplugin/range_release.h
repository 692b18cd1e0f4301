/* range_free and thresholds_free moved to <qcplugin/ranges.h>;
 * this name stays so that plugins that include it still build. */
#ifndef QCPLUGIN_RANGE_RELEASE_H
#define QCPLUGIN_RANGE_RELEASE_H
#include <qcplugin/ranges.h>
#endif
