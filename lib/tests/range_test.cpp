// Range texts, both parsers, judging readings and threshold pairs.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "texts.h"
#include "values.h"

#include "child_process.h"
#include <qcplugin/utils_base.h>

namespace {

using qc::testing::run_until_exit;
using qc::testing::taken;
using qc::testing::double_value;
using qc::testing::int_value;

// Serves both as an expected bound, where a text such as "1e999" overflows, and as a reading to be
// judged.
constexpr double inf = std::numeric_limits<double>::infinity();
// A quiet NaN compares false with every number, itself included, so it counts as outside a finite
// range: it alerts on "10" and stays silent on "@10".
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// What a row leaves out is 0 or false: a text the parser refuses names
// nothing else.
struct OlderParse {
	const char *text;
	// Whether the parser gives a range at all; a refused text gives a null pointer.
	bool valid = false;
	double start = 0;
	// The number beside an infinity flag is still compared, so "~:10" also requires a start of 0
	// and "10:" an end of 0.
	bool start_infinity = false;
	double end = 0;
	int end_infinity = 0;
	int alert_on = 0;
};

// A single number is the upper bound over a start of 0, and an empty side keeps its default. That
// is why "-5" is refused: it would mean 0 to -5, an end below its start. NaN is refused on either
// side, while "abc" reads as 0 and gives 0 to 0.
TEST(OlderParser, BoundsAndFlags) {
	// Two rows separate an open end from an overflowing one. "10:" sets end_infinity and leaves
	// end at 0, while "5:1e999" leaves the flag at 0 and holds infinity as an ordinary number.
	// Leading zeros are decimal here, so "010" is 10; the newer parser reads the same text as 8.
	const OlderParse cases[] = {
		{.text = "10", .valid = true, .end = 10},
		{.text = "10:", .valid = true, .start = 10, .end_infinity = 1},
		{.text = "~:10", .valid = true, .start_infinity = true, .end = 10},
		{.text = "10:20", .valid = true, .start = 10, .end = 20},
		{.text = "@10:20", .valid = true, .start = 10, .end = 20, .alert_on = 1},
		{.text = "~:", .valid = true, .start_infinity = true, .end_infinity = 1},
		{.text = "", .valid = true, .end_infinity = 1},
		{.text = "10:10", .valid = true, .start = 10, .end = 10},
		{.text = "~:-5", .valid = true, .start_infinity = true, .end = -5},
		{.text = "abc", .valid = true},
		{.text = "@", .valid = true, .end_infinity = 1, .alert_on = 1},
		{.text = ":", .valid = true, .end_infinity = 1},
		{.text = "@~:", .valid = true, .start_infinity = true, .end_infinity = 1, .alert_on = 1},
		{.text = "1.5:2.5", .valid = true, .start = 1.5, .end = 2.5},
		{.text = "~junk:3", .valid = true, .start_infinity = true, .end = 3},
		{.text = "0x10", .valid = true, .end = 16},
		{.text = " 7", .valid = true, .end = 7},
		{.text = "1e999", .valid = true, .end = inf},
		{.text = "010", .valid = true, .end = 10},
		{.text = "-1e999:", .valid = true, .start = -inf, .end_infinity = 1},
		{.text = "20:10"},
		{.text = "-5"},
		{.text = "nan"},
		{.text = "nan:5"},
		{.text = "nan:"},
		{.text = "~:nan"},
		{.text = "5:1e999", .valid = true, .start = 5, .end = inf},
		{.text = "::", .valid = true},
	};
	for (const OlderParse &c : cases) {
		range *parsed = parse_range_string(c.text);
		// Has to stop the test on a mismatch, since the comparisons below read through the
		// pointer.
		ASSERT_EQ(parsed != nullptr, c.valid) << '"' << c.text << '"';
		if (parsed == nullptr) {
			continue;
		}
		// Exact comparison of doubles is sound here because the fractions in the rows, 1.5 and
		// 2.5, have exact binary forms and infinity equals itself.
		EXPECT_EQ(parsed->start, c.start) << c.text;
		EXPECT_EQ(parsed->start_infinity, c.start_infinity) << c.text;
		EXPECT_EQ(parsed->end, c.end) << c.text;
		EXPECT_EQ(parsed->end_infinity, c.end_infinity) << c.text;
		EXPECT_EQ(parsed->alert_on, c.alert_on) << c.text;
		// The range keeps the whole text as given, "@" and trailing junk included, so "~junk:3"
		// must come back unchanged.
		EXPECT_STREQ(parsed->text, c.text);
		// The text is a separate allocation reached through the range, so it has to go first.
		std::free(parsed->text);
		std::free(parsed);
	}
}

struct NewerParse {
	const char *text;
	const char *written; // qc_range_to_string of the result
	// Read only when the start is finite. For "@~:10" the value given here is not compared.
	pd_value_type start_type;
	bool start_infinity = false;
	// Like start_type, skipped when its side is open, so the type given in the "5.5:" row has no
	// effect.
	pd_value_type end_type;
	bool end_infinity = false;
	bool alert_on = false;
};

// The two sides are typed independently: "1.5:20" has a double start and an integer end. A plain
// decimal that fits 32 bits is an integer; 2147483648 is one too large and becomes a double, as do
// "0x10" and "+5". An end below its start is kept, so "20:10" parses here although the older
// parser refuses it.
TEST(NewerParser, BoundsTypesAndFlags) {
	// A leading zero means octal only if the digits allow it: "010" is 8, while "-0178:-09" holds
	// the digits 8 and 9 and is read as -178 to -9.
	const NewerParse cases[] = {
		{.text = "10", .written = "10", .start_type = PD_TYPE_INT, .end_type = PD_TYPE_INT},
		{.text = "10:20", .written = "10:20", .start_type = PD_TYPE_INT, .end_type = PD_TYPE_INT},
		{.text = "1.5:20", .written = "1.500000:20", .start_type = PD_TYPE_DOUBLE, .end_type = PD_TYPE_INT},
		{.text = "@~:10", .written = "@~:10", .start_type = PD_TYPE_INT, .start_infinity = true,
		 .end_type = PD_TYPE_INT, .alert_on = true},
		{.text = "5.5:", .written = "5.500000:", .start_type = PD_TYPE_DOUBLE, .end_type = PD_TYPE_INT,
		 .end_infinity = true},
		{.text = "2.5", .written = "2.500000", .start_type = PD_TYPE_DOUBLE, .end_type = PD_TYPE_DOUBLE},
		{.text = "", .written = "0:", .start_type = PD_TYPE_INT, .end_type = PD_TYPE_NONE, .end_infinity = true},
		{.text = "@", .written = "@0:", .start_type = PD_TYPE_INT, .end_type = PD_TYPE_NONE,
		 .end_infinity = true, .alert_on = true},
		{.text = "~:", .written = "~:", .start_type = PD_TYPE_NONE, .start_infinity = true,
		 .end_type = PD_TYPE_NONE, .end_infinity = true},
		{.text = "010", .written = "8", .start_type = PD_TYPE_INT, .end_type = PD_TYPE_INT},
		// Digits octal cannot hold are read in decimal.
		{.text = "08", .written = "8", .start_type = PD_TYPE_INT, .end_type = PD_TYPE_INT},
		{.text = "09:20", .written = "9:20", .start_type = PD_TYPE_INT, .end_type = PD_TYPE_INT},
		{.text = "-0178:-09", .written = "-178:-9", .start_type = PD_TYPE_INT, .end_type = PD_TYPE_INT},
		{.text = "007:0", .written = "7:0", .start_type = PD_TYPE_INT, .end_type = PD_TYPE_INT},
		{.text = "-010:-1", .written = "-8:-1", .start_type = PD_TYPE_INT, .end_type = PD_TYPE_INT},
		{.text = "2147483647", .written = "2147483647", .start_type = PD_TYPE_INT, .end_type = PD_TYPE_INT},
		{.text = "2147483648", .written = "2147483648.000000", .start_type = PD_TYPE_DOUBLE,
		 .end_type = PD_TYPE_DOUBLE},
		{.text = "-2147483648:", .written = "-2147483648:", .start_type = PD_TYPE_INT, .end_type = PD_TYPE_INT,
		 .end_infinity = true},
		{.text = "99999999999999999999", .written = "100000000000000000000.000000",
		 .start_type = PD_TYPE_DOUBLE, .end_type = PD_TYPE_DOUBLE},
		{.text = "0x10", .written = "16.000000", .start_type = PD_TYPE_DOUBLE, .end_type = PD_TYPE_DOUBLE},
		{.text = "+5", .written = "5.000000", .start_type = PD_TYPE_DOUBLE, .end_type = PD_TYPE_DOUBLE},
		{.text = "20:10", .written = "20:10", .start_type = PD_TYPE_INT, .end_type = PD_TYPE_INT},
		{.text = "abc", .written = "0.000000", .start_type = PD_TYPE_DOUBLE, .end_type = PD_TYPE_DOUBLE},
		{.text = ":", .written = "0:", .start_type = PD_TYPE_INT, .end_type = PD_TYPE_NONE,
		 .end_infinity = true},
		{.text = "1 2", .written = "1", .start_type = PD_TYPE_INT, .end_type = PD_TYPE_INT},
	};
	for (const NewerParse &c : cases) {
		// The range comes back by value and cannot signal a refusal, so there is no null check and
		// nothing of it to free.
		qc_range parsed = parse_qc_range_string(c.text);
		EXPECT_EQ(parsed.start_infinity, c.start_infinity) << c.text;
		EXPECT_EQ(parsed.end_infinity, c.end_infinity) << c.text;
		EXPECT_EQ(parsed.alert_on, c.alert_on) << c.text;
		// An open bound may be left without a type, as both are for "~:", so types are compared
		// for finite bounds only.
		if (!c.start_infinity) {
			EXPECT_EQ(parsed.start.type, c.start_type) << c.text;
		}
		if (!c.end_infinity) {
			EXPECT_EQ(parsed.end.type, c.end_type) << c.text;
		}
		char *written = qc_range_to_string(parsed);
		// The rows hold no numeric bounds, so the written text is also what checks the parsed
		// values: 16.000000 shows that "0x10" was read as hexadecimal.
		EXPECT_STREQ(written, c.written) << c.text;
		std::free(written);
	}
}

// Strict equality for the round trip: flags, types and values. Numbers beside an infinity flag are
// ignored, as they have no meaning there.
bool same_range(const qc_range &a, const qc_range &b) {
	// The type is compared first, so an integer 0 and a double 0.0 count as different. The "nan:"
	// row also relies on cmp_perfdata_value giving 0 for two NaN values.
	auto same_bound = [](const qc_perfdata_value &x, const qc_perfdata_value &y) {
		return x.type == y.type && cmp_perfdata_value(x, y) == 0;
	};
	// Looking at the flags of one range is enough for skipping a bound, because the flags of both
	// were found equal just before.
	return a.alert_on == b.alert_on && a.start_infinity == b.start_infinity && a.end_infinity == b.end_infinity &&
	       (a.start_infinity || same_bound(a.start, b.start)) && (a.end_infinity || same_bound(a.end, b.end));
}

// Holds a text, its first written form, and whether parsing that form restores the range in value
// and type.
struct RoundTrip {
	const char *text;
	const char *written;
	// False where the written text cannot keep the range: "%f" keeps six
	// decimals, and a zero start left out before an upper bound comes back
	// with the upper bound's type.
	bool same_range = true;
};

// Every shape of range the newer parser makes, written, parsed again and
// written again: the text stays the same, and so does the range.
TEST(NewerParser, WrittenRangesParseBackToThemselves) {
	// A zero start is dropped only before an upper bound: "0:5" is written "5", but the empty text
	// is written "0:" since nothing follows. With "0:5.5" the dropped start was an integer and
	// "5.500000" gives it back as a double, so the ranges differ. "0.0000001:" loses its value
	// instead, being written as 0.000000.
	const RoundTrip cases[] = {
		{.text = "10", .written = "10"},
		{.text = "2.5", .written = "2.500000"},
		{.text = "", .written = "0:"},
		{.text = "@", .written = "@0:"},
		{.text = "@0:", .written = "@0:"},
		{.text = "0.0:", .written = "0.000000:"},
		{.text = "@-0.0:", .written = "@-0.000000:"},
		{.text = "10:", .written = "10:"},
		{.text = "5.5:", .written = "5.500000:"},
		{.text = "~:", .written = "~:"},
		{.text = "@~:", .written = "@~:"},
		{.text = "~:10", .written = "~:10"},
		{.text = "@~:-2.5", .written = "@~:-2.500000"},
		{.text = "@~:-3", .written = "@~:-3"},
		{.text = "10:20", .written = "10:20"},
		{.text = "@10:20", .written = "@10:20"},
		{.text = "-7:-7", .written = "-7:-7"},
		{.text = "0:5", .written = "5"},
		{.text = "0.0:2.5", .written = "2.500000"},
		{.text = "1.5:20", .written = "1.500000:20"},
		{.text = "1.5:2.5", .written = "1.500000:2.500000"},
		{.text = "0.25:1e3", .written = "0.250000:1000.000000"},
		{.text = "-3:0.25", .written = "-3:0.250000"},
		{.text = "-2147483648:7", .written = "-2147483648:7"},
		{.text = "-2147483648:2147483647", .written = "-2147483648:2147483647"},
		{.text = "2147483648:", .written = "2147483648.000000:"},
		{.text = "010:08", .written = "8:8"},
		{.text = "nan:", .written = "nan:"},
		{.text = "-1e999:1e999", .written = "-inf:inf"},
		{.text = "0.0:5", .written = "5", .same_range = false},
		{.text = "0:5.5", .written = "5.500000", .same_range = false},
		{.text = "0.0000001:", .written = "0.000000:", .same_range = false},
	};
	for (const RoundTrip &c : cases) {
		qc_range parsed = parse_qc_range_string(c.text);
		std::string written = taken(qc_range_to_string(parsed));
		EXPECT_EQ(written, c.written) << c.text;
		qc_range reread = parse_qc_range_string(written.c_str());
		// Holds even for the rows whose range changes: whatever the first writing loses, the
		// second writing loses nothing more.
		EXPECT_EQ(taken(qc_range_to_string(reread)), written) << c.text;
		// The rows marked false must really differ, so a change that made them survive the round
		// trip would fail here too.
		EXPECT_EQ(same_range(reread, parsed), c.same_range) << c.text << " written as " << written;
	}
}

TEST(RangeCheck, OlderAlerts) {
	struct Case {
		const char *text;
		double value;
		bool alerts;
	};
	const Case cases[] = {
		{"10", 0, false},     {"10", 10, false},   {"10", -0.1, true},     {"10", 10.5, true},
		{"10:", 10, false},   {"10:", 9.99, true}, {"~:10", 10, false},    {"~:10", -1e9, false},
		{"~:10", 10.1, true}, {"@10:20", 10, true}, {"@10:20", 15, true},  {"@10:20", 20, true},
		{"@10:20", 9, false}, {"@10:20", 21, false}, {"10:10", 10, false}, {"10:10", 10.0001, true},
		{"~:", -inf, false},  {"~:", nan_value, false}, {"10", nan_value, true}, {"@10", nan_value, false},
		{"", -1, true},       {"", 1e300, false},
	};
	for (const Case &c : cases) {
		range *parsed = parse_range_string(c.text);
		// A null range must not reach check_range, which would end the whole test process instead
		// of failing one test.
		ASSERT_NE(parsed, nullptr) << c.text;
		EXPECT_EQ(check_range(c.value, parsed), c.alerts) << c.text << " with " << c.value;
		std::free(parsed->text);
		std::free(parsed);
	}
}

// Reading and bounds may be of different types, so an integer 2 is judged against "1.5:2.5" and a
// double 10.5 against "10". The NaN results match those of the older check.
TEST(RangeCheck, NewerAlertsAcrossTypes) {
	struct Case {
		const char *text;
		qc_perfdata_value value;
		bool alerts;
	};
	// Near 1e18 neighbouring doubles are 128 apart, so 1000000000000000001 converted to double
	// would equal the bound 1e18 and the alert would be lost. The negative row tests the same at a
	// lower bound: one below -1e18 is outside, so "@" does not alert.
	const Case cases[] = {
		{"10:20", int_value(10), false},       {"10:20", int_value(20), false},
		{"10:20", int_value(9), true},         {"10:20", int_value(21), true},
		{"10:", int_value(10), false},         {"10:", int_value(9), true},
		{"10", double_value(9.5), false},      {"10", double_value(10.5), true},
		{"1.5:2.5", int_value(2), false},      {"1.5:2.5", int_value(3), true},
		{"@10:20", int_value(15), true},       {"@10:20", double_value(20.5), false},
		{"~:10", int_value(-1000000), false},  {"~:10", double_value(10.0), false},
		{"10", double_value(nan_value), true}, {"@10", double_value(nan_value), false},
		{"~:", double_value(nan_value), false}, {"2147483648:", int_value(2147483647), true},
		{"", int_value(-1), true},             {"", double_value(0.0), false},
		// Integers beyond 2^53 are compared exactly, not as rounded doubles.
		{"1e18", int_value(1000000000000000001LL), true}, {"1e18", int_value(1000000000000000000LL), false},
		{"@-1e18:-1e17", int_value(-1000000000000000001LL), false},
	};
	for (const Case &c : cases) {
		qc_range parsed = parse_qc_range_string(c.text);
		// Made only for the failure message, because the reading is a typed value that cannot be
		// streamed directly.
		char *value = pd_value_to_string(c.value);
		EXPECT_EQ(qc_check_range(c.value, &parsed), c.alerts) << c.text << " with " << value;
		std::free(value);
	}
}

// Starts from a range open on both sides, so the setters have to clear the infinity flags as well
// as store the numbers.
TEST(OlderParser, BoundSetters) {
	range *r = parse_range_string("~:");
	ASSERT_NE(r, nullptr);
	set_range_start(r, 2.5);
	set_range_end(r, 7);
	EXPECT_FALSE(r->start_infinity);
	EXPECT_EQ(r->end_infinity, 0);
	EXPECT_FALSE(check_range(5, r));
	// With 2.5 to 7 set, 8 alerts only if the end is no longer open, and 2 on the next line only
	// if the start is no longer open.
	EXPECT_TRUE(check_range(8, r));
	EXPECT_TRUE(check_range(2, r));
	std::free(r->text);
	std::free(r);
}

// Calls that break a precondition print a message and exit, so each body runs through
// run_until_exit, which hands back the exit status and the output.
TEST(RangeCheck, BrokenPreconditionsEndTheProcess) {
	// The bodies are lambdas of different types; std::function lets them share one array with
	// their messages.
	const std::pair<std::string, std::function<void()>> cases[] = {
		{"threshold_checks.cpp - check_range #N: range is NULL", [] { check_range(1, nullptr); }},
		{"threshold_checks.cpp - qc_check_range #N: range is NULL", [] { qc_check_range(int_value(1), nullptr); }},
		{"threshold_checks.cpp - get_status #N: thresholds are NULL", [] { get_status(1, nullptr); }},
		{"threshold_checks.cpp - get_status2 #N: thresholds are NULL", [] { get_status2(int_value(1), nullptr); }},
		{"range_parsing.cpp - parse_range_string #N: range text is NULL", [] { std::free(parse_range_string(nullptr)); }},
		{"threshold_checks.cpp - qc_check_range #N: value has no type",
		 [] {
			 // The range is a good one, so the untyped reading is the only thing left to complain
			 // about.
			 qc_range r = parse_qc_range_string("10");
			 qc_check_range(qc_perfdata_value{}, &r);
		 }},
		{"threshold_checks.cpp - qc_check_range #N: finite range end has no type",
		 [] {
			 qc_range r{};
			 // Opening the start takes it out of the check, so the untyped end is what the message
			 // has to name.
			 r.start_infinity = true;
			 qc_check_range(int_value(1), &r);
		 }},
		{"threshold_checks.cpp - qc_print_thresholds #N: finite bound has no type",
		 [] {
			 // A zeroed range has both infinity flags clear, so its bounds count as finite
			 // although they have no type.
			 qc_range r{};
			 qc_thresholds pair = {&r, nullptr};
			 qc_print_thresholds("x", &pair);
		 }},
	};
	for (const auto &[message, body] : cases) {
		auto outcome = run_until_exit(body);
		// 3 is the UNKNOWN status by the plugin convention, so a misuse is not mistaken for an OK,
		// WARNING or CRITICAL result.
		EXPECT_EQ(outcome.exit_status, 3) << message;
		EXPECT_EQ(qc::testing::without_line_numbers(outcome.out), message);
	}
}

// Critical is decided before warning: 25 is beyond both "10" and "20" and must be CRITICAL. The
// same holds for ranges that alert inside, where 7.5 lies in both "@5:8" and "@7:8" while 6 lies
// in the first alone.
TEST(Thresholds, StateOfAReading) {
	struct Case {
		const char *warning;
		const char *critical;
		double value;
		int state;
	};
	// The last row is CRITICAL because -1 is below the implied start of 0 in both ranges, not
	// because it passes 10 or 20.
	const Case cases[] = {
		{.warning = "10", .critical = "20", .value = 5, .state = STATE_OK},
		{.warning = "10", .critical = "20", .value = 15, .state = STATE_WARNING},
		{.warning = "10", .critical = "20", .value = 25, .state = STATE_CRITICAL},
		{.warning = nullptr, .critical = "20", .value = 15, .state = STATE_OK},
		{.warning = nullptr, .critical = "20", .value = 25, .state = STATE_CRITICAL},
		{.warning = "10", .critical = nullptr, .value = 15, .state = STATE_WARNING},
		{.warning = nullptr, .critical = nullptr, .value = 1e9, .state = STATE_OK},
		{.warning = "@5:8", .critical = "@7:8", .value = 7.5, .state = STATE_CRITICAL},
		{.warning = "@5:8", .critical = "@7:8", .value = 6, .state = STATE_WARNING},
		{.warning = "10", .critical = "20", .value = -1, .state = STATE_CRITICAL},
	};
	for (const Case &c : cases) {
		thresholds *older = nullptr;
		// Starting from a null pointer, the call allocates the pair itself, even when both texts
		// are null.
		ASSERT_EQ(_set_thresholds(&older, c.warning, c.critical), 0);
		EXPECT_EQ(get_status(c.value, older), c.state) << c.value;

		// The newer pair stores pointers, so these ranges have to live as long as it does. For a
		// side not set, the empty range is a filler that the pair does not point to.
		qc_range warning = c.warning != nullptr ? parse_qc_range_string(c.warning) : qc_range{};
		qc_range critical = c.critical != nullptr ? parse_qc_range_string(c.critical) : qc_range{};
		qc_thresholds newer = {c.warning != nullptr ? &warning : nullptr, c.critical != nullptr ? &critical : nullptr};
		EXPECT_EQ(get_status2(double_value(c.value), &newer), c.state) << c.value;
		// Whole readings are judged a second time as integers and must give the same state. 7.5 is
		// left out, since the cast would turn it into 7.
		if (c.value == std::trunc(c.value)) {
			EXPECT_EQ(get_status2(int_value(static_cast<long long>(c.value)), &newer), c.state) << c.value;
		}
		// A side not set is null and has nothing to release. The pair itself is freed after the
		// loop, which still reads its two pointers.
		for (range *r : {older->warning, older->critical}) {
			if (r != nullptr) {
				std::free(r->text);
				std::free(r);
			}
		}
		std::free(older);
	}
}

// The caller's pointer changes only on success. In the second call the warning "5" is good and the
// critical "-5" is refused, and still no half-filled pair appears.
TEST(Thresholds, AnInvalidTextLeavesThePairAsItWas) {
	thresholds *pair = nullptr;
	EXPECT_EQ(_set_thresholds(&pair, "20:10", nullptr), 1);
	EXPECT_EQ(_set_thresholds(&pair, "5", "-5"), 1);
	EXPECT_EQ(pair, nullptr);
	// Two null texts are a success, unlike a refused text: the pair exists and has neither side
	// set.
	ASSERT_EQ(_set_thresholds(&pair, nullptr, nullptr), 0);
	ASSERT_NE(pair, nullptr);
	EXPECT_EQ(pair->warning, nullptr);
	EXPECT_EQ(pair->critical, nullptr);
	std::free(pair);
}

// Where _set_thresholds returns 1 for a bad text, set_thresholds prints and exits, which is why it
// is called through run_until_exit.
TEST(Thresholds, SetThresholdsEndsOnAnInvalidRange) {
	auto outcome = run_until_exit([] {
		thresholds *pair = nullptr;
		set_thresholds(&pair, "20:10", "30");
	});
	EXPECT_EQ(outcome.exit_status, 3);
	EXPECT_EQ(outcome.out, "Range format incorrect");
}

// The older print shows the stored numbers, so the open start of "~:2.5" appears as 0 and the open
// end of "5:" as 0. The newer print writes open bounds as -inf and inf. Neither output shows the
// "@".
TEST(Thresholds, PrintsOfBothGenerations) {
	auto outcome = run_until_exit([] {
		thresholds *pair = nullptr;
		set_thresholds(&pair, "10", "20");
		print_thresholds("load", pair);
		print_thresholds("load", nullptr);
		thresholds *half = nullptr;
		set_thresholds(&half, nullptr, "~:2.5");
		print_thresholds("swap", half);
		thresholds *other_half = nullptr;
		set_thresholds(&other_half, "5:", nullptr);
		print_thresholds("swap", other_half);

		qc_range warning = parse_qc_range_string("10");
		qc_range critical = parse_qc_range_string("@~:2.5");
		qc_thresholds newer = {&warning, &critical};
		qc_print_thresholds("load", &newer);
		qc_range open = parse_qc_range_string("5:");
		qc_thresholds open_warning = {&open, nullptr};
		qc_print_thresholds("disk", &open_warning);
		qc_print_thresholds("disk", nullptr);
		// Ends with a status other than the 3 of a failed call, and flushes standard output on the
		// way.
		std::exit(0);
	});
	EXPECT_EQ(outcome.exit_status, 0);
	EXPECT_EQ(outcome.out, "load - Warning: start=0 end=10; Critical: start=0 end=20\n"
			       "load - Threshold not set\n"
			       "swap - Warning not set; Critical: start=0 end=2.5\n"
			       "swap - Warning: start=5 end=0; Critical not set\n"
			       "load - Warning: start=0 end=10; Critical: start=-inf end=2.500000; \n"
			       "disk - Warning: start=5 end=inf; Critical not set\n"
			       "disk - Threshold not set\n");
}

// Equal in value; the type may differ, as a zero lower bound left out of a
// range's text reads back with the type of the upper one.
bool same_bound(const qc_perfdata_value &a, const qc_perfdata_value &b) {
	// The type is tested before pd_double is read, since the value is a union and an integer's
	// bits mean nothing as a double.
	auto is_nan = [](const qc_perfdata_value &v) { return v.type == PD_TYPE_DOUBLE && std::isnan(v.pd_double); };
	// NaN is settled before the comparison: two NaN bounds count as the same, and NaN against a
	// number does not.
	if (is_nan(a) || is_nan(b)) {
		return is_nan(a) && is_nan(b);
	}
	return cmp_perfdata_value(a, b) == 0;
}

// Open bounds are exempt, because texts such as "~:" and "" leave them without a type.
bool finite_bounds_typed(const qc_range &r) {
	auto typed = [](const qc_perfdata_value &v) { return v.type == PD_TYPE_INT || v.type == PD_TYPE_DOUBLE; };
	return (r.start_infinity || typed(r.start)) && (r.end_infinity || typed(r.end));
}

// Whatever the text, what the parsers give keeps the promises the rest of the
// library relies on: an older range is a real interval holding a copy of the
// text; a newer one has every finite bound typed, and its own text reads back
// as the same range (the texts here have no more than six decimals, which is
// what a double bound is written with).
TEST(BadInput, AnyTextParsesWithoutHarm) {
	// About a million digits, far beyond the roughly 309 that a double can reach, so the number
	// overflows whichever way it is read.
	std::string huge(1 << 20, '9');
	std::string huge_range = "@" + huge + ":" + huge;
	std::string blanks(1 << 20, ' ');
	// The last three entries point into the strings above, which therefore must stay alive and
	// unchanged until the loop ends.
	const char *texts[] = {"",      "@",       ":",         "@~:",     "::",       "~",        "1e999",
			       "-1e999", "99999999999999999999", "nan", "inf", "-inf:inf", "0x1p4:0xff", "+-5",
			       "- 5",   "1 2:3 4", "\xff\xfe:\x80", "@@", "~~:~~", "1:2:3", "5:1", "nan:5", "nan:", "@nan:", "~:nan", "010:08",
			       "-2147483649:2147483648", huge.c_str(), huge_range.c_str(), blanks.c_str()};
	for (const char *text : texts) {
		// Keeps failure messages readable when the text is a megabyte long.
		std::string shown = std::string(text).substr(0, 24);
		range *older = parse_range_string(text);
		// Refusal is an accepted outcome here, so only a range that was made is examined.
		if (older != nullptr) {
			EXPECT_STREQ(older->text, text) << shown;
			EXPECT_FALSE(std::isnan(older->start) || std::isnan(older->end)) << shown;
			// The order holds for two finite bounds only: "10:" stores a start of 10 beside an
			// unused end of 0.
			if (!older->start_infinity && older->end_infinity == 0) {
				EXPECT_LE(older->start, older->end) << shown;
			}
			// The result does not matter; the call has to return for whatever range was accepted.
			check_range(1.0, older);
			std::free(older->text);
			std::free(older);
		}
		qc_range newer = parse_qc_range_string(text);
		// Stops the test here, since an untyped finite bound would make qc_check_range below end
		// the whole process.
		ASSERT_TRUE(finite_bounds_typed(newer)) << shown;
		std::string written = taken(qc_range_to_string(newer));
		qc_range again = parse_qc_range_string(written.c_str());
		EXPECT_EQ(again.alert_on, newer.alert_on) << shown << " written as " << written;
		EXPECT_EQ(again.start_infinity, newer.start_infinity) << shown << " written as " << written;
		EXPECT_EQ(again.end_infinity, newer.end_infinity) << shown << " written as " << written;
		// Uses the looser comparison by value, so a dropped zero start may come back with another
		// type.
		EXPECT_TRUE(newer.start_infinity || same_bound(again.start, newer.start)) << shown << " written as " << written;
		EXPECT_TRUE(newer.end_infinity || same_bound(again.end, newer.end)) << shown << " written as " << written;
		// Judged once with an integer and once with NaN, for their return alone: a broken
		// precondition would end the run.
		qc_check_range(int_value(1), &newer);
		qc_check_range(double_value(nan_value), &newer);
	}
}

} // namespace
