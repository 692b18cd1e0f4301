/* Every C header of the library that a plugin uses, so that a C plugin needs
 * one include. The TAP producer (tap.h) is not among them: it belongs to a
 * plugin's tests and to a library of its own, qcplugin_tap. Nor is common.h:
 * its names OK and ERROR are too general to reach every plugin unasked
 * (include it, or utils_base.h, for them). Each header may still be
 * included alone. */
#ifndef QCPLUGIN_QCPLUGIN_H
#define QCPLUGIN_QCPLUGIN_H

#include <qcplugin/compiler.h>
#include <qcplugin/context.h>
#include <qcplugin/counters.h>
#include <qcplugin/log_tail.h>
#include <qcplugin/options.h>
#include <qcplugin/output.h>
#include <qcplugin/perfdata.h>
#include <qcplugin/ranges.h>
#include <qcplugin/retention.h>
#include <qcplugin/states.h>
#include <qcplugin/text.h>
#include <qcplugin/timeout.h>
#include <qcplugin/tree_text.h>
#include <qcplugin/units.h>
#include <qcplugin/version.h>

#endif
