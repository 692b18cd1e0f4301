// Rendering a check in its three layouts, printing it and ending with it.
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "texts.h"

#include "case_name.h"
#include "child_process.h"
#include <qcplugin/output.h>
#include "tree_builders.h"
#include <qcplugin/utils_base.h>

namespace {

using qc::testing::check_of;
using qc::testing::int_record;
using qc::testing::run_in_child;
using qc::testing::rendered;
using qc::testing::with_children;
using qc::testing::with_default;
using qc::testing::with_records;
using qc::testing::with_state;

qc_subcheck foobar_with_foo() {
	return with_records(with_state("foobar", STATE_WARNING), {int_record("foo", 23, "s")});
}

struct RenderCase {
	const char *what;
	std::function<qc_check()> build;
	const char *expected;
};

class Rendering : public ::testing::TestWithParam<RenderCase> {};

TEST_P(Rendering, GivesTheExpectedText) {
	const RenderCase &c = GetParam();
	qc_check check = c.build();
	EXPECT_EQ(rendered(check), c.expected) << c.what;
	EXPECT_EQ(rendered(check), c.expected) << c.what << ", rendered again";
}

const RenderCase multi_line_cases[] = {
	{"one subcheck without records has no bar line",
	 [] { return check_of({with_state("foobar", STATE_WARNING)}); },
	 "[WARNING] - ok=0, warning=1, critical=0, unknown=0\n\t\\_[WARNING] - foobar\n"},
	{"a child without records adds a blank after its parent's records",
	 [] { return check_of({with_children(foobar_with_foo(), {with_state("baz", STATE_OK)})}); },
	 "[WARNING] - ok=0, warning=1, critical=0, unknown=0\n\t\\_[WARNING] - foobar\n\t\t\\_[OK] - baz\n|foo=23s;;; \n"},
	{"records of every level in depth-first order",
	 [] {
		 qc_subcheck level3 = with_records(with_state("level3", STATE_OK), {});
		 qc_perfdata float_me = perfdata_init();
		 float_me.label = "floatMe";
		 qc_add_perfdata_to_subcheck(&level3, qc_set_pd_value_double(float_me, 1024.1024));
		 level3 = with_children(level3, {with_state("level4", STATE_OK)});
		 qc_subcheck baz =
			 with_children(with_records(with_state("baz", STATE_OK), {int_record("baz", 1024, "B")}), {level3});
		 return check_of({with_children(foobar_with_foo(), {baz})});
	 },
	 "[WARNING] - ok=0, warning=1, critical=0, unknown=0\n\t\\_[WARNING] - foobar\n\t\t\\_[OK] - baz\n"
	 "\t\t\t\\_[OK] - level3\n\t\t\t\t\\_[OK] - level4\n|foo=23s;;; baz=1024B;;; floatMe=1024.102400;;; \n"},
	{"an empty line between top-level blocks",
	 [] { return check_of({with_state("a", STATE_OK), with_children(with_state("b", STATE_OK), {with_state("c", STATE_OK)})}); },
	 "[OK] - ok=2, warning=0, critical=0, unknown=0\n\t\\_[OK] - a\n\n\t\\_[OK] - b\n\t\t\\_[OK] - c\n"},
	{"a parent without records passes its child's records on without a blank",
	 [] { return check_of({with_children(with_state("p", STATE_OK), {with_records(with_state("c", STATE_OK), {int_record("x", 1)})})}); },
	 "[OK] - ok=1, warning=0, critical=0, unknown=0\n\t\\_[OK] - p\n\t\t\\_[OK] - c\n|x=1;;;\n"},
	{"only the second top-level subcheck has records: a blank after the bar",
	 [] { return check_of({with_state("a", STATE_OK), with_records(with_state("b", STATE_OK), {int_record("b", 2)})}); },
	 "[OK] - ok=2, warning=0, critical=0, unknown=0\n\t\\_[OK] - a\n\n\t\\_[OK] - b\n| b=2;;;\n"},
	{"only the first top-level subcheck has records: a blank before the newline",
	 [] { return check_of({with_records(with_state("a", STATE_OK), {int_record("a", 1)}), with_state("b", STATE_OK)}); },
	 "[OK] - ok=2, warning=0, critical=0, unknown=0\n\t\\_[OK] - a\n\n\t\\_[OK] - b\n|a=1;;; \n"},
	{"several records of one subcheck and of two top-level ones",
	 [] {
		 return check_of({with_records(with_state("a", STATE_OK), {int_record("a1", 1), int_record("a2", 2)}),
				  with_records(with_state("b", STATE_OK), {int_record("b", 3)})});
	 },
	 "[OK] - ok=2, warning=0, critical=0, unknown=0\n\t\\_[OK] - a\n\n\t\\_[OK] - b\n|a1=1;;; a2=2;;; b=3;;;\n"},
	{"no records anywhere in several top-level subchecks: no bar part at all",
	 [] { return check_of({with_state("a", STATE_OK), with_state("b", STATE_OK), with_state("c", STATE_OK)}); },
	 "[OK] - ok=3, warning=0, critical=0, unknown=0\n\t\\_[OK] - a\n\n\t\\_[OK] - b\n\n\t\\_[OK] - c\n"},
	{"lines show the stored state, the first line the computed one",
	 [] { return check_of({with_default("fs", STATE_CRITICAL)}); },
	 "[CRITICAL] - ok=1, warning=0, critical=0, unknown=0\n\t\\_[OK] - fs\n"},
	{"an own summary replaces the counts, and DEPENDENT renders",
	 [] {
		 qc_check check = check_of({with_state("db", STATE_DEPENDENT)});
		 qc_add_summary(&check, "all databases");
		 return check;
	 },
	 "[DEPENDENT] - all databases\n\t\\_[DEPENDENT] - db\n"},
	{"an empty own summary counts as set",
	 [] {
		 qc_check check = check_of({with_state("a", STATE_OK)});
		 qc_add_summary(&check, "");
		 return check;
	 },
	 "[OK] - \n\t\\_[OK] - a\n"},
	{"output and summary texts are inserted as they are",
	 [] {
		 qc_check check = check_of({with_state("a|b\nc", STATE_OK)});
		 qc_add_summary(&check, "x|y");
		 return check;
	 },
	 "[OK] - x|y\n\t\\_[OK] - a|b\nc\n"},
	{"a check without subchecks shows UNKNOWN with all counts 0", [] { return qc_check_init(); },
	 "[UNKNOWN] - ok=0, warning=0, critical=0, unknown=0"},
};
INSTANTIATE_TEST_SUITE_P(MultiLine, Rendering, ::testing::ValuesIn(multi_line_cases), qc::testing::case_name<RenderCase>);

const RenderCase one_line_cases[] = {
	{"classic: each top-level output, then the bar part on the same line",
	 [] {
		 return check_of({with_children(foobar_with_foo(), {with_state("baz", STATE_OK)}), with_state("other", STATE_OK)},
				 CLASSIC_FORMAT);
	 },
	 "WARNING: ok=1, warning=1, critical=0, unknown=0 - foobar - other|foo=23s;;;  \n"},
	{"classic without records has no newline",
	 [] { return check_of({with_state("a", STATE_OK), with_state("b", STATE_CRITICAL)}, CLASSIC_FORMAT); },
	 "CRITICAL: ok=1, warning=0, critical=1, unknown=0 - a - b"},
	{"classic collects records of nested levels",
	 [] {
		 return check_of({with_children(with_state("p", STATE_OK), {with_records(with_state("c", STATE_OK), {int_record("deep", 7)})})},
				 CLASSIC_FORMAT);
	 },
	 "OK: ok=1, warning=0, critical=0, unknown=0 - p|deep=7;;;\n"},
	{"summary only ignores subcheck lines and records",
	 [] { return check_of({foobar_with_foo()}, SUMMARY_ONLY); }, "WARNING: ok=0, warning=1, critical=0, unknown=0"},
	{"summary only with an own summary",
	 [] {
		 qc_check check = check_of({with_state("a", STATE_CRITICAL)}, SUMMARY_ONLY);
		 qc_add_summary(&check, "disk full");
		 return check;
	 },
	 "CRITICAL: disk full"},
	{"classic and summary only of a check without subchecks",
	 [] {
		 qc_check check = qc_check_init();
		 check.format = CLASSIC_FORMAT;
		 return check;
	 },
	 "UNKNOWN: ok=0, warning=0, critical=0, unknown=0"},
};
INSTANTIATE_TEST_SUITE_P(OneLine, Rendering, ::testing::ValuesIn(one_line_cases), qc::testing::case_name<RenderCase>);

TEST(Layouts, AnotherLayoutAfterChangingTheFormat) {
	qc_check check = check_of({foobar_with_foo()});
	std::string multi_line = rendered(check);
	check.format = SUMMARY_ONLY;
	EXPECT_EQ(rendered(check), "WARNING: ok=0, warning=1, critical=0, unknown=0");
	check.format = ICINGA2_FORMAT;
	EXPECT_EQ(rendered(check), multi_line);
}

TEST(Summary, CountsStoredStatesOfTopLevelSubchecksOnly) {
	qc_check check = check_of({with_state("a", STATE_OK), with_default("never set", STATE_CRITICAL),
				   with_children(with_state("w", STATE_WARNING), {with_state("hidden", STATE_CRITICAL)}),
				   with_state("c", STATE_CRITICAL), with_state("u", STATE_UNKNOWN)});
	char *summary = get_subcheck_summary(check);
	EXPECT_STREQ(summary, "ok=2, warning=1, critical=1, unknown=1");
	std::free(summary);
}

TEST(Printing, WritesTheTextAndANewline) {
	auto outcome = run_in_child([] {
		qc_print_output(check_of({with_state("foobar", STATE_WARNING)}));
		return 0;
	});
	EXPECT_EQ(outcome.out, "[WARNING] - ok=0, warning=1, critical=0, unknown=0\n\t\\_[WARNING] - foobar\n\n");
}

TEST(Printing, ExitEndsWithTheComputedState) {
	const std::pair<qc_state_enum, int> cases[] = {
		{STATE_OK, 0}, {STATE_WARNING, 1}, {STATE_CRITICAL, 2}, {STATE_UNKNOWN, 3}, {STATE_DEPENDENT, 4}};
	for (const auto &[state, status] : cases) {
		auto outcome = run_in_child([state = state]() -> int {
			qc_check check = check_of({with_state("x", state)}, CLASSIC_FORMAT);
			qc_add_summary(&check, "done");
			qc_exit(check);
		});
		EXPECT_EQ(outcome.exit_status, status);
		EXPECT_EQ(outcome.out, std::string(state_text(state)) + ": done - x\n");
	}
}

} // namespace
