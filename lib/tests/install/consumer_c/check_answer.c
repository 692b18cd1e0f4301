/* An outside C plugin, built against the installed library found through
 * pkg-config. */
#include <qcplugin/common.h>
#include <qcplugin/output.h>
#include <qcplugin/utils_base.h>

int main(int argc, char **argv) {
	vx_init("check_answer", argc, argv);
	qc_perfdata answer = perfdata_init();
	answer.label = "answer";
	answer = qc_set_pd_value_int(answer, 42);

	qc_subcheck subcheck = qc_subcheck_init();
	subcheck.output = "the answer is 42";
	subcheck = qc_set_subcheck_state(subcheck, STATE_WARNING);
	qc_add_perfdata_to_subcheck(&subcheck, answer);

	qc_check check = qc_check_init();
	check.format = CLASSIC_FORMAT;
	qc_add_subcheck_to_check(&check, subcheck);
	/* The default key needs the library's digest dependency at link time. */
	vx_enable_state(NULL, 1);
	vx_cleanup();
	qc_exit(check);
}
