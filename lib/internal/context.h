// The plugin context as the library's own operations reach it.
#ifndef QCPLUGIN_INTERNAL_CONTEXT_H
#define QCPLUGIN_INTERNAL_CONTEXT_H

#include <qcplugin/context.h>

namespace qc {

// The context; without one the process ends with "This requires vx_init to
// be called".
varnel &require_context();

} // namespace qc

#endif
