/* An outside C plugin, built against the installed library found through
 * pkg-config, through the one header a C plugin needs. It reads its command
 * line through the library's options, so that linking it as C shows the
 * option parsing needs no C++ runtime. */
#include <qcplugin/qcplugin.h>

int main(int argc, char **argv) {
	static const qc_command_line command_line = {.name = "check_answer", .version = "1", .standard = QC_OPTIONS_WARNING};
	qc_options *options = qc_options_parse(&command_line, argc, argv);
	qc_timeout_start(10);
	qc_perfdata answer = qc_pd_record("answer", qc_pd_int(42), NULL);

	qc_subcheck subcheck = qc_subcheck_init();
	subcheck.output = qc_tree_text("the answer is %d", 42);
	subcheck = qc_set_subcheck_state(subcheck, STATE_WARNING);
	qc_add_perfdata_to_subcheck(&subcheck, answer);

	qc_check check = qc_check_init();
	check.format = CLASSIC_FORMAT;
	qc_add_subcheck_to_check(&check, subcheck);
	/* The default key needs the library's digest dependency at link time. */
	vx_enable_state(NULL, 1);
	qc_options_free(options);
	vx_cleanup();
	qc_exit(check);
}
