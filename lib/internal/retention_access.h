// Shared by the state-retention files: the enabled key, or the end of the
// process when there is none, and the release of keys and their data.
#ifndef QCPLUGIN_INTERNAL_RETENTION_ACCESS_H
#define QCPLUGIN_INTERNAL_RETENTION_ACCESS_H

#include <qcplugin/context.h>
#include <qcplugin/retention.h>

namespace qc {

// The enabled key; without context or key the process ends, naming
// `operation`.
state_key &require_state_key(const char *operation);

// Releases state data with its text; NULL does nothing.
void release_state_data(state_data *data);

// Releases a key with its name, file name and state data; NULL does nothing.
void release_state_key(state_key *key);

// Told of every key released, once state retention has run in the process:
// ends the key's session (retention_session.h). A pointer, set when a
// session starts, so that a plugin without state retention links none of it.
extern void (*state_key_released)(const state_key *key);

// The enabled key's state data, read afresh as vx_state_read reads it, or
// NULL when there is none to take (no file, or one not taken back). A file
// that is there but cannot be read ends the process, naming `operation`, the
// file and the reason: reading it as no state would start afresh over data
// that was never handled.
state_data *read_state_or_end(const char *operation);

} // namespace qc

#endif
