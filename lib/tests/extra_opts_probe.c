/* Prints whether the kernel started this program as privileged (AT_SECURE)
 * and the user its --extra-opts file gave, for a test that runs a copy of
 * it with file capabilities. */
#include <stdio.h>
#include <sys/auxv.h>

#include <qcplugin/options.h>
#include <qcplugin/utils_base.h>

int main(int argc, char **argv) {
	static const qc_option table[] = {{.name = "user", .kind = QC_OPTION_TEXT, .help = "log in as USER"}, {0}};
	static const qc_command_line command_line = {.name = "check_probe", .version = "1", .options = table};
	qc_options *options = qc_options_parse(&command_line, argc, argv);
	const char *user = qc_option_text(options, "user");
	printf("secure=%lu user=%s\n", getauxval(AT_SECURE), user != NULL ? user : "(none)");
	qc_options_free(options);
	vx_cleanup();
	return 0;
}
