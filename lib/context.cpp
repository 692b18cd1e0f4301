// The process-wide plugin context and the settings beside it.
#include "internal/context.h"

#include <cstdlib>
#include <cstring>

#include <qcplugin/common.h>
#include <qcplugin/context.h>
#include <qcplugin/states.h>

#include "internal/fatal.h"
#include "internal/retention_access.h"

namespace qc {

// Callers get a reference and need no null test: without a context, before vx_init or after
// vx_cleanup, the process ends here. The reference must not be used once vx_cleanup has run.
varnel &require_context() {
	if (this_varnel == nullptr) {
		QC_FATAL(no_context);
	}
	return *this_varnel;
}

} // namespace qc

extern "C" {

varnel *this_varnel = nullptr;
unsigned int timeout_interval = DEFAULT_SOCKET_TIMEOUT;
int timeout_state = STATE_CRITICAL;

void vx_init(const char *plugin_name, int argc, char **argv) {
	// A repeated call changes nothing, not even the arguments; vx_set_args replaces those.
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
	// Only the pointer is kept, unlike the name, which is copied, so argv must outlive the
	// context.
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
	// The state key goes first, while the context that points to it still exists. Clearing
	// this_varnel at the end makes a second cleanup harmless and lets vx_init start afresh.
	qc::release_state_key(context->state);
	context->state = nullptr;
	std::free(context->plugin_name);
	std::free(context);
	this_varnel = nullptr;
}

void _get_varnel(varnel **pointer) { *pointer = this_varnel; }

} // extern "C"
