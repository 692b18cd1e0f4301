// The C++ interface against the C one it wraps: the same tree built in any
// order renders the same text, the texts it owns outlive what they came
// from, 64-bit values stay exact, and qc::run turns an escaping exception
// into one UNKNOWN line. Built twice, with and without exceptions.
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "temporary_directory.h"
#include "texts.h"
#include <qcplugin/qcplugin.hpp>

namespace {

using qc::testing::ChildOutcome;
using qc::testing::run_in_child;
using qc::testing::run_until_exit;

// Drives the C++ handles and values and compares them with the C calls beneath or with fixed
// texts. Checks, subcheck and record handles name shared objects, so a change through one handle
// shows in a tree built earlier; ranges, thresholds and parsed results are values that stand
// alone. Code that ends the process runs in a child and is judged by its exit status and output.
// Tests that set up a plugin context or parse options in this process finish with vx_cleanup,
// after the options handles are gone.
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();

std::string c_render(qc_check check) {
	char *text = qc_fmt_output(check);
	// Copied before the C text is freed; the string returned no longer depends on it.
	std::string result = text;
	std::free(text);
	return result;
}

// The reference tree, built from the bottom up with the C interface:
//   alpha (default state) with record a, and below it gamma (CRITICAL) with
//   record g; then beta (WARNING).
qc_check reference_tree(qc_output_format format) {
	qc_perfdata g = qc_pd_record("g", qc_pd_double(2.5), "s");
	g.max_present = true;
	g.max = qc_pd_int(10);
	qc_subcheck gamma = qc_subcheck_init();
	gamma.output = "gamma";
	gamma = qc_set_subcheck_state(gamma, STATE_CRITICAL);
	qc_add_perfdata_to_subcheck(&gamma, g);

	qc_perfdata a = qc_pd_record("a", qc_pd_int(int64_max), "B");
	a.min_present = true;
	a.min = qc_pd_int(0);
	a.warn_present = true;
	// The end is one below the record's own value. As doubles both would round to 2^63, so the
	// expected 9223372036854775806 comes out only if the bounds stay integers.
	a.warn = set_range_end_int(set_range_start_int(qc_range{}, int64_min), int64_max - 1);
	qc_subcheck alpha = qc_subcheck_init();
	alpha.output = "alpha";
	qc_add_perfdata_to_subcheck(&alpha, a);
	// The C call takes gamma by value, so its state and record have to be in place by now. Alpha
	// is given no state and shows gamma's CRITICAL in the rendered tree.
	qc_add_subcheck_to_subcheck(&alpha, gamma);

	qc_subcheck beta = qc_subcheck_init();
	beta.output = "beta";
	beta = qc_set_subcheck_state(beta, STATE_WARNING);

	qc_check check = qc_check_init();
	check.format = format;
	qc_add_subcheck_to_check(&check, alpha);
	qc_add_subcheck_to_check(&check, beta);
	return check;
}

// The same tree through the C++ interface, its eight steps taken in the order
// given; the handles exist before any step, records included.
enum Step { attach_alpha, attach_beta, attach_gamma, record_a, limits_a, record_g, state_beta, state_gamma, steps };

std::string cxx_render(const std::array<int, steps> &order, qc::Format format) {
	qc::Check check;
	check.format(format);
	qc::Subcheck alpha{"alpha"};
	qc::Subcheck beta{"beta"};
	qc::Subcheck gamma{"gamma"};
	qc::Record a{"a", int64_max, "B"};
	// A step may come before or after its object is attached, for example limits_a before record_a
	// or gamma's state after alpha has gone into the check. That works because the handles and the
	// tree share the objects.
	for (int step : order) {
		switch (step) {
		case attach_alpha: check.add(alpha); break;
		case attach_beta: check.add(beta); break;
		case attach_gamma: alpha.add(gamma); break;
		case record_a: alpha.add(a); break;
		case limits_a: a.min(0).warning(qc::Range::between(int64_min, int64_max - 1)); break;
		// The record's handle is a temporary that is gone after this statement, so from here on
		// the tree alone keeps the record.
		case record_g: gamma.add(qc::Record{"g", 2.5, "s"}.max(10)); break;
		case state_beta: beta.state(qc::State::warning); break;
		case state_gamma: gamma.state(qc::State::critical); break;
		default: break;
		}
	}
	return check.render();
}

TEST(CxxTree, EveryOrderOfBuildingRendersAsTheCTree) {
	const std::pair<qc::Format, qc_output_format> formats[] = {
		{qc::Format::icinga2, ICINGA2_FORMAT}, {qc::Format::classic, CLASSIC_FORMAT}, {qc::Format::summary_only, SUMMARY_ONLY}};
	for (auto [format, c_format] : formats) {
		const std::string expected = c_render(reference_tree(c_format));
		std::array<int, steps> order{};
		// next_permutation walks through all orders only when it starts from the ascending one.
		for (int i = 0; i < steps; ++i) {
			order[i] = i;
		}
		int orders = 0;
		do {
			// Siblings render in the order they were added.
			if (std::find(order.begin(), order.end(), attach_alpha) > std::find(order.begin(), order.end(), attach_beta)) {
				// In a do-while loop, continue jumps to the condition, so the next permutation is
				// still taken.
				continue;
			}
			++orders;
			const std::string text = cxx_render(order, format);
			if (text != expected) {
				std::string steps_taken;
				for (int step : order) {
					steps_taken += std::to_string(step) + " ";
				}
				// FAIL leaves the test at the first order that differs, with its steps listed by
				// number.
				FAIL() << "steps " << steps_taken << "rendered\n" << text << "instead of\n" << expected;
			}
		} while (std::next_permutation(order.begin(), order.end()));
		// Eight steps have 8! = 40320 orders, and alpha is attached before beta in half of them.
		// The count shows that the loop ran through them and did not end early.
		EXPECT_EQ(orders, 20160);
	}
	// Pins the reference itself, so that both interfaces cannot agree on a wrong text. The counts
	// cover the direct subchecks alone: critical=1 is alpha, and gamma below it is not counted
	// again. The records come out in tree order, a before g.
	EXPECT_EQ(c_render(reference_tree(ICINGA2_FORMAT)),
		  "[CRITICAL] - ok=0, warning=1, critical=1, unknown=0\n"
		  "\t\\_[CRITICAL] - alpha\n"
		  "\t\t\\_[CRITICAL] - gamma\n\n"
		  "\t\\_[WARNING] - beta\n"
		  "|a=9223372036854775807B;-9223372036854775808:9223372036854775806;;0 g=2.500000s;;;;10 \n");
}

TEST(CxxTree, StatesAsTheCInterfaceComputesThem) {
	qc::Check check;
	EXPECT_EQ(check.state(), qc::State::unknown); // nothing was checked
	qc::Subcheck parent{"parent"};
	qc::Subcheck child{"child"};
	qc::Subcheck grandchild{"grandchild"};
	parent.add(child);
	child.add(grandchild);
	check.add(parent);
	EXPECT_EQ(check.state(), qc::State::unknown); // default states
	grandchild.state(qc::State::critical);
	parent.default_state(qc::State::ok);
	// Child has no state of its own and takes the one of the grandchild. The default given to
	// parent plays no part in this.
	EXPECT_EQ(child.computed_state(), qc::State::critical);
	child.state(qc::State::ok); // an explicit state hides the subtree
	EXPECT_EQ(parent.computed_state(), qc::State::ok);
	// The grandchild is still CRITICAL; the explicit OK above it is what reaches parent and check.
	EXPECT_EQ(check.state(), qc::State::ok);
	EXPECT_EQ(check.state(), qc::from_c(qc_compute_check_state(check.c())));
	EXPECT_EQ(qc::exit_status(qc::State::dependent), STATE_DEPENDENT);
	// The worst state is not the highest number: WARNING exits with 1 and UNKNOWN with 3, yet
	// WARNING wins.
	EXPECT_EQ(qc::worst(qc::State::unknown, qc::State::warning), qc::State::warning);
	EXPECT_EQ(qc::name(qc::State::critical), "CRITICAL");
	EXPECT_EQ(qc::parse_state("warning"), qc::State::warning);
	EXPECT_EQ(qc::parse_state("5"), std::nullopt);
	EXPECT_EQ(qc::parse_state(std::string_view("ok\0x", 4)), std::nullopt); // not the "ok" C would see
}

TEST(CxxTree, JsonAndMetricsAreTheTextsOfTheCTree) {
	qc::Check check;
	// The byte 0xff occurs in no valid UTF-8 text, so the JSON has to mark the output as invalid,
	// which the last check looks for.
	check.add(qc::Subcheck{"disk \xff"}.state(qc::State::warning).add(qc::Record{"used", 90, "%"}));
	EXPECT_EQ(check.json(), qc::testing::taken(qc_output_json(check.c())));
	EXPECT_EQ(check.openmetrics(), qc::testing::taken(qc_output_openmetrics(check.c())));
	EXPECT_NE(check.json().find("\"invalid_utf8\":true"), std::string::npos);
}

TEST(CxxTree, OwnedTextsOutliveWhatTheyCameFrom) {
	qc::Check kept;
	qc::Subcheck late_child{"placeholder"};
	{
		qc::Check check;
		{
			// Forty more characters are beyond what common string implementations keep inside the
			// object, so the text lies on the heap and a borrowed pointer would be left dangling.
			std::string output = "disk " + std::string(40, 'x');
			std::string label = "used " + std::string(40, 'y');
			std::string unit = "%";
			qc::Subcheck disk{output};
			disk.add(qc::Record{label, 81.5, unit});
			check.add(disk).summary(std::string("summary ") + std::string(40, 's'));
			// Attached after disk went into the check, and filled in further down, once the handle
			// of disk and the first check are gone.
			disk.add(late_child);
			// Overwrites the sources while the tree lives on: a tree that had kept pointers into
			// them would render exclamation marks.
			output.assign(50, '!');
			label.assign(50, '!');
		} // the texts and the handle of disk are gone
		// Both handles now name one tree; the end of the block drops the first, and kept alone
		// holds the tree.
		kept = check;
	} // and the check they were added to
	late_child.output(std::string("filled ") + std::string(40, 'z')).state(qc::State::warning);
	const std::string x(40, 'x');
	const std::string y(40, 'y');
	// The WARNING comes from late_child, through a disk without a state of its own. The label
	// holds a space and is therefore quoted in the record.
	EXPECT_EQ(kept.render(), "[WARNING] - summary " + std::string(40, 's') + "\n\t\\_[WARNING] - disk " + x +
					 "\n\t\t\\_[WARNING] - filled " + std::string(40, 'z') + "\n|'used " + y +
					 "'=81.500000%;;; \n");
}

TEST(CxxTree, DeepTreesAreBuiltJudgedAndReleasedWithoutRecursion) {
	qc::Check check;
	qc::Subcheck top{"top"};
	check.add(top);
	qc::Subcheck deepest = top;
	// With 200000 levels, a walk that called itself once per level would be likely to run out of
	// stack, whether it computes the state or releases the tree at the end of the test.
	for (int level = 0; level < 200000; ++level) {
		qc::Subcheck next{"level"};
		deepest.add(next); // from the top down: each below the last
		// Points the handle at the new subcheck; the one it named before is left unchanged and
		// stays in the tree.
		deepest = next;
	}
	deepest.state(qc::State::critical);
	EXPECT_EQ(check.state(), qc::State::critical);
	// Reads the C view two steps down: the first subcheck is top, and the one below it is the
	// first "level".
	EXPECT_EQ(check.c().subchecks->subcheck.subchecks->subcheck.output, std::string("level"));
}

TEST(CxxTree, AnImpossibleTreeEndsThePluginWithItsFault) {
	struct Case {
		const char *what;
		void (*build)();
		const char *out;
	};
	const Case cases[] = {
		{"added twice",
		 [] {
			 // Once a belongs to the check, a second parent is refused, even one in no tree at
			 // all.
			 qc::Check check;
			 qc::Subcheck a{"a"};
			 check.add(a);
			 qc::Subcheck{"b"}.add(a);
		 },
		 "qcplugin.hpp - Subcheck::add: the subcheck was added before\n"},
		{"itself",
		 [] {
			 qc::Subcheck a{"a"};
			 a.add(a);
		 },
		 "qcplugin.hpp - Subcheck::add: a subcheck cannot hold itself\n"},
		{"its ancestor, added from the top",
		 [] {
			 // Here c is joined to a chain that already reaches up to a, so a is found above c
			 // when it is added below it.
			 qc::Subcheck a{"a"};
			 qc::Subcheck b{"b"};
			 qc::Subcheck c{"c"};
			 a.add(b);
			 b.add(c);
			 c.add(a);
		 },
		 "qcplugin.hpp - Subcheck::add: a subcheck cannot hold its own parent\n"},
		{"its ancestor, added from the bottom",
		 [] {
			 // The chain grows upwards: when d was added to c, neither had a link to a. The
			 // ancestor must be found by following the parents as they stand at the last add, from
			 // d over c and b to a.
			 qc::Subcheck a{"a"};
			 qc::Subcheck b{"b"};
			 qc::Subcheck c{"c"};
			 qc::Subcheck d{"d"};
			 c.add(d);
			 b.add(c);
			 a.add(b);
			 d.add(a);
		 },
		 "qcplugin.hpp - Subcheck::add: a subcheck cannot hold its own parent\n"},
	};
	for (const Case &c : cases) {
		// The fault ends the process, hence a child for each case; exit status 3 is UNKNOWN.
		const ChildOutcome outcome = run_until_exit(c.build);
		EXPECT_EQ(outcome.exit_status, 3) << c.what;
		EXPECT_EQ(outcome.out, c.out) << c.what;
	}
	// Two trees joined from their tops are no cycle.
	qc::Subcheck a{"a"};
	qc::Subcheck b{"b"};
	a.add(qc::Subcheck{"a1"});
	b.add(qc::Subcheck{"b1"});
	a.add(b);
	// Direct children are counted, a1 and b; b1 lies one level deeper.
	EXPECT_EQ(a.children(), 2u);
}

TEST(CxxValues, SixtyFourBitValuesAndBoundsStayExact) {
	struct Case {
		qc::Value value;
		const char *text;
	};
	// Unsigned values stay integers as long as they fit the signed 64 bits. The largest unsigned
	// one does not, becomes a double, and is printed as 2^64 with six decimals instead of 2^64 -
	// 1.
	const Case cases[] = {
		{int64_max, "9223372036854775807"},
		{int64_min, "-9223372036854775808"},
		{std::int64_t{1} << 40, "1099511627776"},
		{std::uint64_t{int64_max}, "9223372036854775807"},
		{std::numeric_limits<std::uint64_t>::max(), "18446744073709551616.000000"},
		{std::uint32_t{4000000000u}, "4000000000"},
		{short{-7}, "-7"},
		{0.5, "0.500000"},
		{2.5f, "2.500000"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.value.text(), c.text);
	}
	// Judged as integers, not through doubles that cannot tell them apart.
	const qc::Range up_to = qc::Range::at_most(int64_max - 1);
	EXPECT_TRUE(up_to.alerts(int64_max));
	EXPECT_FALSE(up_to.alerts(int64_max - 1));
	qc::Record r{"big", int64_max};
	// The pair is given as warning, then critical. The value equals the warning end and so stays
	// inside it, but it is one above the critical end, so the result is CRITICAL.
	EXPECT_EQ(r.apply({qc::Range::at_most(int64_max), up_to}), qc::State::critical);
	EXPECT_EQ(r.text(), "big=9223372036854775807;~:9223372036854775807;~:9223372036854775806;");
	EXPECT_EQ(qc::Range::between(int64_min, 5).inverted().text(), "@-9223372036854775808:5");
	// 2^63 is one more than the largest signed value, so this bound falls back to a double.
	EXPECT_EQ(qc::Range::at_least(std::uint64_t{1} << 63).text(), "9223372036854775808.000000:");
}

TEST(CxxRanges, ParsedStrictlyWithTheReason) {
	struct Case {
		const char *text;
		const char *range; // nullptr: refused
		const char *reason;
	};
	const Case cases[] = {
		{"10", "10", ""},
		{"@10:20", "@10:20", ""},
		{"~:2.5", "~:2.500000", ""},
		{"10:5", nullptr, "the end is below the start"},
		{"5%", nullptr, qc_range_fault_text(QC_RANGE_TRAILING_TEXT)},
		{"", nullptr, qc_range_fault_text(QC_RANGE_EMPTY)},
	};
	for (const Case &c : cases) {
		const qc::Parsed<qc::Range> parsed = qc::Range::parse(c.text);
		EXPECT_EQ(parsed.has_value(), c.range != nullptr) << c.text;
		// A successful parse has an empty reason, so this comparison holds for both outcomes.
		EXPECT_EQ(parsed.error(), c.reason) << c.text;
		if (parsed) {
			EXPECT_EQ(parsed->text(), c.range) << c.text;
		}
	}
	// A part of a longer text, as a list of ranges gives it.
	EXPECT_EQ(qc::Range::parse(std::string_view("1:2,3").substr(0, 3)).value().text(), "1:2");

	const auto pair = qc::Thresholds::parse("10", std::nullopt);
	ASSERT_TRUE(pair);
	EXPECT_FALSE(pair->critical);
	// "10" means from 0 to 10: 11 lies outside and 9.5 inside.
	EXPECT_EQ(pair->judge(11), qc::State::warning);
	EXPECT_EQ(pair->judge(9.5), qc::State::ok);
	EXPECT_EQ(qc::Thresholds::parse("10", "x").error(), "critical: " + std::string(qc_range_fault_text(QC_RANGE_NOT_A_NUMBER)));
	// Both texts are bad here and the warning's fault is the one reported; the line above shows
	// the critical one named when it alone fails.
	EXPECT_EQ(qc::Thresholds::parse("3:1", "x").error(), "warning: the end is below the start");
	const qc::Thresholds both{qc::Range::at_most(10), qc::Range::at_most(20)};
	EXPECT_EQ(both.judge(15), qc::State::warning);
	EXPECT_EQ(both.judge(25), qc::State::critical);
	// A pair without ranges alerts on nothing, not even on the largest value.
	EXPECT_EQ(qc::Thresholds{}.judge(int64_max), qc::State::ok);
}

TEST(CxxParsed, ReadingAFailureEndsThePluginWithItsReason) {
	struct Case {
		const char *what;
		void (*read)();
		std::string out;
	};
	// The common start of what a plain read of a failure prints. value_or_exit differs: it starts
	// with UNKNOWN and puts the caller's own words before the reason.
	const std::string fault = "qcplugin.hpp - Parsed::value: ";
	const Case cases[] = {
		{"a pair applied unread",
		 [] {
			 qc::Record reading{"x", 7};
			 // The pair is dereferenced without a look at whether it parsed. That read ends the
			 // process with 3, so neither apply nor this exit is reached.
			 std::exit(qc::exit_status(reading.apply(*qc::Thresholds::parse("10:5", "x"))));
		 },
		 fault + "warning: the end is below the start\n"},
		{"value()", [] { std::exit(static_cast<int>(qc::parse_size("10Gb").value())); },
		 fault + qc_unit_fault_text(QC_UNIT_UNKNOWN_UNIT) + "\n"},
		{"-> of a result kept",
		 [] {
			 const qc::Parsed<qc::Range> range = qc::Range::parse("x");
			 // Were the read let through, the status would be 0 or 1 and the case would fail on
			 // it.
			 std::exit(range->alerts(1) ? 1 : 0);
		 },
		 fault + qc_range_fault_text(QC_RANGE_NOT_A_NUMBER) + "\n"},
		{"a rate before any reading",
		 [] { std::exit(static_cast<int>(qc::Counter{"rx", 1}.rate().value().increase)); }, fault + "no previous reading\n"},
		{"a reason quoting what was read",
		 [] { std::exit(qc::Parsed<int>::failure("bad\nOK|x=1").value()); }, fault + "bad OK x=1\n"},
		{"no reason", [] { std::exit(*qc::Parsed<int>::failure("")); }, fault + "no reason given\n"},
		{"value_or_exit",
		 [] { std::exit(static_cast<int>(qc::parse_duration("-5s").value_or_exit("--age: '-5s'"))); },
		 "UNKNOWN - --age: '-5s': " + std::string(qc_unit_fault_text(QC_UNIT_NEGATIVE)) + "\n"},
	};
	// The case with the line break and the bar shows both turned into spaces, so a reason that
	// quotes its input can neither begin a new output line nor start the performance data.
	for (const Case &c : cases) {
		const ChildOutcome outcome = run_until_exit(c.read);
		EXPECT_EQ(outcome.exit_status, 3) << c.what;
		EXPECT_EQ(outcome.out, c.out) << c.what;
	}
	// A value is read as it is, from a result kept or a temporary one.
	EXPECT_EQ(qc::parse_duration("5m").value_or_exit("--age"), 300.0);
	EXPECT_EQ(qc::parse_size("1x").value_or(7), 7u);
	qc::Parsed<std::string> text{std::string("kept")};
	EXPECT_EQ(text.value_or_exit("text"), "kept");
	// Comes last, because it may move the text out of the result; the read before it leaves the
	// text in place.
	EXPECT_EQ(std::move(text).value(), "kept");
}

TEST(CxxHandles, CopiesAndMovesNameTheSameObject) {
	qc::Check check;
	qc::Subcheck disk{"disk"};
	qc::Subcheck taken = std::move(disk);
	check.add(taken);
	disk.state(qc::State::warning); // moved from, and still the subcheck added
	qc::Record used{"used", 5};
	qc::Record moved = std::move(used);
	// Goes in through the handle that was moved from; the last check finds the record through
	// taken.
	disk.add(moved);
	used.max(10);
	// Made before the summary and the layout are set. These are set through moved_check later, and
	// copy renders them as well.
	const qc::Check copy = check; // the summary and layout too
	qc::Check moved_check = std::move(check);
	moved_check.summary("copied").format(qc::Format::classic);
	check.add(qc::Subcheck{"late"}.state(qc::State::ok));
	// disk is WARNING and late is OK, so the check is WARNING. The summary replaces the counts,
	// and the maximum of 10 was set through used after its move and after the record was added.
	const std::string expected = "WARNING: copied - disk - late|used=5;;;;10 \n";
	EXPECT_EQ(check.render(), expected);
	EXPECT_EQ(copy.render(), expected);
	EXPECT_EQ(moved_check.render(), expected);
	EXPECT_EQ(taken.records().size(), 1u);
}

TEST(CxxHandles, ValuesAreCopiesThatStandAlone) {
	qc::Parsed<std::string> text{std::string("a")};
	qc::Parsed<std::string> text_copy = text;
	// value() gives access to the text inside the result, so this changes text_copy in place.
	text_copy.value() += "b";
	EXPECT_EQ(text.value(), "a");
	qc::Thresholds pair{qc::Range::at_most(1), std::nullopt};
	const qc::Thresholds pair_copy = pair;
	pair.warning = qc::Range::at_most(5);
	// 3 is above the old end of 1 but below the new one of 5, so a WARNING proves that the copy
	// kept its own range.
	EXPECT_EQ(pair_copy.judge(3), qc::State::warning);
	qc::Record record{"r", 1};
	EXPECT_EQ(record.apply(pair), qc::State::ok);
	pair.critical = qc::Range::at_most(0);
	// apply stored a copy of the pair: the critical range was set on pair afterwards and does not
	// reach the record.
	EXPECT_FALSE(record.thresholds().critical); // the record keeps the pair it was given
}

TEST(CxxOptions, DeclaredInCxxTheyAreTheCTable) {
	static const qc_option table[] = {
		{.name = "file", .letter = 'f', .kind = QC_OPTION_TEXT, .default_text = "/proc/x", .help = "read PATH", .argument = "PATH"},
		{.name = "count", .letter = 'n', .kind = QC_OPTION_INTEGER, .required = true, .help = "how many"},
		{.name = "ratio", .kind = QC_OPTION_NUMBER, .help = "a share"},
		{.name = "limit", .letter = 'l', .kind = QC_OPTION_RANGE, .repeatable = true, .help = "limits", .argument = "RANGE[,RANGE]"},
		{.name = "size", .kind = QC_OPTION_SIZE, .repeatable = true, .default_text = "1K", .help = "a size"},
		{.name = "age", .kind = QC_OPTION_DURATION, .repeatable = true, .help = "an age"},
		{.name = "quiet", .letter = 'q', .kind = QC_OPTION_NONE, .repeatable = true, .help = "say less"},
		{},
	};
	static const qc_command_line c_line{.name = "check_cxx", .version = "1", .description = "Checks.\nTwo lines.", .options = table,
					    .standard = QC_OPTIONS_WARNING | QC_OPTIONS_CRITICAL, .operands = "ITEM...", .operands_required = true};
	// The same declarations in another order each.
	static constexpr qc::CommandLine cxx_line =
		qc::CommandLine{"check_cxx", "1",
				qc::Option::text("file", 'f').argument("PATH").help("read PATH").default_text("/proc/x"),
				qc::Option::integer("count", 'n').help("how many").required(),
				qc::Option::number("ratio").help("a share"),
				qc::Option::range("limit", 'l').argument("RANGE[,RANGE]").repeatable().help("limits"),
				qc::Option::size("size").default_text("1K").repeatable().help("a size"),
				qc::Option::duration("age").help("an age").repeatable(),
				qc::Option::flag("quiet", 'q').repeatable().help("say less")}
			.operands("ITEM...", true)
			.thresholds()
			.description("Checks.\nTwo lines.");
	// The help text stands in for a comparison of the two tables entry by entry, so the order of
	// the options has to be the same, while the order of calls on one option is free.
	EXPECT_EQ(qc::Options::help(cxx_line), qc::Options::help(c_line));
	// Returns a changed copy, as cxx_line is a constant; the copy has the timeout option on top of
	// the standard set of the C line.
	static constexpr auto timed = cxx_line.default_timeout();
	EXPECT_EQ(timed.c().standard, c_line.standard | QC_OPTIONS_TIMEOUT);
	static constexpr qc::CommandLine bare{"x", "1"};
	EXPECT_EQ(bare.c().options[0].name, nullptr); // a table of none still ends

	// The arguments are taken by value because the program's name is put in front and argv needs
	// writable text. The pointers are collected after that insertion, which could move the
	// strings.
	const auto parse_both = [](std::vector<std::string> args, const std::function<void(const qc::Options &)> &read) {
		args.insert(args.begin(), "check_cxx");
		for (int as_cxx = 0; as_cxx < 2; ++as_cxx) {
			std::vector<char *> argv;
			for (std::string &arg : args) {
				argv.push_back(arg.data());
			}
			argv.push_back(nullptr);
			const int argc = static_cast<int>(args.size());
			// The options are a temporary that lasts until read returns, so they are released
			// before vx_cleanup on the next line.
			read(as_cxx != 0 ? qc::Options::parse(cxx_line, argc, argv.data()) : qc::Options::parse(c_line, argc, argv.data()));
			vx_cleanup();
		}
	};
	parse_both({"-n", "3", "--ratio", "0.5", "-l", "1:2,3", "-l", "@5", "--age", "1m", "--age", "2s", "-qq", "-w", "5", "item"},
		   [](const qc::Options &options) {
			   EXPECT_EQ(options.texts("file"), (std::vector<std::string_view>{"/proc/x"}));
			   EXPECT_EQ(options.integers("count"), (std::vector<std::int64_t>{3}));
			   EXPECT_EQ(options.numbers("ratio"), (std::vector<double>{0.5}));
			   const std::vector<qc::Range> limits = options.ranges("limit");
			   // "1:2,3" holds two ranges and "@5" one, in the order of the command line.
			   ASSERT_EQ(limits.size(), 3u);
			   EXPECT_EQ(limits[0].text() + " " + limits[1].text() + " " + limits[2].text(), "1:2 3 @5");
			   // There is one text per range, so the argument that held two of them appears twice.
			   EXPECT_EQ(options.texts("limit"), (std::vector<std::string_view>{"1:2,3", "1:2,3", "@5"}));
			   // No size was given, so the default "1K" is parsed like an argument and gives 1024.
			   EXPECT_EQ(options.sizes("size"), (std::vector<std::uint64_t>{1024}));
			   EXPECT_EQ(options.durations("age"), (std::vector<double>{60, 2}));
			   // A flag has no text, but it gets an empty one for each time it was given; -qq
			   // counts as two.
			   EXPECT_EQ(options.texts("quiet"), (std::vector<std::string_view>{"", ""}));
			   EXPECT_EQ(options.thresholds().warning->text(), "5");
			   // A handle: a copy and one moved from name the same options.
			   qc::Options copy = options;
			   const qc::Options moved = std::move(copy);
			   EXPECT_EQ(copy.c(), options.c());
			   EXPECT_EQ(moved.c(), options.c());
		   });

	// Faults of the user and of the author end both alike.
	struct Fault {
		std::vector<std::string> args;
		const char *read; // the typed view asked for, of another kind
	};
	// In order: a range whose end is below its start, the required count left out, the required
	// operand left out, and a line that parses but is then asked for ranges of a text option.
	const Fault faults[] = {
		{{"-l", "5:1", "item"}, nullptr},
		{{"item"}, nullptr},
		{{"-n", "1"}, nullptr},
		{{"-n", "1", "item"}, "file"},
	};
	for (const Fault &f : faults) {
		std::vector<ChildOutcome> outcomes;
		for (int as_cxx = 0; as_cxx < 2; ++as_cxx) {
			// The capture by reference is fine here because the child has run to its end when
			// run_until_exit returns, still inside this iteration.
			outcomes.push_back(run_until_exit([&] {
				std::vector<std::string> args = f.args;
				args.insert(args.begin(), "check_cxx");
				std::vector<char *> argv;
				for (std::string &arg : args) {
					argv.push_back(arg.data());
				}
				argv.push_back(nullptr);
				const int argc = static_cast<int>(args.size());
				const qc::Options options = as_cxx != 0 ? qc::Options::parse(cxx_line, argc, argv.data())
									: qc::Options::parse(c_line, argc, argv.data());
				if (f.read != nullptr) {
					(void)options.ranges(f.read);
				}
			}));
		}
		const std::string what = f.args.front();
		EXPECT_EQ(outcomes[0].exit_status, 3) << what;
		EXPECT_NE(outcomes[0].out, "") << what;
		// Index 0 is the C table and index 1 the C++ one. Only the first is checked for status 3
		// and some output; the second just has to match it.
		EXPECT_EQ(outcomes[1].exit_status, outcomes[0].exit_status) << what;
		EXPECT_EQ(outcomes[1].out, outcomes[0].out) << what;
	}
}

TEST(CxxFiles, ReadFileGivesTheWholeTextOrTheReason) {
	const qc::testing::TemporaryDirectory directory("/tmp/qc_cxx_read_");
	ASSERT_TRUE(directory.made());
	const std::string &dir = directory.path();
	// The length of 9 keeps the NUL byte and what follows it; without a length the string would
	// end before the NUL. With the "y" the file has 10 bytes and no line break at its end.
	const std::string ten = std::string("0.52 \0 x\n", 9) + "y";
	std::ofstream(dir + "/ten") << ten;
	std::ofstream(dir + "/long") << std::string(70000, 'x');
	struct Case {
		std::string path;
		std::size_t limit;
		const char *text; // nullptr: refused
		const char *reason;
	};
	// The limit is inclusive: 10 bytes pass a limit of 10 and fail one of 9. The empty text only
	// marks a case as readable; the contents are compared after the loop. In the last path, C
	// would see "/ten" and open an existing file, so the NUL has to be refused beforehand.
	const Case cases[] = {
		{.path = dir + "/ten", .limit = 10, .text = "", .reason = ""},
		{.path = dir + "/ten", .limit = 9, .text = nullptr, .reason = "holds more than 9 bytes"},
		{.path = dir + "/long", .limit = 65536, .text = nullptr, .reason = "holds more than 65536 bytes"},
		{.path = dir + "/long", .limit = 70000, .text = "", .reason = ""},
		{.path = dir + "/missing", .limit = 10, .text = nullptr, .reason = "No such file or directory"},
		{.path = dir, .limit = 10, .text = nullptr, .reason = "Is a directory"},
		{.path = dir + std::string("/ten\0.x", 7), .limit = 10, .text = nullptr,
		 .reason = "the path holds a NUL byte"},
	};
	for (const Case &c : cases) {
		const qc::Parsed<std::string> read = qc::read_file(c.path, c.limit);
		EXPECT_EQ(read.has_value(), c.text != nullptr) << c.path << " " << c.limit;
		EXPECT_EQ(read.error(), c.reason) << c.path << " " << c.limit;
	}
	EXPECT_EQ(qc::read_file(dir + "/ten").value(), ten);
	EXPECT_EQ(qc::read_file(dir + "/long", 70000).value().size(), 70000u);
}

TEST(CxxToolkit, OptionsGiveTheValuesOfTheCTable) {
	static const qc_option table[] = {
		{.name = "file", .letter = 'f', .kind = QC_OPTION_TEXT, .help = "read PATH"},
		{.name = "size", .kind = QC_OPTION_SIZE, .default_text = "1K", .help = "a size"},
		{},
	};
	static const qc_command_line command_line{
		.name = "check_cxx", .version = "1", .options = table, .standard = QC_OPTIONS_WARNING | QC_OPTIONS_CRITICAL, .operands = "ITEM"};
	// Kept as strings because argv needs writable characters, which a literal does not offer.
	std::string args[] = {"check_cxx", "-w", "5:", "--file", "/x", "item"};
	char *argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), args[5].data(), nullptr};
	{
		// The inner block ends the life of the options before vx_cleanup takes the context down.
		const qc::Options options = qc::Options::parse(command_line, 6, argv);
		EXPECT_EQ(options.text("file"), "/x");
		EXPECT_EQ(options.bytes("size"), 1024u);
		EXPECT_EQ(options.thresholds().warning->text(), "5:");
		EXPECT_EQ(options.range("warning")->text(), "5:");
		ASSERT_EQ(options.operands().size(), 1u);
		EXPECT_STREQ(options.operands()[0], "item");
		// "verbose" is not in the table, yet asking for it is no fault, and an option not given
		// counts 0.
		EXPECT_EQ(options.count("verbose"), 0u);
		EXPECT_NE(qc::Options::help(command_line).find("--file"), std::string::npos);
	}
	vx_cleanup();
}

TEST(CxxToolkit, SizesAndDurationsParseOrGiveTheirFault) {
	EXPECT_EQ(qc::parse_size("10G").value(), std::uint64_t{10} << 30);
	EXPECT_EQ(qc::parse_size("10Gb").error(), qc_unit_fault_text(QC_UNIT_UNKNOWN_UNIT));
	// 1h30m is 3600 + 1800 seconds.
	EXPECT_EQ(qc::parse_duration("1h30m").value(), 5400.0);
	EXPECT_EQ(qc::parse_duration("-5s").error(), qc_unit_fault_text(QC_UNIT_NEGATIVE));
	// A NUL byte, where C would see the text end, is no part of a size or a
	// duration.
	EXPECT_EQ(qc::parse_size(std::string_view("10G\0x", 5)).error(), qc_unit_fault_text(QC_UNIT_UNKNOWN_UNIT));
	EXPECT_EQ(qc::parse_duration(std::string_view("5\0", 2)).error(), qc_unit_fault_text(QC_UNIT_UNKNOWN_UNIT));
	// The literal is split in two because "\05" would be read as one octal escape. With the NUL in
	// front there is no number to read, hence another fault than for a NUL at the end.
	EXPECT_EQ(qc::parse_duration(std::string_view("\0" "5s", 3)).error(), qc_unit_fault_text(QC_UNIT_NOT_A_NUMBER));
	// Two faults at once, a minus sign and a trailing NUL: the sign is the one reported.
	EXPECT_EQ(qc::parse_size(std::string_view("-5\0", 3)).error(), qc_unit_fault_text(QC_UNIT_NEGATIVE));
}

TEST(CxxToolkit, FormatsWriteBytesDurationsAndTexts) {
	EXPECT_EQ(qc::format_bytes_iec(1536), "1.5 KiB");
	EXPECT_EQ(qc::format_duration(3 * 86400 + 4 * 3600), "3d 4h");
	EXPECT_EQ(qc::format("%s=%d", "a", 5), "a=5");
}

// The stage is copied: the text it came from is gone when the time is up.
// The timer's signal is raised at once instead of waiting the second out.
TEST(CxxToolkit, TheTimeoutStageIsACopy) {
	const ChildOutcome outcome = run_until_exit([] {
		vx_init("check_cxx", 0, nullptr);
		// The state the plugin ends in when the time is up, and so the exit status 3 expected
		// below.
		timeout_state = STATE_UNKNOWN;
		{
			std::string stage = "reading " + std::string("/proc/loadavg");
			qc::timeout_stage(stage);
			// Overwrites the source before the timer fires, so a borrowed stage would show up in
			// the message.
			stage.assign(30, '!');
		}
		qc::timeout_start(1);
		qc::testing::fire_timer_armed_for_a_second();
	});
	EXPECT_EQ(outcome.exit_status, 3);
	EXPECT_EQ(outcome.out, "UNKNOWN - check_cxx timed out after 1 s while reading /proc/loadavg\n");
}

// A plugin's context with its state kept in a directory of the test's own.
class CxxStateful : public ::testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(prefix_.made());
		// Static, so that the name and argv outlive SetUp; the array makes the name writable, as
		// argv requires.
		static char name[] = "check_cxx";
		static char *argv[] = {name, nullptr};
		vx_init("check_cxx", 1, argv);
	}
	void TearDown() override { vx_cleanup(); }
	qc::testing::StatePrefix prefix_{"/tmp/qc_cxx_state_"};
};

TEST_F(CxxStateful, CountersGiveRatesOrTheirReasons) {
	constexpr std::time_t start = 1700000000;
	// The first run has nothing to compare with. It stores the readings that the second run, ten
	// seconds later by the time passed in, is measured against.
	std::vector<qc::Counter> first{{"rx", 1000}, {"wraps", 0xffffff00u, qc::CounterWidth::bits_32}, {"resets", 500}};
	qc::counters_update(first, 1, "cxx", start);
	for (const qc::Counter &counter : first) {
		EXPECT_EQ(counter.reason(), qc::RateReason::no_previous) << counter.name();
		EXPECT_EQ(counter.rate().error(), "no previous reading") << counter.name();
	}

	std::vector<qc::Counter> second{{"rx", 3000}, {"wraps", 0xff, qc::CounterWidth::bits_32}, {"resets", 10}, {"rx", 1}};
	qc::counters_update(second, 1, "cxx", start + 10);
	const qc::Parsed<qc::Rate> rx = second[0].rate();
	ASSERT_TRUE(rx) << rx.error();
	EXPECT_EQ(rx->increase, 2000u);
	EXPECT_EQ(rx->elapsed, 10u);
	EXPECT_EQ(rx->per_second, 200.0);
	// 0xffffff00 is 0x100 short of 2^32, and 0xff more follow after the wrap: 0x1ff, or 511.
	EXPECT_EQ(second[1].rate().value().increase, 0x1ffu); // on through 2^32
	// 500 fell to 10 without a declared width, so the fall is a reset and not a wrap.
	EXPECT_EQ(second[2].reason(), qc::RateReason::reset);
	EXPECT_EQ(second[2].rate().error(), qc::rate_reason_text(qc::RateReason::reset));
	EXPECT_EQ(second[3].reason(), qc::RateReason::duplicate);

	// The key and the data version are the caller's: another of either
	// starts afresh.
	std::vector<qc::Counter> other_key{{"rx", 4000}};
	// The name rx is known under "cxx" only; under another key it has no earlier reading.
	qc::counters_update(other_key, 1, "elsewhere", start + 20);
	EXPECT_EQ(other_key[0].reason(), qc::RateReason::no_previous);
	std::vector<qc::Counter> other_version{{"rx", 4000}};
	qc::counters_update(other_version, 2, "cxx", start + 20);
	EXPECT_EQ(other_version[0].reason(), qc::RateReason::other_version);
	EXPECT_EQ(qc::rate_reason_text(static_cast<qc::RateReason>(99)), "unknown reason");
}

// A rate keeps its fraction: 1000 bytes in 3 s are not 333 a second, and
// 1 byte in 2 s is not none.
TEST_F(CxxStateful, RatesKeepTheirFraction) {
	struct Row {
		const char *name;
		std::uint64_t increase;
		std::time_t elapsed;
		double per_second;
	};
	const Row rows[] = {
		{.name = "third", .increase = 1000, .elapsed = 3, .per_second = 1000.0 / 3},
		{.name = "half", .increase = 1, .elapsed = 2, .per_second = 0.5},
	};
	constexpr std::time_t start = 1700000000;
	for (const Row &row : rows) {
		std::vector<qc::Counter> before{{row.name, 7}};
		// The row's name also serves as the key, so one row does not find the readings of another.
		qc::counters_update(before, 1, row.name, start);
		std::vector<qc::Counter> after{{row.name, 7 + row.increase}};
		qc::counters_update(after, 1, row.name, start + row.elapsed);
		const qc::Parsed<qc::Rate> rate = after[0].rate();
		ASSERT_TRUE(rate) << row.name << ": " << rate.error();
		EXPECT_EQ(rate->increase, row.increase) << row.name;
		EXPECT_EQ(rate->elapsed, static_cast<std::uint64_t>(row.elapsed)) << row.name;
		EXPECT_EQ(rate->per_second, row.per_second) << row.name;
	}
}

TEST_F(CxxStateful, LogTailHandsOverNewLinesOnceCommitted) {
	const std::string log = prefix_.path("app.log");
	// 16 bytes: two whole lines of 9 bytes together, one with a NUL inside, and "partial" without
	// its line break, which is held back until the line is complete.
	std::ofstream(log) << std::string("one\nt\0wo\npartial", 16);
	// Selects the key under which the position in the log is kept, so it comes before the first
	// open.
	vx_enable_state("tail", 1);
	// Each read opens and closes a tail of its own, as a run of a plugin; a
	// cut line is shown by its length.
	const auto read = [&log](unsigned int flags, bool commit) {
		qc::Parsed<qc::LogTail> tail = qc::LogTail::open(log, std::nullopt, flags);
		if (!tail) {
			return "failed: " + tail.error();
		}
		std::string lines;
		while (const std::optional<qc::LogLine> line = tail->next()) {
			// The line is copied into the result at once, before next is called again.
			lines += (line->cut ? "[cut to " + std::to_string(line->text.size()) + "]" : std::string(line->text)) + "\n";
		}
		if (commit) {
			tail->commit();
		}
		return lines;
	};
	const std::string first = std::string("one\nt\0wo\n", 9);
	EXPECT_EQ(read(qc::LogTail::whole_first, false), first);
	EXPECT_EQ(read(qc::LogTail::whole_first, true), first); // not committed: handed over again
	// " end" completes the line held back earlier. The long line is 5 bytes over max_line and is
	// handed over cut to 65536, while the line after it arrives whole.
	std::ofstream(log, std::ios::app) << " end\n" << std::string(qc::LogTail::max_line + 5, 'x') << "\nlast\n";
	EXPECT_EQ(read(0, true), "partial end\n[cut to 65536]\nlast\n");
	// The commit before moved the position to the end of the file, so nothing is left to hand
	// over.
	EXPECT_EQ(read(0, true), "");

	EXPECT_EQ(qc::LogTail::open(prefix_.path("missing")).error(), "No such file or directory");
	EXPECT_EQ(qc::LogTail::open(log + std::string("\0.old", 5)).error(), "the path holds a NUL byte");
	EXPECT_EQ(qc::LogTail::open(log, std::string("\0", 1)).error(), "the path holds a NUL byte");
	// A tail taken out of its result is a handle: a copy and one moved from
	// name the same tail, and closing one closes it for all. The key's lock
	// is free again and the closed tail hands over nothing.
	qc::LogTail tail = qc::LogTail::open(log).value();
	const qc::LogTail copy = tail;
	qc::LogTail moved = std::move(tail);
	ASSERT_TRUE(tail.is_open());
	moved.close();
	EXPECT_FALSE(tail.is_open() || copy.is_open());
	EXPECT_FALSE(moved.next());
	// On a closed tail next gives no line and commit must change nothing; the read below still
	// gets "new", which was written later.
	moved.commit();
	std::ofstream(log, std::ios::app) << "new\n";
	EXPECT_EQ(read(0, true), "new\n");
}

TEST(CxxRun, TheBodysResultIsTheExitStatus) {
	struct Case {
		const char *what;
		void (*body)();
		int status;
		const char *out;
	};
	// The bodies pass the result of qc::run to std::exit, so the child's status is what run
	// returned. Where the body calls exit on a check, the process ends inside run instead. Line
	// breaks and bars in a summary or an exception's text become spaces, which keeps the output on
	// one line: " | " turns into three.
	const Case cases[] = {
		{"state", [] { std::exit(qc::run([] { return qc::State::warning; })); }, 1, ""},
		{"status", [] { std::exit(qc::run([] { return 2; })); }, 2, ""},
		{"nothing", [] { std::exit(qc::run([] {})); }, 3, "UNKNOWN - the plugin ended without a result\n"},
		{"check exit",
		 [] {
			 std::exit(qc::run([] {
				 qc::Check check;
				 check.format(qc::Format::summary_only).add(qc::Subcheck{"x"}.state(qc::State::critical));
				 check.summary("line\nbreak | pipe").exit();
			 }));
		 },
		 2, "CRITICAL: line break   pipe\n"},
#if defined(__cpp_exceptions)
		{"exception",
		 [] { std::exit(qc::run([]() -> int { throw std::runtime_error("cannot read /proc/x\nOK|forged=1"); })); }, 3,
		 "UNKNOWN - cannot read /proc/x OK forged=1\n"},
		{"no std::exception", [] { std::exit(qc::run([]() -> int { throw 42; })); }, 3, "UNKNOWN - unknown exception\n"},
#endif
	};
	for (const Case &c : cases) {
		const ChildOutcome outcome = run_until_exit(c.body);
		EXPECT_EQ(outcome.exit_status, c.status) << c.what;
		EXPECT_EQ(outcome.out, c.out) << c.what;
		// Nothing may go to standard error, whichever way the body ended.
		EXPECT_EQ(outcome.err, "") << c.what;
	}
}

} // namespace
