// Shared by the state-retention files: the context and the enabled key, or
// the end of the process when there is none.
#ifndef QCPLUGIN_INTERNAL_RETENTION_ACCESS_H
#define QCPLUGIN_INTERNAL_RETENTION_ACCESS_H

#include <qcplugin/utils_base.h>

namespace qc {

// The context; without one the process ends with "This requires vx_init to
// be called".
varnel &require_context();

// The enabled key; without context or key the process ends, naming
// `operation`.
state_key &require_state_key(const char *operation);

// Releases state data with its text; NULL does nothing.
void release_state_data(state_data *data);

// Releases a key with its name, file name and state data; NULL does nothing.
void release_state_key(state_key *key);

} // namespace qc

#endif
