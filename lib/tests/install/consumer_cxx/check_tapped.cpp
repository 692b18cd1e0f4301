// An outside C++ program using both installed libraries: it renders a check
// through the C and the C++ interface, derives a state key, and reports on
// them through the TAP producer.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <qcplugin/output.h>
#include <qcplugin/qcplugin.hpp>
#include <qcplugin/tap.h>
#include <qcplugin/utils_base.h>

int main() {
	plan_tests(4);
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

	char program[] = "check_tapped";
	char *arguments[] = {program, nullptr};
	vx_init("check_tapped", 1, arguments);
	vx_enable_state(nullptr, 1);
	ok(std::strcmp(this_varnel->state->name, "a224edd8e81e1df29c5668c9ef8811c8a7a7a8fe") == 0, "state key derived");
	vx_cleanup();

	qc::Check cxx_check;
	qc::Subcheck answer{"the answer is 42"};
	cxx_check.format(qc::Format::classic).add(answer);
	answer.add(qc::Record{"answer", std::int64_t{42}}).state(qc::Thresholds::parse("10", std::nullopt).value().judge(42));
	ok(cxx_check.render() == "WARNING: ok=0, warning=1, critical=0, unknown=0 - the answer is 42|answer=42;;;\n",
	   "rendered through qcplugin.hpp");
	return exit_status();
}
