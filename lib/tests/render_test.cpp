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
	// Its children and siblings in the rows below have mostly no records of their own, so the
	// blanks they add after foo=23s;;; show in the expected texts.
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
	// The builder runs here, once for each row, so no row sees a check that another one has
	// rendered.
	qc_check check = c.build();
	EXPECT_EQ(rendered(check), c.expected) << c.what;
	// Rendering must leave the check as it was: a renderer that changed states, texts or records
	// on its way would give another text the second time.
	EXPECT_EQ(rendered(check), c.expected) << c.what << ", rendered again";
}

// The blanks in the bar line are part of what is tested. Records of one subcheck are parted by one
// blank, a child without records adds one after its parent's records, and between top-level
// subchecks there is one even if one side has no records. Hence "| b=2;;;" when just the second
// has some and "|a=1;;; " when just the first has. Without a record in the whole tree the bar goes
// too.
const RenderCase multi_line_cases[] = {
	{"one subcheck without records has no bar line",
	 [] { return check_of({with_state("foobar", STATE_WARNING)}); },
	 "[WARNING] - ok=0, warning=1, critical=0, unknown=0\n\t\\_[WARNING] - foobar\n"},
	{"a child without records adds a blank after its parent's records",
	 [] { return check_of({with_children(foobar_with_foo(), {with_state("baz", STATE_OK)})}); },
	 "[WARNING] - ok=0, warning=1, critical=0, unknown=0\n\t\\_[WARNING] - foobar\n\t\t\\_[OK] - baz\n|foo=23s;;; \n"},
	{"records of every level in depth-first order",
	 [] {
		 // The tree is put together from the deepest level up, since each helper returns the
		 // finished subcheck that the next one takes in.
		 qc_subcheck level3 = with_records(with_state("level3", STATE_OK), {});
		 qc_perfdata float_me = perfdata_init();
		 float_me.label = "floatMe";
		 // A double is written with six decimals, so 1024.1024 appears as 1024.102400.
		 qc_add_perfdata_to_subcheck(&level3, qc_set_pd_value_double(float_me, 1024.1024));
		 // level4 has no records, and that is where the blank before the final newline comes from.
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
	{"a subcheck without explicit state shows its default state",
	 [] { return check_of({with_default("fs", STATE_CRITICAL)}); },
	 "[CRITICAL] - ok=0, warning=0, critical=1, unknown=0\n\t\\_[CRITICAL] - fs\n"},
	{"lines and counts show computed states, in the order of the lines",
	 [] {
		 // No state is set at all, neither explicit nor default, and such a subcheck counts and
		 // shows as UNKNOWN.
		 qc_subcheck never_set = qc_subcheck_init();
		 never_set.output = "never set";
		 // The default OK holds only without children. Here "a" becomes WARNING through x, and
		 // "follows" takes CRITICAL from "failed", the worse of its two children.
		 qc_subcheck follows = with_children(with_default("follows", STATE_OK),
						     {with_children(with_default("a", STATE_OK), {with_state("x", STATE_WARNING)}),
						      with_state("failed", STATE_CRITICAL)});
		 // An explicit state wins over the children: this one counts as WARNING although the line
		 // below it shows CRITICAL.
		 qc_subcheck pinned = with_children(with_state("pinned", STATE_WARNING), {with_default("under", STATE_CRITICAL)});
		 // Two of the three differ from what their defaults would suggest, and the counts have to
		 // agree with the lines. The check is CRITICAL although one subcheck is UNKNOWN, so
		 // UNKNOWN does not outrank CRITICAL.
		 return check_of({follows, never_set, pinned});
	 },
	 "[CRITICAL] - ok=0, warning=1, critical=1, unknown=1\n"
	 "\t\\_[CRITICAL] - follows\n\t\t\\_[WARNING] - a\n\t\t\t\\_[WARNING] - x\n\t\t\\_[CRITICAL] - failed\n"
	 "\n\t\\_[UNKNOWN] - never set\n"
	 "\n\t\\_[WARNING] - pinned\n\t\t\\_[CRITICAL] - under\n"},
	{"an own summary replaces the counts, and DEPENDENT renders",
	 [] {
		 // The four counts have no place for DEPENDENT, but it still becomes the state of the
		 // check.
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
	{"a check without subchecks shows UNKNOWN with all counts 0", [] { return qc_check_init(); },
	 "[UNKNOWN] - ok=0, warning=0, critical=0, unknown=0"},
};
INSTANTIATE_TEST_SUITE_P(MultiLine, Rendering, ::testing::ValuesIn(multi_line_cases), qc::testing::case_name<RenderCase>);

// The classic layout ends in a newline just when it has a bar part, and the summary-only layout
// has neither. Nested outputs are not shown in classic, but their records are: "c" is missing from
// the line while deep=7;;; is there.
const RenderCase one_line_cases[] = {
	{"classic: each top-level output, then the bar part on the same line",
	 [] {
		 // Two blanks follow foo=23s;;;: one for the child "baz" and one for "other", neither of
		 // which has records.
		 return check_of({with_children(foobar_with_foo(), {with_state("baz", STATE_OK)}), with_state("other", STATE_OK)},
				 CLASSIC_FORMAT);
	 },
	 "WARNING: ok=1, warning=1, critical=0, unknown=0 - foobar - other|foo=23s;;;  \n"},
	{"classic counts computed states",
	 [] { return check_of({with_default("fs", STATE_CRITICAL), with_state("a", STATE_OK)}, CLASSIC_FORMAT); },
	 "CRITICAL: ok=1, warning=0, critical=1, unknown=0 - fs - a"},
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
		 // Switching the format replaces the brackets and the dash of "[UNKNOWN] - " by "UNKNOWN:
		 // "; the counts stay the same.
		 check.format = CLASSIC_FORMAT;
		 return check;
	 },
	 "UNKNOWN: ok=0, warning=0, critical=0, unknown=0"},
};
INSTANTIATE_TEST_SUITE_P(OneLine, Rendering, ::testing::ValuesIn(one_line_cases), qc::testing::case_name<RenderCase>);

// Texts a plugin reports often come from its data. Each row renders one
// subcheck (explicit OK) holding one record with the value 1. The texts are
// literals in read-only memory, so a renderer writing to them would crash.
struct HostileCase {
	const char *what;
	const char *summary; // NULL: the counts
	const char *output;
	const char *label;
	const char *unit;
	const char *multi_line;
	const char *classic;
	const char *summary_only;
};

class HostileTexts : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileTexts, CannotForgeLinesOrRecords) {
	const HostileCase &c = GetParam();
	// The value is 1 in each row, so a unit that starts with a digit would turn it into another
	// number: "5B" after it would read as 15B.
	qc_perfdata record = int_record(c.label, 1, c.unit);
	qc_check check = check_of({with_records(with_state(c.output, STATE_OK), {record})});
	// The field is set directly, so a null summary leaves the check with its counts.
	check.summary = c.summary;
	const std::pair<qc_output_format, const char *> layouts[] = {
		{ICINGA2_FORMAT, c.multi_line}, {CLASSIC_FORMAT, c.classic}, {SUMMARY_ONLY, c.summary_only}};
	// One check goes through all three layouts in turn and just its format changes, so a text
	// altered by one layout would show in the next.
	for (const auto &[format, expected] : layouts) {
		check.format = format;
		EXPECT_EQ(rendered(check), expected) << c.what << ", format " << format;
	}
}

// This is the summary of one top-level subcheck with an explicit OK, for the rows that set no
// summary.
#define QC_COUNTS "ok=1, warning=0, critical=0, unknown=0"

// Bytes are replaced one for one and never dropped or merged: "\r\n|" in a summary becomes three
// blanks. In labels and units the replacement is "_", because a blank would split a record. The
// unit "5B;1;1 x=7|" becomes "_B_1_1_x_7_": the digit goes at the start, where it would join the
// value, and stays further in. An apostrophe in a label is doubled and the label quoted. Literals
// are split after a hex escape where the next letter, such as "b", would count as a hex digit.
const HostileCase hostile_cases[] = {
	{.what = "a bar in an output cannot start the performance data",
	 .summary = nullptr,
	 .output = "a|forged=666",
	 .label = "in",
	 .unit = nullptr,
	 .multi_line = "[OK] - " QC_COUNTS "\n\t\\_[OK] - a forged=666\n|in=1;;;\n",
	 .classic = "OK: " QC_COUNTS " - a forged=666|in=1;;;\n",
	 .summary_only = "OK: " QC_COUNTS},
	{.what = "a line break in an output cannot forge a subcheck line",
	 .summary = nullptr,
	 .output = "eth0\n\t\\_[CRITICAL] - forged",
	 .label = "in",
	 .unit = nullptr,
	 .multi_line = "[OK] - " QC_COUNTS "\n\t\\_[OK] - eth0  \\_[CRITICAL] - forged\n|in=1;;;\n",
	 .classic = "OK: " QC_COUNTS " - eth0  \\_[CRITICAL] - forged|in=1;;;\n",
	 .summary_only = "OK: " QC_COUNTS},
	{.what = "the summary stays one line and holds no bar",
	 .summary = "disks\r\n|x=1",
	 .output = "sda",
	 .label = "in",
	 .unit = nullptr,
	 .multi_line = "[OK] - disks   x=1\n\t\\_[OK] - sda\n|in=1;;;\n",
	 .classic = "OK: disks   x=1 - sda|in=1;;;\n",
	 .summary_only = "OK: disks   x=1"},
	{.what = "every control byte and DEL becomes a blank",
	 .summary = "\x1b[31mred\x7f",
	 .output = "a\x01" "b\x1f" "c\td\ve",
	 .label = "in",
	 .unit = nullptr,
	 .multi_line = "[OK] -  [31mred \n\t\\_[OK] - a b c d e\n|in=1;;;\n",
	 .classic = "OK:  [31mred  - a b c d e|in=1;;;\n",
	 .summary_only = "OK:  [31mred "},
	{.what = "a label with a bar or a line break, quoted or not",
	 .summary = "s",
	 .output = "o",
	 .label = "in|out\n",
	 .unit = nullptr,
	 .multi_line = "[OK] - s\n\t\\_[OK] - o\n|in_out_=1;;;\n",
	 .classic = "OK: s - o|in_out_=1;;;\n",
	 .summary_only = "OK: s"},
	{.what = "a unit that would split the fields or extend the number",
	 .summary = "s",
	 .output = "o",
	 .label = "in",
	 .unit = "5B;1;1 x=7|",
	 .multi_line = "[OK] - s\n\t\\_[OK] - o\n|in=1_B_1_1_x_7_;;;\n",
	 .classic = "OK: s - o|in=1_B_1_1_x_7_;;;\n",
	 .summary_only = "OK: s"},
	{.what = "texts without such bytes are unchanged",
	 .summary = "/var: 81% used; it's fine #1 = ok",
	 .output = "Gr\xc3\xb6\xc3\x9f" "e \xc3\xbc" "ber 9000 \xe2\x82\xac, a=b; 'c' #2",
	 .label = "my disk's /var",
	 .unit = "\xc2\xb0" "C",
	 .multi_line = "[OK] - /var: 81% used; it's fine #1 = ok\n\t\\_[OK] - Gr\xc3\xb6\xc3\x9f" "e \xc3\xbc"
		       "ber 9000 \xe2\x82\xac, a=b; 'c' #2\n|'my disk''s /var'=1\xc2\xb0" "C;;;\n",
	 .classic = "OK: /var: 81% used; it's fine #1 = ok - Gr\xc3\xb6\xc3\x9f" "e \xc3\xbc"
		    "ber 9000 \xe2\x82\xac, a=b; 'c' #2|'my disk''s /var'=1\xc2\xb0" "C;;;\n",
	 .summary_only = "OK: /var: 81% used; it's fine #1 = ok"},
};

#undef QC_COUNTS

INSTANTIATE_TEST_SUITE_P(AllLayouts, HostileTexts, ::testing::ValuesIn(hostile_cases), qc::testing::case_name<HostileCase>);

// Texts are screened many bytes at a time: a byte to mend is found at every
// place of texts of every length up to several such steps, in the output,
// the label and the unit alike.
TEST(MendedTexts, AtEveryPlaceOfEveryLength) {
	// These are single characters and not a string, so sizeof gives 5, with no terminating NUL
	// among them.
	const char breakers[] = {'\n', '|', '\x7f', '\x01', '\r'};
	for (std::size_t length = 1; length <= 40; ++length) {
		for (std::size_t place = 0; place < length; ++place) {
			// The sum walks through the five bytes as the place moves, so from length 5 on each of
			// them occurs in each length. Length 7 at place 4, for example, gives index 11 % 5 =
			// 1, the bar.
			char breaker = breakers[(length + place) % sizeof breakers];
			std::string output(length, 'o');
			std::string label(length, 'l');
			std::string unit(length, 'u');
			output[place] = label[place] = breaker;
			// The unit gets a semicolon instead, which would end the field of the value and start
			// the next one.
			unit[place] = ';';
			// The record is given plain pointers into these strings, so they must stay alive and
			// unchanged until the text is rendered.
			qc_perfdata record = int_record(label.c_str(), 1, unit.c_str());
			qc_check check = check_of({with_records(with_state(output.c_str(), STATE_OK), {record})});
			// The expected texts are made from copies: mending the originals in place would hand
			// the renderer texts with nothing left to mend.
			std::string mended_output = output;
			std::string mended_label = label;
			std::string mended_unit = unit;
			// The three replacements keep the length, so each expected part differs from its
			// source in this one byte.
			mended_output[place] = ' ';
			mended_label[place] = '_';
			mended_unit[place] = '_';
			EXPECT_EQ(rendered(check), "[OK] - ok=1, warning=0, critical=0, unknown=0\n\t\\_[OK] - " + mended_output + "\n|" +
							   mended_label + "=1" + mended_unit + ";;;\n")
				<< "length " << length << ", byte " << static_cast<int>(breaker) << " at " << place;
		}
	}
}

TEST(Layouts, AnotherLayoutAfterChangingTheFormat) {
	// The subcheck has a line and a record, both missing from the summary-only text. They must be
	// back once the format is changed again.
	qc_check check = check_of({foobar_with_foo()});
	std::string multi_line = rendered(check);
	check.format = SUMMARY_ONLY;
	EXPECT_EQ(rendered(check), "WARNING: ok=0, warning=1, critical=0, unknown=0");
	check.format = ICINGA2_FORMAT;
	EXPECT_EQ(rendered(check), multi_line);
}

TEST(Summary, CountsComputedStatesOfTopLevelSubchecksOnly) {
	qc_subcheck never_set = qc_subcheck_init();
	never_set.output = "never set";
	// CRITICAL is counted three times: for the default state, for "follows" through its failed
	// child, and for "c". "hidden" adds nothing, as its parent is pinned to WARNING and is the one
	// counted. "u" and the subcheck without a state make the two UNKNOWN.
	qc_check check = check_of({with_state("a", STATE_OK), with_default("default critical", STATE_CRITICAL),
				   with_children(with_state("w", STATE_WARNING), {with_state("hidden", STATE_CRITICAL)}),
				   with_children(with_default("follows", STATE_OK), {with_state("failed", STATE_CRITICAL)}),
				   with_state("c", STATE_CRITICAL), with_state("u", STATE_UNKNOWN), never_set});
	char *summary = get_subcheck_summary(check);
	EXPECT_STREQ(summary, "ok=1, warning=1, critical=3, unknown=2");
	// The summary is allocated for the caller, who has to free it.
	std::free(summary);
}

TEST(Printing, WritesTheTextAndANewline) {
	auto outcome = run_in_child([] {
		qc_print_output(check_of({with_state("foobar", STATE_WARNING)}));
		return 0;
	});
	// The multi-line text already ends in a newline, so the added one leaves an empty line at the
	// end.
	EXPECT_EQ(outcome.out, "[WARNING] - ok=0, warning=1, critical=0, unknown=0\n\t\\_[WARNING] - foobar\n\n");
}

TEST(Printing, ExitEndsWithTheComputedState) {
	const std::pair<qc_state_enum, int> cases[] = {
		{STATE_OK, 0}, {STATE_WARNING, 1}, {STATE_CRITICAL, 2}, {STATE_UNKNOWN, 3}, {STATE_DEPENDENT, 4}};
	for (const auto &[state, status] : cases) {
		// The return type is written out because the body has no return statement: qc_exit ends
		// the process, and the type would otherwise be deduced as void.
		auto outcome = run_in_child([state = state]() -> int {
			// A classic text without records has no newline of its own, so the single one expected
			// below is the one qc_exit adds.
			qc_check check = check_of({with_state("x", state)}, CLASSIC_FORMAT);
			qc_add_summary(&check, "done");
			qc_exit(check);
		});
		// The state is passed on unchanged as the exit status, so DEPENDENT ends with 4.
		EXPECT_EQ(outcome.exit_status, status);
		EXPECT_EQ(outcome.out, std::string(state_text(state)) + ": done - x\n");
	}
}

} // namespace
