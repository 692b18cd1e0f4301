/* The one header of a C plugin leaves general names to the plugin: a plugin
 * may call its own results OK and ERROR. This file builds only if it does. */
#include <qcplugin/qcplugin.h>

enum plugin_result { OK, ERROR };

int main(void) {
	enum plugin_result result = OK;
	return result == OK && STATE_OK == 0 ? 0 : 1;
}
