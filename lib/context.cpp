// The process-wide plugin context and the settings beside it.
#include "internal/context.h"

#include <cstdlib>
#include <cstring>

#include <qcplugin/common.h>
#include <qcplugin/context.h>
#include <qcplugin/retention.h>
#include <qcplugin/states.h>

#include "internal/fatal.h"
#include "internal/retention_access.h"

namespace qc {

varnel &require_context() {
	if (this_varnel == nullptr) {
		QC_FATAL(no_context);
	}
	return *this_varnel;
}

// Here rather than beside the key's other operations, so that a plugin that
// never enables state retention links no digest or state-file code.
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

extern "C" {

varnel *this_varnel = nullptr;
unsigned int timeout_interval = DEFAULT_SOCKET_TIMEOUT;
int timeout_state = STATE_CRITICAL;

void vx_init(const char *plugin_name, int argc, char **argv) {
	if (this_varnel != nullptr) {
		return;
	}
	if (plugin_name == nullptr) {
		QC_FATAL_AT(plugin_name_null, "vx_init");
	}
	// Installed before it is complete, so that die releases a half-built
	// context too.
	this_varnel = static_cast<varnel *>(std::calloc(1, sizeof(varnel)));
	if (this_varnel == nullptr) {
		QC_FATAL(no_memory);
	}
	this_varnel->plugin_name = strdup(plugin_name);
	if (this_varnel->plugin_name == nullptr) {
		QC_FATAL(strdup_failed);
	}
	this_varnel->argc = argc;
	this_varnel->argv = argv;
}

void vx_set_args(int argc, char **argv) {
	if (this_varnel == nullptr) {
		QC_FATAL(no_context);
	}
	this_varnel->argc = argc;
	this_varnel->argv = argv;
}

void vx_cleanup(void) {
	varnel *context = this_varnel;
	if (context == nullptr) {
		return;
	}
	qc::release_state_key(context->state);
	context->state = nullptr;
	std::free(context->plugin_name);
	std::free(context);
	this_varnel = nullptr;
}

void _get_varnel(varnel **pointer) { *pointer = this_varnel; }

} // extern "C"
