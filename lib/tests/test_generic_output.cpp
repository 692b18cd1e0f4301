// The output library's own TAP program: the result tree's state logic, the
// text of performance data and the rendering of a check.
#include <cstdlib>
#include <cstring>

#include <qcplugin/tap.h>
#include <qcplugin/output.h>
#include <qcplugin/perfdata.h>

namespace {

// A NULL text counts as a mismatch and is kept from strcmp, which must not get one.
bool equal_texts(const char *actual, const char *expected) {
	return actual != nullptr && std::strcmp(actual, expected) == 0;
}

void test_one_subcheck() {
	qc_subcheck sc1 = qc_subcheck_init();
	sc1.output = "foobar";
	// The changed subcheck comes back as the result, so it has to be assigned; the qc_add_ calls
	// take an address instead.
	sc1 = qc_set_subcheck_state(sc1, STATE_WARNING);

	qc_check check = qc_check_init();
	qc_add_subcheck_to_check(&check, sc1);

	ok(qc_compute_check_state(check) == STATE_WARNING, "Main state should be warning");

	char *output = qc_fmt_output(check);
	// The first line counts subchecks by state, and each level below is indented by one more tab.
	// Without performance data there is no "|" line.
	ok(equal_texts(output, "[WARNING] - ok=0, warning=1, critical=0, unknown=0\n"
			       "\t\\_[WARNING] - foobar\n"),
	   "Simple output test");
	std::free(output);
}

void test_two_subchecks() {
	qc_subcheck sc1 = qc_subcheck_init();
	sc1.output = "foobar";
	sc1 = qc_set_subcheck_state(sc1, STATE_WARNING);
	ok(qc_compute_subcheck_state(sc1) == STATE_WARNING, "Test subcheck state directly after setting it");

	qc_perfdata pd1 = perfdata_init();
	pd1 = qc_set_pd_value_int(pd1, 23);
	pd1.label = "foo";
	pd1.uom = "s";
	qc_add_perfdata_to_subcheck(&sc1, pd1);

	qc_subcheck sc2 = qc_subcheck_init();
	sc2.output = "baz";
	sc2 = qc_set_subcheck_state(sc2, STATE_OK);
	ok(qc_compute_subcheck_state(sc2) == STATE_OK, "Test subcheck 2 state after setting it");

	qc_add_subcheck_to_subcheck(&sc1, sc2);
	// An OK child leaves the WARNING of its parent as it was.
	ok(qc_compute_subcheck_state(sc1) == STATE_WARNING, "Test subcheck state after adding a subcheck");

	qc_check check = qc_check_init();
	qc_add_subcheck_to_check(&check, sc1);
	ok(qc_compute_check_state(check) == STATE_WARNING, "Test main check result");

	char *output = qc_fmt_output(check);
	ok(output != nullptr, "Output should not be NULL");
	// sc2 is OK, yet ok stays 0: it hangs below sc1 and not directly below the check, so the first
	// line does not count it. The performance data of sc1 comes after the whole tree.
	ok(equal_texts(output, "[WARNING] - ok=0, warning=1, critical=0, unknown=0\n"
			       "\t\\_[WARNING] - foobar\n"
			       "\t\t\\_[OK] - baz\n"
			       "|foo=23s;;; \n"),
	   "Output is as expected");
	std::free(output);
}

void test_perfdata_formatting() {
	qc_perfdata pd1 = perfdata_init();
	pd1.label = "foo";
	pd1.uom = "s";
	// Setting the value keeps the label and unit given before it; test_two_subchecks gives them
	// afterwards, and both orders lead to the same text.
	pd1 = qc_set_pd_value_int(pd1, 23);

	char *pd_string = pd_to_string(pd1);
	// Fields that were not set stay empty between the semicolons.
	ok(equal_texts(pd_string, "foo=23s;;;"), "Perfdata string formatting");
	std::free(pd_string);
}

void test_perfdata_formatting2() {
	qc_perfdata pd1 = perfdata_init();
	qc_perfdata pd2 = perfdata_init();
	pd1.label = "foo";
	pd2.label = "bar";
	pd1 = qc_set_pd_value_int(pd1, 23);
	pd2 = qc_set_pd_value_long_long(pd2, 1);

	pd_list *tmp = pd_list_init();
	pd_list_append(tmp, pd1);
	pd_list_append(tmp, pd2);

	char *result = pd_list_to_string(*tmp);
	// One blank separates the entries and none ends the text, whereas qc_fmt_output leaves a blank
	// before its final line break.
	ok(equal_texts(result, "foo=23;;; bar=1;;;"), "Perfdata string formatting");
	// The text and the list need a release each.
	std::free(result);
	pd_list_free(tmp);
}

void test_deep_check_hierarchy() {
	qc_subcheck sc4 = qc_subcheck_init();
	sc4.output = "level4";
	sc4 = qc_set_subcheck_state(sc4, STATE_OK);
	qc_subcheck sc3 = qc_subcheck_init();
	sc3.output = "level3";
	sc3 = qc_set_subcheck_state(sc3, STATE_OK);
	qc_subcheck sc2 = qc_subcheck_init();
	sc2.output = "baz";
	sc2 = qc_set_subcheck_state(sc2, STATE_OK);
	qc_subcheck sc1 = qc_subcheck_init();
	sc1.output = "foobar";
	sc1 = qc_set_subcheck_state(sc1, STATE_WARNING);

	qc_perfdata pd1 = perfdata_init();
	pd1.label = "foo";
	pd1.uom = "s";
	pd1 = qc_set_pd_value_int(pd1, 23);
	qc_add_perfdata_to_subcheck(&sc1, pd1);

	qc_check check = qc_check_init();
	// Links from the deepest level up, so each subcheck already holds its child when it is handed
	// to its parent; sc1 goes into the check last.
	qc_add_subcheck_to_subcheck(&sc3, sc4);
	qc_add_subcheck_to_subcheck(&sc2, sc3);
	qc_add_subcheck_to_subcheck(&sc1, sc2);
	qc_add_subcheck_to_check(&check, sc1);

	char *output = qc_fmt_output(check);
	// A NULL output counts as length 0, so the comparisons below fail without a crash and the
	// remaining groups still run.
	int output_length = output != nullptr ? static_cast<int>(std::strlen(output)) : 0;

	const char *expected = "[WARNING] - ok=0, warning=1, critical=0, unknown=0\n"
			       "\t\\_[WARNING] - foobar\n"
			       "\t\t\\_[OK] - baz\n"
			       "\t\t\t\\_[OK] - level3\n"
			       "\t\t\t\t\\_[OK] - level4\n"
			       "|foo=23s;;; \n";
	int expected_length = static_cast<int>(std::strlen(expected));

	ok(output != nullptr, "Output should not be NULL");
	ok(output_length == expected_length, "Outputs are of equal length");
	ok(equal_texts(output, expected), "Output is as expected");
	std::free(output);
}

void test_deep_check_hierarchy2() {
	qc_subcheck sc1 = qc_subcheck_init();
	sc1.output = "foobar";
	sc1 = qc_set_subcheck_state(sc1, STATE_WARNING);
	qc_perfdata pd1 = perfdata_init();
	pd1.label = "foo";
	pd1.uom = "s";
	pd1 = qc_set_pd_value_int(pd1, 23);
	qc_add_perfdata_to_subcheck(&sc1, pd1);

	qc_subcheck sc2 = qc_subcheck_init();
	sc2.output = "baz";
	sc2 = qc_set_subcheck_state(sc2, STATE_OK);
	qc_perfdata pd2 = perfdata_init();
	pd2.label = "baz";
	pd2.uom = "B";
	pd2 = qc_set_pd_value_int(pd2, 1024);
	qc_add_perfdata_to_subcheck(&sc2, pd2);

	qc_subcheck sc3 = qc_subcheck_init();
	sc3.output = "level3";
	sc3 = qc_set_subcheck_state(sc3, STATE_OK);
	qc_perfdata pd3 = perfdata_init();
	pd3.label = "floatMe";
	// No unit is set, so the semicolons follow the number directly. A double is written with six
	// decimals, 1024.1024 as 1024.102400, while whole numbers get none.
	pd3 = qc_set_pd_value_double(pd3, 1024.1024);
	qc_add_perfdata_to_subcheck(&sc3, pd3);

	qc_subcheck sc4 = qc_subcheck_init();
	sc4.output = "level4";
	sc4 = qc_set_subcheck_state(sc4, STATE_OK);

	qc_check check = qc_check_init();
	qc_add_subcheck_to_subcheck(&sc3, sc4);
	qc_add_subcheck_to_subcheck(&sc2, sc3);
	qc_add_subcheck_to_subcheck(&sc1, sc2);
	qc_add_subcheck_to_check(&check, sc1);

	char *output = qc_fmt_output(check);
	ok(output != nullptr, "Output should not be NULL");
	// Data from three levels is gathered into one line, parents before children: foo from sc1, baz
	// from sc2, floatMe from sc3, although the linking ran from the bottom up.
	ok(equal_texts(output, "[WARNING] - ok=0, warning=1, critical=0, unknown=0\n"
			       "\t\\_[WARNING] - foobar\n"
			       "\t\t\\_[OK] - baz\n"
			       "\t\t\t\\_[OK] - level3\n"
			       "\t\t\t\t\\_[OK] - level4\n"
			       "|foo=23s;;; baz=1024B;;; floatMe=1024.102400;;; \n"),
	   "Output is as expected");
	std::free(output);
}

void test_default_states1() {
	qc_subcheck sc = qc_subcheck_init();
	ok(qc_compute_subcheck_state(sc) == STATE_UNKNOWN, "Default default state is Unknown");

	// The default counts while no state has been set; the OK set below overrides the CRITICAL
	// default, although it is the milder state.
	sc = qc_set_subcheck_default_state(sc, STATE_CRITICAL);
	ok(qc_compute_subcheck_state(sc) == STATE_CRITICAL, "Default state is Critical");

	sc = qc_set_subcheck_state(sc, STATE_OK);
	ok(qc_compute_subcheck_state(sc) == STATE_OK, "Default state is Critical");
}

void test_default_states2() {
	qc_check check = qc_check_init();
	qc_subcheck sc = qc_subcheck_init();
	sc.output = "placeholder";
	sc = qc_set_subcheck_default_state(sc, STATE_CRITICAL);
	// No state is set on sc, so the check has to derive its own from the default.
	qc_add_subcheck_to_check(&check, sc);

	qc_state_enum result_state = qc_compute_check_state(check);
	ok(result_state == STATE_CRITICAL, "Derived state is the proper default state");
}

struct Group {
	const char *heading;
	void (*run)();
};

// main runs these in order. A new test has to be entered here and its ok calls added to the plan.
constexpr Group groups[] = {
	{"Simple test with one subcheck", test_one_subcheck},
	{"Test with two subchecks", test_two_subchecks},
	{"Test for performance data formatting", test_perfdata_formatting},
	{"Another test for performance data formatting", test_perfdata_formatting2},
	{"Test for deeper hierarchies", test_deep_check_hierarchy},
	{"Another test for deeper hierarchies", test_deep_check_hierarchy2},
	{"Testing the default state logic", test_default_states1},
	{"Testing the default state logic #2", test_default_states2},
};

} // namespace

int main() {
	// The plan is the number of ok calls, group by group: 2 + 6 + 1 + 1 + 3 + 2 + 3 + 1 = 19. A
	// TAP reader counts any difference between plan and results as a failure.
	plan_tests(19);
	for (const Group &group : groups) {
		// Passed through "%s", so that a percent sign in a heading would be printed as it is.
		diag("%s", group.heading);
		group.run();
	}
	return exit_status();
}
