// Command lines read against a table of options: what each line gives, the
// one-line fault for each that is wrong, and mistakes in the table itself.
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "option_runs.h"

namespace {

using qc::testing::describe;
using qc::testing::parse_in_child;
using qc::testing::run_until_exit;
using qc::testing::without_line_numbers;

// The table holds one option or more of each kind the cases below read. No count goes with it, so
// the empty entry at the end is what closes it. Only count has a default, which is why a line
// without -n still shows count=3 in its expected text. The expected texts follow the order of this
// table, after warning and critical and before verbose, timeout and operands, so moving an entry
// changes them.
const qc_option check_options[] = {
	{.name = "file", .letter = 'f', .kind = QC_OPTION_TEXT, .help = "read PATH", .argument = "PATH"},
	{.name = "count", .letter = 'n', .kind = QC_OPTION_INTEGER, .default_text = "3", .help = "look N times"},
	{.name = "ratio", .kind = QC_OPTION_NUMBER, .help = "the ratio"},
	{.name = "max-size", .letter = 's', .kind = QC_OPTION_SIZE, .help = "the largest size"},
	{.name = "max-age", .letter = 'a', .kind = QC_OPTION_DURATION, .help = "the oldest age"},
	{.name = "interface", .letter = 'i', .kind = QC_OPTION_TEXT, .repeatable = true, .help = "check NAME"},
	{.name = "all", .letter = 'A', .kind = QC_OPTION_NONE, .help = "check all"},
	{.name = "limit", .kind = QC_OPTION_RANGE, .help = "a limit"},
	{},
};

// The standard set asks for -w and -c alone, yet the cases also give -v, -V and -t, which are
// accepted without being asked for. Setting operands is what lets a bare word through: a line
// without it refuses one as an unexpected argument.
const qc_command_line check_line = {
	.name = "check_test",
	.version = "1.2.3",
	.description = "Checks a test.",
	.options = check_options,
	.standard = QC_OPTIONS_WARNING | QC_OPTIONS_CRITICAL,
	.operands = "FILE...",
};

// One command line and everything it must leave behind. The program name is not among the
// arguments.
struct LineCase {
	const char *what;
	std::vector<std::string> arguments;
	// A line that asks for the version also ends with 0, and then `out` is the version text.
	int status; // 0: read, and `out` is what it gave
	// The whole standard output is compared, so the newline at its end belongs to the expected
	// text.
	std::string out;
};

class CommandLines : public ::testing::TestWithParam<LineCase> {};

// The parse runs in a child because a faulty line ends the process instead of returning an error.
// Standard error must stay empty for faults too: the message goes to standard output, where a
// plugin's result is read.
TEST_P(CommandLines, GiveTheirValuesOrOneLineNamingTheFault) {
	const LineCase &c = GetParam();
	auto outcome = parse_in_child(check_line, c.arguments);
	EXPECT_EQ(outcome.exit_status, c.status);
	EXPECT_EQ(outcome.out, c.out);
	EXPECT_EQ(outcome.err, "");
}

// Wraps a message as the parser prints it: fault("-x: unknown option") is "UNKNOWN - -x: unknown
// option (see --help)" and a newline. Cases that use it expect status 3, the one for UNKNOWN.
std::string fault(const std::string &text) { return "UNKNOWN - " + text + " (see --help)\n"; }

// Sizes count in powers of 1024 and durations in seconds: 10G is 10 * 1024^3 = 10737418240, and
// 1h30m is 3600 + 1800 = 5400. In a cluster, a letter that takes a value claims the rest of the
// word, so "-vvA" and "-vw10" give three -v, one -A and a warning of 10. After "--" even "-w" is
// an operand. A fault in a known option names its long form although the short one was typed. In
// the version case -V ends the run before the unknown -x is reached, hence status 0.
const LineCase line_cases[] = {
	{.what = "nothing_but_defaults", .arguments = {}, .status = 0, .out = "count=3\n"},
	{.what = "long_and_short_forms",
	 .arguments = {"--file", "/x", "-n", "5", "--ratio=0.5", "-s10G", "--max-age", "1h30m", "--limit=@1:2"},
	 .status = 0, .out = "file=/x count=5 ratio=0.5 max-size=10737418240 max-age=5400 limit=@1:2\n"},
	{.what = "negative_numbers_are_values",
	 .arguments = {"-w", "-5:5", "-c", "~:-10", "-n", "-7", "--ratio", "-1e3"}, .status = 0,
	 .out = "warning=-5:5 critical=~:-10 count=-7 ratio=-1000\n"},
	{.what = "negative_number_as_operand", .arguments = {"-5", "-.5", "--", "-w", "--all"}, .status = 0,
	 .out = "count=3 operands=-5,-.5,-w,--all\n"},
	{.what = "clusters_of_flags", .arguments = {"-vvA", "-vw10"}, .status = 0,
	 .out = "warning=10 count=3 all=1 verbose=3\n"},
	{.what = "repeated_values_in_order", .arguments = {"-i", "eth0", "--interface=eth1", "-ieth2"}, .status = 0,
	 .out = "count=3 interface=eth0,eth1,eth2\n"},
	{.what = "operands_between_options", .arguments = {"a", "-A", "b", "-"}, .status = 0,
	 .out = "count=3 all=1 operands=a,b,-\n"},
	{.what = "empty_text", .arguments = {"--file="}, .status = 0, .out = "file= count=3\n"},
	{.what = "timeout_with_state", .arguments = {"-t", "1m:unknown"}, .status = 0,
	 .out = "count=3 timeout=60:UNKNOWN\n"},
	{.what = "timeout_alone", .arguments = {"--timeout=7"}, .status = 0, .out = "count=3 timeout=7:CRITICAL\n"},
	{.what = "unknown_long_option_hides_its_value", .arguments = {"--password=hunter2"}, .status = 3,
	 .out = fault("--password: unknown option")},
	{.what = "long_names_are_given_whole", .arguments = {"--warn", "5"}, .status = 3,
	 .out = fault("--warn: unknown option")},
	{.what = "unknown_short_option", .arguments = {"-x"}, .status = 3, .out = fault("-x: unknown option")},
	{.what = "unknown_short_option_in_a_cluster", .arguments = {"-vAq"}, .status = 3,
	 .out = fault("-q: unknown option")},
	{.what = "missing_argument_short", .arguments = {"-n", "2", "-w"}, .status = 3,
	 .out = fault("--warning: missing argument")},
	{.what = "missing_argument_long", .arguments = {"--file"}, .status = 3,
	 .out = fault("--file: missing argument")},
	{.what = "flag_with_argument", .arguments = {"--all=yes"}, .status = 3,
	 .out = fault("--all: takes no argument")},
	{.what = "not_an_integer", .arguments = {"-n", "five"}, .status = 3,
	 .out = fault("--count: 'five': not an integer")},
	{.what = "integer_with_fraction", .arguments = {"-n", "2.5"}, .status = 3,
	 .out = fault("--count: '2.5': not an integer")},
	{.what = "integer_out_of_range", .arguments = {"-n", "9223372036854775808"}, .status = 3,
	 .out = fault("--count: '9223372036854775808': out of range")},
	{.what = "not_a_number", .arguments = {"--ratio", "1,5"}, .status = 3,
	 .out = fault("--ratio: '1,5': not a number")},
	{.what = "not_a_finite_number", .arguments = {"--ratio", "-inf"}, .status = 3,
	 .out = fault("--ratio: '-inf': not a finite number")},
	{.what = "end_below_start", .arguments = {"-w", "10:5"}, .status = 3,
	 .out = fault("--warning: '10:5': the end is below the start")},
	{.what = "no_range", .arguments = {"-c", "abc"}, .status = 3,
	 .out = fault("--critical: 'abc': a bound is not a number")},
	{.what = "size_in_bits", .arguments = {"-s", "10Gb"}, .status = 3,
	 .out = fault("--max-size: '10Gb': unknown unit")},
	{.what = "negative_duration", .arguments = {"--max-age", "-5m"}, .status = 3,
	 .out = fault("--max-age: '-5m': negative")},
	{.what = "given_twice", .arguments = {"-w", "1", "--warning=2"}, .status = 3,
	 .out = fault("--warning: given more than once")},
	{.what = "timeout_of_zero", .arguments = {"-t", "0"}, .status = 3,
	 .out = fault("--timeout: '0': not a whole number of seconds from 1 to 4294967295")},
	{.what = "timeout_with_fraction", .arguments = {"-t", "1.5"}, .status = 3,
	 .out = fault("--timeout: '1.5': not a whole number of seconds from 1 to 4294967295")},
	{.what = "timeout_with_unknown_state", .arguments = {"-t", "5:bogus"}, .status = 3,
	 .out = fault("--timeout: '5:bogus': the state is none of OK, WARNING, CRITICAL, UNKNOWN or 0 to 3")},
	// The seconds are copied into a room of 32 bytes: 31 characters fill it,
	// the state after the colon is not part of them, and 32 are refused.
	{.what = "timeout_filling_its_room", .arguments = {"-t", std::string(30, '0') + "7:warning"}, .status = 0,
	 .out = "count=3 timeout=7:WARNING\n"},
	{.what = "timeout_one_past_its_room", .arguments = {"-t", std::string(31, '0') + "7"}, .status = 3,
	 .out = fault("--timeout: '" + std::string(31, '0') + "7': not a whole number of seconds from 1 to 4294967295")},
	{.what = "fault_stays_one_line_without_performance_data", .arguments = {"-w", "5|x=1\n[CRITICAL] forged"},
	 .status = 3, .out = fault("--warning: '5_x=1_[CRITICAL] forged': a bound has text after its number")},
	{.what = "unknown_option_stays_one_line", .arguments = {"--a|b=1\r\n"}, .status = 3,
	 .out = fault("--a_b: unknown option")},
	{.what = "version", .arguments = {"-n", "2", "-V", "-x"}, .status = 0, .out = "check_test 1.2.3\n"},
};

// The text in `what` becomes part of the test's name, so it must be unique in the table and hold
// nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CommandLines, ::testing::ValuesIn(line_cases),
			 [](const auto &info) { return std::string(info.param.what); });

// A required option can have no default, as the broken tables further down show, so leaving out
// --host must be a fault.
const qc_option host_options[] = {
	{.name = "host", .letter = 'H', .kind = QC_OPTION_TEXT, .required = true, .help = "connect to HOST"},
	{},
};

TEST(CommandLineShapes, RequiredOptionsAndOperands) {
	// This line names no operands, so "b" after "-H a" is refused; with "-Ha" the value is joined
	// to its letter and nothing is left over.
	const qc_command_line no_operands = {.name = "check_host", .options = host_options};
	EXPECT_EQ(parse_in_child(no_operands, {}).out, fault("--host: required, but not given"));
	EXPECT_EQ(parse_in_child(no_operands, {"-H", "a", "b"}).out, fault("'b': unexpected argument"));
	EXPECT_EQ(parse_in_child(no_operands, {"-Ha"}).out, "host=a\n");

	// A line may have no table of its own: -v is still understood, and the fault that follows is
	// about the operand. Its message repeats the operands text as written here.
	const qc_command_line files = {.name = "check_files", .operands = "FILE...", .operands_required = true};
	auto outcome = parse_in_child(files, {"-v"});
	EXPECT_EQ(outcome.exit_status, 3);
	EXPECT_EQ(outcome.out, fault("missing FILE..."));
	EXPECT_EQ(parse_in_child(files, {"x"}).out, "operands=x\n");
}

// A repeatable range option reads "15,10,5" as three ranges, alone or
// beside further occurrences; each part is read as strictly as one range,
// and an option that is not repeatable keeps refusing the comma.
TEST(CommandLineShapes, RepeatableRangesTakeListsSeparatedByCommas) {
	const qc_option limits[] = {
		{.name = "limits", .letter = 'l', .kind = QC_OPTION_RANGE, .repeatable = true, .help = "limits"},
		{},
	};
	const qc_command_line line = {.name = "check_limits", .options = limits};
	// No status is kept, since the text alone tells a list that was read from a fault.
	struct Case {
		std::vector<std::string> arguments;
		std::string out;
	};
	// A bound written with a fraction is kept as a double and shown with six decimals, and a range
	// may start and end at the same number, as 0.52:0.52 does. A comma at the end makes an empty
	// last part, which is refused like an empty one in the middle. The fault quotes the whole list
	// as given, not the part that failed.
	const Case cases[] = {
		{{"-l", "15,10,5"}, "limits=15,10,5\n"},
		{{"-l", "@1:2,~:3", "--limits=4:"}, "limits=@1:2,~:3,4:\n"},
		{{"-l", "0.52:0.52"}, "limits=0.520000:0.520000\n"},
		{{"-l", "1,,3"}, fault("--limits: '1,,3': the range is empty")},
		{{"-l", "1,2,"}, fault("--limits: '1,2,': the range is empty")},
		{{"-l", "1,x"}, fault("--limits: '1,x': a bound is not a number")},
		{{"-l", "1,5:2"}, fault("--limits: '1,5:2': the end is below the start")},
	};
	for (const Case &c : cases) {
		// The message on failure shows the second argument, so a case needs at least two.
		EXPECT_EQ(parse_in_child(line, c.arguments).out, c.out) << c.arguments[1];
	}
	EXPECT_EQ(parse_in_child(check_line, {"--limit", "1,2"}).out,
		  fault("--limit: '1,2': a bound has text after its number"));

	// The parser takes char pointers that are not const, as main does, so the words are arrays and
	// not string literals.
	char program[] = "check_limits", l[] = "-l", list[] = "1,2:3";
	char *argv[] = {program, l, list, nullptr};
	// Parsed in the test's own process, so the line must be valid: a fault would end the whole
	// test program. The count of 3 leaves out the closing null pointer.
	qc_options *options = qc_options_parse(&line, 3, argv);
	// One -l with a comma counts as two, because the ranges are counted and not the occurrences.
	// The text, however, is still the whole argument, and the range asked for by name is the last
	// one, 2:3.
	EXPECT_EQ(qc_option_count(options, "limits"), 2u);
	EXPECT_STREQ(qc_option_text(options, "limits"), "1,2:3");
	const qc_range *last = qc_option_range(options, "limits");
	// Stops here if there is no range, since the next lines read through the pointer.
	ASSERT_NE(last, nullptr);
	EXPECT_EQ(last->start.pd_int, 2);
	EXPECT_EQ(last->end.pd_int, 3);
	qc_options_free(options);
	vx_cleanup();
}

// The walk keeps no state between calls and leaves argv as it was.
TEST(CommandLineShapes, ReadTwiceInOneProcess) {
	char program[] = "check_test";
	char w[] = "-w", ten[] = "10", operand[] = "x", interface[] = "-ieth0";
	char *first[] = {program, w, ten, operand, interface, nullptr};
	char *second[] = {program, interface, nullptr};
	// Both results are alive at the same time, and the first is described only after the second
	// parse, so anything the second call overwrote would show.
	qc_options *one = qc_options_parse(&check_line, 5, first);
	qc_options *two = qc_options_parse(&check_line, 2, second);
	EXPECT_EQ(describe(one, check_line), "warning=10 count=3 interface=eth0 operands=x\n");
	EXPECT_EQ(describe(two, check_line), "count=3 interface=eth0\n");
	// These compare pointers, not texts. The operand stands before -ieth0, so a parser that moves
	// operands to the end, as GNU getopt_long does by default, would change first[3].
	EXPECT_EQ(first[1], w);
	EXPECT_EQ(first[3], operand);
	// An option that was not given and has no default reads as NULL, while count falls back to the
	// 3 in its table.
	EXPECT_EQ(qc_option_range(two, "warning"), nullptr);
	EXPECT_EQ(qc_option_text(two, "file"), nullptr);
	EXPECT_EQ(qc_option_integer(two, "count"), 3);
	qc_options_free(one);
	qc_options_free(two);
	vx_cleanup();
}

// The pair holds copies: it outlives the parsed options, and a side not
// given stays NULL.
TEST(CommandLineShapes, ThresholdsAreCopiesOfTheRanges) {
	const qc_command_line line = {.name = "check_pair", .standard = QC_OPTIONS_WARNING | QC_OPTIONS_CRITICAL};
	char program[] = "check_pair", w[] = "-w", range[] = "@5:10";
	char *argv[] = {program, w, range, nullptr};
	qc_options *options = qc_options_parse(&line, 3, argv);
	// The caller provides the room for both copies, and the pair points into it, so this array
	// must live as long as the pair is used.
	qc_range own[2];
	qc_thresholds pair = qc_option_thresholds(options, "warning", "critical", own);
	// Freed before the pair is looked at, so that the checks below read the copies and not the
	// parsed options.
	qc_options_free(options);
	vx_cleanup();
	// The warning goes to the first slot. "@5:10" must arrive whole, with the alert-inside mark
	// and both bounds.
	ASSERT_EQ(pair.warning, &own[0]);
	EXPECT_EQ(pair.critical, nullptr);
	EXPECT_TRUE(pair.warning->alert_on);
	EXPECT_EQ(pair.warning->start.pd_int, 5);
	EXPECT_EQ(pair.warning->end.pd_int, 10);
}

// -t arms the timer with its seconds and state; a plugin that asks for a
// timeout has one without -t, with the interval it set. A timer found armed
// for at most the second is fired at once instead of waited for; any other
// is waited for, so the run still shows what it would do.
TEST(CommandLineShapes, TimeoutArmsTheTimer) {
	// Takes the arguments by value because it puts the program name in front of them, as argv
	// needs.
	auto sleep_past = [](const qc_command_line &line, std::vector<std::string> arguments) {
		arguments.insert(arguments.begin(), line.name);
		return qc::testing::run_in_child([&] {
			std::vector<char *> argv = qc::testing::argv_of(arguments);
			// Set before the parse, which is when the timer is armed. With "-t 1:warning" the
			// seconds are the same, so both runs can expect "after 1 s".
			timeout_interval = 1;
			[[maybe_unused]] qc_options *options = qc_options_parse(&line, static_cast<int>(arguments.size()), argv.data());
			qc::testing::fire_timer_armed_for_a_second();
			// Reached only if no timer has ended the run; the status 0 then fails the checks
			// below.
			return 0;
		});
	};
	auto given = sleep_past(check_line, {"-t", "1:warning"});
	EXPECT_EQ(given.exit_status, 1);
	EXPECT_EQ(given.out, "WARNING - check_test timed out after 1 s\n");
	// Asks for a timeout without -t being given. No state is named either, so the run ends as
	// CRITICAL with status 2.
	const qc_command_line asking = {.name = "check_asking", .standard = QC_OPTIONS_TIMEOUT};
	auto by_default = sleep_past(asking, {});
	EXPECT_EQ(by_default.exit_status, 2);
	EXPECT_EQ(by_default.out, "CRITICAL - check_asking timed out after 1 s\n");
}

// A table with a single wrong option, and the message it must end with, where #N stands in place
// of the line number.
struct TableFault {
	const char *what;
	qc_option option;
	std::string out;
};

TEST(BrokenTables, EndWithTheFaultOfTheirAuthor) {
	const std::string at = "option_faults.cpp - qc_options_parse #N: option ";
	// "help" and the letter t are taken even though the line does not ask for them, whereas
	// "warning" is taken because the line below asks for -w. A default is read like a given value,
	// so "many" fails for an integer with the same words as on a command line.
	const TableFault cases[] = {
		{"reserved name", {.name = "help", .kind = QC_OPTION_NONE}, at + "--help: the name or short option is taken"},
		{"reserved letter", {.name = "tick", .letter = 't'}, at + "--tick: the name or short option is taken"},
		{"taken by -w", {.name = "warning", .kind = QC_OPTION_RANGE}, at + "--warning: the name or short option is taken"},
		{"upper case", {.name = "File"}, at + "--File: the name holds other characters than a-z, 0-9 and inner -"},
		{"trailing dash", {.name = "file-"}, at + "--file-: the name holds other characters than a-z, 0-9 and inner -"},
		{"digit as letter", {.name = "four", .letter = '4'}, at + "--four: the short option is no ASCII letter"},
		{"flag default", {.name = "all", .kind = QC_OPTION_NONE, .default_text = "1"}, at + "--all: a flag has no default"},
		{"required default", {.name = "host", .kind = QC_OPTION_TEXT, .required = true, .default_text = "x"},
		 at + "--host: a required option has no default"},
		{"bad default", {.name = "count", .kind = QC_OPTION_INTEGER, .default_text = "many"},
		 at + "--count: the default 'many': not an integer"},
	};
	for (const TableFault &c : cases) {
		const qc_option table[] = {c.option, {}};
		const qc_command_line line = {.name = "check_broken", .options = table, .standard = QC_OPTIONS_WARNING};
		// No arguments are given, so a broken table shows itself on a plain run and not just when
		// the wrong option is used.
		auto outcome = parse_in_child(line, {});
		EXPECT_EQ(outcome.exit_status, 3) << c.what;
		// Line numbers are replaced before comparing, so that edits to the source that reports the
		// fault do not break these texts.
		EXPECT_EQ(without_line_numbers(outcome.out), c.out) << c.what;
	}
}

TEST(BrokenTables, AskingWhatTheTableLacksEnds) {
	char program[] = "check_test";
	char *argv[] = {program, nullptr};
	// The parse inside is valid, so what the child prints comes from the question asked of the
	// result.
	auto ask = [&](auto question) {
		return without_line_numbers(run_until_exit([&] { question(qc_options_parse(&check_line, 1, argv)); }).out);
	};
	// The name is misspelt on purpose. NULL already means that a known option was not given, so an
	// unknown name ends the run instead of returning it.
	EXPECT_EQ(ask([](qc_options *o) { qc_option_text(o, "flie"); }),
		  "option_faults.cpp - qc_option_text #N: option --flie: the command line has no such option");
	// The warning is a range, and asking for it as an integer ends the run rather than converting
	// it.
	EXPECT_EQ(ask([](qc_options *o) { qc_option_integer(o, "warning"); }),
		  "option_faults.cpp - qc_option_integer #N: option --warning: the option is of another kind");
}

} // namespace
