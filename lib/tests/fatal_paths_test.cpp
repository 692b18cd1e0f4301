// Every way in which the core library ends the process on a failure it can
// be driven to without exhausting memory: exact standard output, status 3.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child_process.h"
#include "output.h"
#include "perfdata.h"
#include "qcplugin/record_thresholds.h"
#include "tree_builders.h"
#include "utils_base.h"

namespace {

using qc::testing::check_of;
using qc::testing::int_record;
using qc::testing::run_until_exit;
using qc::testing::with_records;
using qc::testing::with_state;
using qc::testing::without_line_numbers;

// A body is expected to end the process itself, and what it printed is compared in full, so text
// before or after the message counts as a failure too.
struct FatalCase {
	const char *what;
	std::function<void()> body;
	const char *expected_stdout; // "#N:" stands for any source line
};

// Sets the tag alone and leaves the rest zero. It takes a cast number such as 7 as well as
// PD_TYPE_NONE, to reach the branches for tags that no enumerator names.
qc_perfdata_value typed(pd_value_type type) {
	qc_perfdata_value value{};
	value.type = type;
	return value;
}

// The bodies only run inside run_until_exit, one for each test, so building the table calls
// nothing in the library. Each body spoils one thing and keeps the rest valid, so that its message
// has a single cause.
const FatalCase cases[] = {
	{"a format outside the three",
	 [] {
		 qc_check check = check_of({with_state("a", STATE_OK)});
		 // C++ does not turn an integer into an enumeration by itself, hence the cast.
		 check.format = static_cast<qc_output_format>(3);
		 qc_fmt_output(check);
	 },
	 "Invalid format"},
	{"a DEPENDENT subcheck counted for the summary",
	 [] { qc_fmt_output(check_of({with_state("a", STATE_OK), with_state("b", STATE_DEPENDENT)})); },
	 "Unknown state in get_subcheck_summary"},
	{"a stored state outside 0 to 4 counted for the summary",
	 [] { get_subcheck_summary(check_of({with_state("a", static_cast<qc_state_enum>(9))})); },
	 "Unknown state in get_subcheck_summary"},
	{"a subcheck without output added to a subcheck",
	 [] {
		 // The parent has an output, so the message can only be about the child, which comes fresh
		 // from qc_subcheck_init.
		 qc_subcheck parent = with_state("p", STATE_OK);
		 qc_add_subcheck_to_subcheck(&parent, qc_subcheck_init());
	 },
	 "result_tree.cpp - qc_add_subcheck_to_subcheck #N: Sub check output is NULL"},
	{"a subcheck without output added to a check",
	 [] {
		 qc_check check = qc_check_init();
		 qc_add_subcheck_to_check(&check, qc_subcheck_init());
	 },
	 "result_tree.cpp - qc_add_subcheck_to_check #N: Sub check output is NULL"},
	{"a subcheck added to no check", [] { qc_add_subcheck_to_check(nullptr, with_state("a", STATE_OK)); },
	 "result_tree.cpp - qc_add_subcheck_to_check #N: check is NULL"},
	{"arguments set before the context exists", [] { vx_set_args(0, nullptr); }, "This requires vx_init to be called"},
	{"a context without a name", [] { vx_init(nullptr, 0, nullptr); }, "context.cpp - vx_init #N: plugin name is NULL"},
	{"a value with a tag outside the enumeration written",
	 [] { pd_value_to_string(typed(static_cast<pd_value_type>(7))); }, "Invalid qc_perfdata mode\n"},
	{"a value without type written", [] { pd_value_to_string(typed(PD_TYPE_NONE)); },
	 "perfdata_value.cpp - pd_value_to_string #N: value has no type"},
	{"two values without type compared", [] { cmp_perfdata_value(typed(PD_TYPE_NONE), typed(PD_TYPE_NONE)); },
	 "Error in perfdata_value.cpp line: N!"},
	{"a value without type compared with an integer",
	 [] { cmp_perfdata_value(typed(PD_TYPE_NONE), typed(PD_TYPE_INT)); },
	 "perfdata_value.cpp - cmp_perfdata_value #N: value has no valid type"},
	{"a finite range start without type written",
	 [] {
		 // Zeroed, the range has a finite start whose value has no type. Making the end infinite
		 // takes the end out of play, so the start is what gets reported. The next case mirrors
		 // this for the end.
		 qc_range range{};
		 range.end_infinity = true;
		 qc_range_to_string(range);
	 },
	 "perfdata_value.cpp - qc_range_to_string #N: finite range start has no type"},
	{"a finite range end without type written",
	 [] {
		 qc_range range{};
		 range.start_infinity = true;
		 qc_range_to_string(range);
	 },
	 "perfdata_value.cpp - qc_range_to_string #N: finite range end has no type"},
	{"a record without label written",
	 [] {
		 qc_perfdata record = int_record("x", 1);
		 record.label = nullptr;
		 pd_to_string(record);
	 },
	 "perfdata_record.cpp - pd_to_string #N: label is NULL"},
	{"a record without value written",
	 [] {
		 // The reverse of the case above: a label but no value. The expected frame pairs the
		 // function pd_to_string with perfdata_value.cpp, where the missing label is reported from
		 // perfdata_record.cpp.
		 qc_perfdata record = perfdata_init();
		 record.label = "x";
		 pd_to_string(record);
	 },
	 "perfdata_value.cpp - pd_to_string #N: value has no type"},
	{"a present maximum without type written",
	 [] {
		 qc_perfdata record = int_record("x", 1);
		 // int_record leaves the maximum without a type. Only the flag makes the writer look at
		 // it, so the same record without this line is written normally.
		 record.max_present = true;
		 pd_to_string(record);
	 },
	 "perfdata_value.cpp - pd_to_string #N: value has no type"},
	{"an append to no list", [] { pd_list_append(nullptr, int_record("x", 1)); },
	 "perfdata_list.cpp - pd_list_append #N: list is NULL"},
	{"a list still holding its empty slot written",
	 [] {
		 static pd_list *empty = pd_list_init(); // reachable when the process ends
		 pd_list_to_string(*empty);
	 },
	 "perfdata_list.cpp - pd_list_to_string #N: list holds no record"},
	{"thresholds put into no record",
	 [] {
		 // An empty pair is a valid argument here, which leaves the null record as the one thing
		 // to report.
		 qc_thresholds pair{};
		 qc_pd_apply_thresholds(nullptr, &pair);
	 },
	 "record_thresholds.cpp - qc_pd_apply_thresholds #N: record is NULL"},
	{"no older thresholds put into a record",
	 [] {
		 qc_perfdata record = int_record("x", 1);
		 qc_pd_apply_older_thresholds(&record, nullptr);
	 },
	 "record_thresholds.cpp - qc_pd_apply_older_thresholds #N: thresholds are NULL"},
	{"thresholds judging a record without value",
	 [] {
		 // The pair needs a real range, since the message comes from qc_check_range, which judges
		 // the value against it. The pair only points at the range, so the range must live as long
		 // as the pair is used.
		 qc_range warning = parse_qc_range_string("10");
		 qc_thresholds pair{&warning, nullptr};
		 qc_perfdata record = perfdata_init();
		 qc_pd_apply_thresholds(&record, &pair);
	 },
	 "threshold_checks.cpp - qc_check_range #N: value has no type"},
	{"a record without label in a rendered tree",
	 [] {
		 // Gives the same text as writing the record directly, but reached from qc_fmt_output:
		 // rendering a tree does not drop or hide a record it cannot write.
		 qc_perfdata record = int_record("x", 1);
		 record.label = nullptr;
		 qc_fmt_output(check_of({with_records(with_state("a", STATE_OK), {record})}));
	 },
	 "perfdata_record.cpp - pd_to_string #N: label is NULL"},
};

class FatalPath : public ::testing::TestWithParam<FatalCase> {};

// Source line numbers are taken out before comparing, so that edits to the library do not break
// the table. A "#123:" becomes "#N:", the form used in the expected texts.
TEST_P(FatalPath, EndsWithItsMessageAndStatus3) {
	const FatalCase &c = GetParam();
	auto outcome = run_until_exit(c.body);
	EXPECT_EQ(outcome.exit_status, 3) << c.what;
	std::string expected = c.expected_stdout;
	std::string actual = without_line_numbers(outcome.out);
	// "line: %d!" carries a line number too.
	if (actual.rfind("Error in ", 0) == 0) {
		// The 6 is the length of "line: ". For example "Error in perfdata_value.cpp line: 57!"
		// becomes "Error in perfdata_value.cpp line: N!".
		actual = actual.substr(0, actual.find("line: ") + 6) + "N!";
	}
	EXPECT_EQ(actual, expected) << c.what;
}

// Makes each row a test of its own, so a row that fails does not keep the later ones from running.
INSTANTIATE_TEST_SUITE_P(Core, FatalPath, ::testing::ValuesIn(cases), qc::testing::case_name<FatalCase>);

} // namespace
