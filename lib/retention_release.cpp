// Release of state keys and their data. A file of its own rather than beside
// the key's other operations: releasing the context releases its key, and a
// plugin that never enables state retention then links no digest or
// state-file code.
#include <cstdlib>

#include <qcplugin/retention.h>

#include "internal/retention_access.h"

namespace qc {

void release_state_data(state_data *data) {
	if (data != nullptr) {
		std::free(data->data);
		std::free(data);
	}
}

void (*state_key_released)(const state_key *key) = nullptr;

void release_state_key(state_key *key) {
	if (key == nullptr) {
		return;
	}
	if (state_key_released != nullptr) {
		state_key_released(key);
	}
	release_state_data(key->state_data);
	std::free(key->name);
	std::free(key->_filename);
	std::free(key);
}

} // namespace qc
