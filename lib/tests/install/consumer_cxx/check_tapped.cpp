// An outside C++ program using both installed libraries: it renders a check
// and reports on it through the TAP producer.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <qcplugin/output.h>
#include <qcplugin/tap.h>
#include <qcplugin/utils_base.h>

int main() {
	plan_tests(2);
	qc_subcheck disk = qc_subcheck_init();
	disk.output = "disk fine";
	disk = qc_set_subcheck_state(disk, STATE_OK);
	qc_check check = qc_check_init();
	qc_add_subcheck_to_check(&check, disk);
	char *text = qc_fmt_output(check);
	ok(std::strcmp(text, "[OK] - ok=1, warning=0, critical=0, unknown=0\n\t\\_[OK] - disk fine\n") == 0, "rendered");
	std::free(text);
	thresholds *pair = nullptr;
	set_thresholds(&pair, "10", "20");
	ok(get_status(15, pair) == STATE_WARNING, "judged");
	for (range *r : {pair->warning, pair->critical}) {
		std::free(r->text);
		std::free(r);
	}
	std::free(pair);
	return exit_status();
}
