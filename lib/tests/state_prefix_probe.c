/* Prints whether the kernel started this program as privileged (AT_SECURE)
 * and the state prefix and extra-opts file the library then chooses, for a
 * test that runs a copy of it with file capabilities. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>

#include <qcplugin/options.h>
#include <qcplugin/utils_base.h>

int main(void) {
	printf("secure=%lu %s", getauxval(AT_SECURE), _vx_state_calculate_location_prefix());
	/* The extra-opts file the help names as the default. */
	qc_command_line command_line = {.name = "check_probe", .version = "1"};
	char *help = qc_options_help(&command_line);
	const char *file = strstr(help, "check_probe@");
	printf(" %.*s", file != NULL ? (int)strcspn(file, ")") : 0, file != NULL ? file : "");
	free(help);
	return 0;
}
