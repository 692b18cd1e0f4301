// Shared by the state-retention files: the enabled key, or the end of the
// process when there is none; and the reading step of vx_state_read.
#ifndef QCPLUGIN_INTERNAL_RETENTION_ACCESS_H
#define QCPLUGIN_INTERNAL_RETENTION_ACCESS_H

#include <cstdio>

#include <qcplugin/utils_base.h>

extern "C" {

// Reads an open state file into the key's state data record, up to the
// data line; true when a data line was taken. Only vx_state_read, the tests and the fuzzer call it:
// it needs a record attached first.
bool _vx_state_read_file(FILE *f);

} // extern "C"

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
