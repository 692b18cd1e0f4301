/* Prints whether the kernel started this program as privileged (AT_SECURE)
 * and the state prefix the library then chooses, for a test that runs a copy
 * of it with file capabilities. */
#include <stdio.h>
#include <sys/auxv.h>

#include <qcplugin/utils_base.h>

int main(void) {
	printf("secure=%lu %s", getauxval(AT_SECURE), _vx_state_calculate_location_prefix());
	return 0;
}
