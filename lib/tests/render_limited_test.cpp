// Rendering a check within a number of bytes, and the limit qc_exit reads
// from the environment.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child_process.h"
#include "internal/render_marks.h"
#include "texts.h"
#include "tree_builders.h"
#include <qcplugin/output.h>

namespace {

using qc::testing::check_of;
using qc::testing::int_record;
using qc::testing::run_until_exit;
using qc::testing::taken;
using qc::testing::with_children;
using qc::testing::with_records;
using qc::testing::with_state;

// Sizes in this test count bytes without the terminating NUL, in the text as in the limit: the 111
// bytes of two_blocks fit whole into a limit of 111.
std::string limited(const qc_check &check, std::size_t limit) { return taken(qc_fmt_output_limited(check, limit)); }

// Two blocks: an OK one and a CRITICAL one with an OK and a WARNING child,
// records on both top-level subchecks.
qc_check two_blocks() {
	// The children a1, b1 and b2 have no records, and each of them adds a blank to the bar line.
	// With the blank between the two blocks this makes two blanks after x=1;;; and two after
	// y=2;;;. These blanks stay when the lines of the children are left out.
	qc_subcheck a = with_records(with_children(with_state("a", STATE_OK), {with_state("a1", STATE_OK)}), {int_record("x", 1)});
	qc_subcheck b = with_records(
		with_children(with_state("b", STATE_CRITICAL), {with_state("b1", STATE_OK), with_state("b2", STATE_WARNING)}),
		{int_record("y", 2)});
	// The OK block stands first, so leaving it out has to take along the empty line that parts it
	// from the CRITICAL block; b then follows the first line directly.
	qc_check check = check_of({a, b});
	qc_add_summary(&check, "s");
	return check;
}

// One subcheck whose records are longer than the rest of the text.
qc_check long_records(qc_output_format format) {
	// Each record renders to 35 bytes, so the bar line takes 109 with its bar, two blanks and
	// newline. Leaving out the subcheck line alone does not help: it saves 20 bytes, while the
	// note "(1 subcheck left out)" and its newline cost 22. Records therefore have to go too.
	qc_check check = check_of({with_records(with_state("root", STATE_WARNING),
						{int_record("used_bytes_on_the_root_volume", 1, "B"),
						 int_record("free_bytes_on_the_root_volume", 2, "B"),
						 int_record("inodes_used_on_the_root_volume", 3)})},
				  format);
	qc_add_summary(&check, "disks");
	return check;
}

// An explicit OK over a CRITICAL child: the parent must stay as long as the
// child does, or the child would seem to belong to the block above.
qc_check pinned_parent() {
	// The whole text has 80 bytes. At 79, leaving out "fine" alone would give 86 because of the
	// note, so "other" goes as well and 70 remain.
	qc_check check = check_of({with_children(with_state("pinned", STATE_OK), {with_state("bad", STATE_CRITICAL), with_state("fine", STATE_OK)}),
				   with_state("other", STATE_OK)});
	qc_add_summary(&check, "s");
	return check;
}

// Twelve top-level subchecks, the sixth CRITICAL: counts of two digits.
qc_check twelve_interfaces() {
	static const char *const names[] = {"if00", "if01", "if02", "if03", "if04", "if05",
					    "if06", "if07", "if08", "if09", "if10", "if11"};
	qc_check check = qc_check_init();
	for (const char *name : names) {
		// The whole text has 224 bytes: 27 for the first line, 15 for each of eleven OK lines, 21
		// for the CRITICAL line and 11 empty lines.
		qc_add_subcheck_to_check(&check, with_state(name, std::strcmp(name, "if05") == 0 ? STATE_CRITICAL : STATE_OK));
	}
	qc_add_summary(&check, "12 interfaces");
	return check;
}

qc_check interfaces_classic() {
	// In the classic layout each subcheck is a piece of " - " and its output, without its state.
	// The text has 62 bytes: 20 for "CRITICAL: interfaces", 10 for each OK piece and 12 for the
	// CRITICAL one.
	qc_check check = check_of({with_state("eth0 up", STATE_OK), with_state("eth1 down", STATE_CRITICAL),
				   with_state("eth2 up", STATE_OK), with_state("eth3 up", STATE_OK)},
				  CLASSIC_FORMAT);
	qc_add_summary(&check, "interfaces");
	return check;
}

qc_check summary_only(const char *summary) {
	// The subcheck is not printed in this layout. It gives the check its OK state, and so the four
	// bytes "OK: " ahead of the summary.
	qc_check check = check_of({with_state("x", STATE_OK)}, SUMMARY_ONLY);
	qc_add_summary(&check, summary);
	return check;
}

struct LimitCase {
	const char *what;
	// The table holds builders and not checks, so a tree is built when its test runs and not while
	// the static tables are initialized.
	std::function<qc_check()> build;
	std::size_t limit;
	const char *expected;
};

class Limiting : public ::testing::TestWithParam<LimitCase> {};

// Each text is also what a limit of exactly its own size gives: the size
// worked out for a candidate is the size written.
TEST_P(Limiting, GivesTheExpectedText) {
	const LimitCase &c = GetParam();
	qc_check check = c.build();
	std::string text = limited(check, c.limit);
	EXPECT_EQ(text, c.expected) << c.what;
	// This also catches a row whose expected text is itself longer than its limit, which the
	// comparison above would let pass.
	EXPECT_LE(text.size(), c.limit) << c.what;
	// For example, the row with limit 110 gives 106 bytes, and a limit of 106 must give the same
	// 106. A size estimated even one byte too high would drop a further line here.
	EXPECT_EQ(limited(check, std::strlen(c.expected)), c.expected) << c.what << ", at the text's own size";
}

#define QC_TWO_BLOCKS_FULL                                                                                             \
	"[CRITICAL] - s\n\t\\_[OK] - a\n\t\t\\_[OK] - a1\n\n\t\\_[CRITICAL] - b\n\t\t\\_[OK] - b1\n\t\t\\_[WARNING] - b2\n" \
	"|x=1;;;  y=2;;;  \n"
#define QC_LONG_RECORDS "used_bytes_on_the_root_volume=1B;;; free_bytes_on_the_root_volume=2B;;; inodes_used_on_the_root_volume=3;;;"

// The two_blocks rows step down by setting each limit one byte below the size of the text before.
// Of 111 bytes, a1 and b1 take 28 and the note adds 23, which gives 106; a with its empty line
// takes 13 more, which gives 93; then b2 leaves 74 and b leaves 56. Below that the first line
// stands alone, without its newline. Among OK lines of one depth the later ones go first: if10 and
// if11 go while if00 stays.
const LimitCase multi_line_cases[] = {
	{.what = "the whole text when it fits exactly", .build = two_blocks, .limit = 111,
	 .expected = QC_TWO_BLOCKS_FULL},
	{.what = "no limit to speak of", .build = two_blocks, .limit = SIZE_MAX, .expected = QC_TWO_BLOCKS_FULL},
	{.what = "one byte below: the deepest OK lines go first, the note before the bar line",
	 .build = two_blocks, .limit = 110,
	 .expected = "[CRITICAL] - s\n\t\\_[OK] - a\n\n\t\\_[CRITICAL] - b\n\t\t\\_[WARNING] - b2\n(2 subchecks left out)\n|x=1;;;  y=2;;;  \n"},
	{.what = "then the shallower OK lines, with the empty line of their block", .build = two_blocks, .limit = 105,
	 .expected = "[CRITICAL] - s\n\t\\_[CRITICAL] - b\n\t\t\\_[WARNING] - b2\n(3 subchecks left out)\n|x=1;;;  y=2;;;  \n"},
	{.what = "then the deepest problem lines", .build = two_blocks, .limit = 92,
	 .expected = "[CRITICAL] - s\n\t\\_[CRITICAL] - b\n(4 subchecks left out)\n|x=1;;;  y=2;;;  \n"},
	{.what = "all subcheck lines left out, all records kept", .build = two_blocks, .limit = 73,
	 .expected = "[CRITICAL] - s\n(5 subchecks left out)\n|x=1;;;  y=2;;;  \n"},
	{.what = "the first line alone when the note and the records do not fit", .build = two_blocks, .limit = 55,
	 .expected = "[CRITICAL] - s"},
	{.what = "below the first line's size the first line is cut", .build = two_blocks, .limit = 13,
	 .expected = "[CRITICAL] - "},
	{.what = "a limit of 0 gives the empty text", .build = two_blocks, .limit = 0, .expected = ""},
	{.what = "a parent that holds a problem below it stays while its child does", .build = pinned_parent,
	 .limit = 79, .expected = "[OK] - s\n\t\\_[OK] - pinned\n\t\t\\_[CRITICAL] - bad\n(2 subchecks left out)\n"},
	{.what = "and goes after it", .build = pinned_parent, .limit = 69,
	 .expected = "[OK] - s\n\t\\_[OK] - pinned\n(3 subchecks left out)\n"},
	{.what = "one OK line would cost more than the note saves, so two go", .build = twelve_interfaces, .limit = 223,
	 .expected = "[CRITICAL] - 12 interfaces\n\t\\_[OK] - if00\n\n\t\\_[OK] - if01\n\n\t\\_[OK] - if02\n\n\t\\_[OK] - if03\n\n"
	 "\t\\_[OK] - if04\n\n\t\\_[CRITICAL] - if05\n\n\t\\_[OK] - if06\n\n\t\\_[OK] - if07\n\n\t\\_[OK] - if08\n\n"
	 "\t\\_[OK] - if09\n(2 subchecks left out)\n"},
	{.what = "the last problem line with a count of two digits", .build = twelve_interfaces, .limit = 72,
	 .expected = "[CRITICAL] - 12 interfaces\n\t\\_[CRITICAL] - if05\n(11 subchecks left out)\n"},
	{.what = "one byte below it", .build = twelve_interfaces, .limit = 71,
	 .expected = "[CRITICAL] - 12 interfaces\n(12 subchecks left out)\n"},
	{.what = "records are left out from the end once no line is left",
	 .build = [] { return long_records(ICINGA2_FORMAT); }, .limit = 146,
	 .expected = "[WARNING] - disks\n(1 subcheck and 1 perfdata record left out)\n"
	 "|used_bytes_on_the_root_volume=1B;;; free_bytes_on_the_root_volume=2B;;;\n"},
	{.what = "more records", .build = [] { return long_records(ICINGA2_FORMAT); }, .limit = 134,
	 .expected = "[WARNING] - disks\n(1 subcheck and 2 perfdata records left out)\n|used_bytes_on_the_root_volume=1B;;;\n"},
	{.what = "no record left: no bar line", .build = [] { return long_records(ICINGA2_FORMAT); }, .limit = 99,
	 .expected = "[WARNING] - disks\n(1 subcheck and 3 perfdata records left out)\n"},
	{.what = "a check without subchecks has only its first line to cut", .build = [] { return qc_check_init(); },
	 .limit = 10, .expected = "[UNKNOWN] "},
};
// Both tables run through the same test, so each instantiation needs a prefix of its own.
INSTANTIATE_TEST_SUITE_P(MultiLine, Limiting, ::testing::ValuesIn(multi_line_cases), qc::testing::case_name<LimitCase>);

// The note costs 24 or 25 bytes here with its " - ", more than two OK pieces save: without one
// piece the 62 bytes become 76, without two 67, and without three 57, the first size within 61. In
// the summary-only rows the character sequences end at bytes 8, 10, 15 and 19, so a limit of 14
// falls inside the three-byte one and the cut moves back to 12. The literals are split before "e"
// because a hex escape would take that letter as another digit.
const LimitCase one_line_cases[] = {
	{.what = "classic: OK pieces go first, the note is a piece before the bar", .build = interfaces_classic,
	 .limit = 61, .expected = "CRITICAL: interfaces - eth1 down - (3 subchecks left out)"},
	{.what = "classic: then the problem pieces", .build = interfaces_classic, .limit = 56,
	 .expected = "CRITICAL: interfaces - (4 subchecks left out)"},
	{.what = "classic: then the first line alone", .build = interfaces_classic, .limit = 44,
	 .expected = "CRITICAL: interfaces"},
	{.what = "classic: the records kept stay on the first line",
	 .build = [] { return long_records(CLASSIC_FORMAT); }, .limit = 129,
	 .expected = "WARNING: disks - (1 subcheck and 2 perfdata records left out)|used_bytes_on_the_root_volume=1B;;;\n"},
	{.what = "classic: no record left, no newline", .build = [] { return long_records(CLASSIC_FORMAT); },
	 .limit = 97, .expected = "WARNING: disks - (1 subcheck and 3 perfdata records left out)"},
	{.what = "classic: all records kept as rendered", .build = [] { return long_records(CLASSIC_FORMAT); },
	 .limit = 130, .expected = "WARNING: disks - root|" QC_LONG_RECORDS "\n"},
	{.what = "summary only is cut before a two-byte sequence that would split",
	 .build = [] { return summary_only("Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac\xf0\x9f\x98\x80"); }, .limit = 7,
	 .expected = "OK: Gr"},
	{.what = "summary only keeps a two-byte sequence that ends at the limit",
	 .build = [] { return summary_only("Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac\xf0\x9f\x98\x80"); }, .limit = 8,
	 .expected = "OK: Gr\xc3\xb6"},
	{.what = "summary only is cut before a three-byte sequence",
	 .build = [] { return summary_only("Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac\xf0\x9f\x98\x80"); }, .limit = 14,
	 .expected = "OK: Gr\xc3\xb6\xc3\x9f" "e "},
	{.what = "summary only is cut before a four-byte sequence",
	 .build = [] { return summary_only("Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac\xf0\x9f\x98\x80"); }, .limit = 18,
	 .expected = "OK: Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac"},
	{.what = "bytes that are no UTF-8 are cut at the limit",
	 .build = [] { return summary_only("\x80\x80\x80\x80\x80\x80"); }, .limit = 9,
	 .expected = "OK: \x80\x80\x80\x80\x80"},
};
INSTANTIATE_TEST_SUITE_P(OneLine, Limiting, ::testing::ValuesIn(one_line_cases), qc::testing::case_name<LimitCase>);

#undef QC_TWO_BLOCKS_FULL
#undef QC_LONG_RECORDS

struct EnvironmentCase {
	const char *value; // nullptr: not set
	// True when the value is accepted as a limit; the limit of a refused row is not compared.
	bool taken;
	std::size_t limit;
};

TEST(OutputLimit, IsReadFromTheEnvironmentWhenSensible) {
	// K and KiB count 1024 bytes, so 0.5K is 512. 1G, which is 1073741824, is still accepted and
	// one byte more is not. Zero, a sign, a blank before the number or the unit, and a number too
	// large for 64 bits are refused as a whole, not read in part.
	const EnvironmentCase cases[] = {
		{"8192", true, 8192},
		{"8K", true, 8192},
		{"64KiB", true, 65536},
		{"1", true, 1},
		{"1G", true, 1073741824},
		{"0.5K", true, 512},
		{nullptr, false, 0},
		{"", false, 0},
		{"0", false, 0},
		{"-1", false, 0},
		{" 8192", false, 0},
		{"8 K", false, 0},
		{"lots", false, 0},
		{"1073741825", false, 0},
		{"99999999999999999999999", false, 0},
	};
	for (const EnvironmentCase &c : cases) {
		const char *shown = c.value == nullptr ? "(not set)" : c.value;
		if (c.value == nullptr) {
			// The row before has left its value in the environment, so "not set" needs an explicit
			// removal.
			unsetenv("QC_OUTPUT_LIMIT");
		} else {
			setenv("QC_OUTPUT_LIMIT", c.value, 1);
		}
		// No row expects 7, so finding it afterwards shows that a refused value leaves the
		// caller's variable untouched.
		std::size_t limit = 7;
		EXPECT_EQ(qc::output_limit_from_environment(&limit), c.taken) << shown;
		EXPECT_EQ(limit, c.taken ? c.limit : 7) << shown;
	}
	// The tests of one program share the environment; a value left here would limit what later
	// ones print through qc_exit.
	unsetenv("QC_OUTPUT_LIMIT");
}

// The newline qc_exit writes after the text counts against the limit.
TEST(OutputLimit, BoundsWhatExitPrints) {
	qc_check check = two_blocks();
	std::string full = taken(qc_fmt_output(check));
	// With 112 the 111 bytes and the newline just fit. With 111 the text may take 110 and shrinks
	// to 106 bytes. With 1 nothing but the newline is left, and 0 is no accepted limit, so the
	// text stays whole.
	const std::pair<const char *, std::string> cases[] = {
		{"112", full + "\n"},
		{"111", limited(check, 110) + "\n"},
		{"1", "\n"},
		{"0", full + "\n"},
	};
	for (const auto &[value, expected] : cases) {
		// The variable is set inside the callable, next to qc_exit, so it does not reach this
		// process. The init-capture makes an ordinary variable of the structured binding, which
		// lambdas could not capture before C++20.
		auto outcome = run_until_exit([value = value, &check] {
			setenv("QC_OUTPUT_LIMIT", value, 1);
			qc_exit(check);
		});
		EXPECT_EQ(outcome.out, expected) << value;
		// The limit shortens the text and leaves the exit status alone, even where no word of the
		// state is printed.
		EXPECT_EQ(outcome.exit_status, STATE_CRITICAL) << value;
	}
}

} // namespace
