// Performance data: value, range, record and list texts, and comparison.
#include <climits>
#include <cstdio>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "texts.h"

#include "values.h"

#include <qcplugin/output.h>
#include <qcplugin/perfdata.h>
#include "tree_builders.h"

namespace {

using qc::testing::int_record;
using qc::testing::taken;
using qc::testing::double_value;
using qc::testing::int_value;

// A NaN is unequal to itself under ==, so the tests look at its text or at the result of
// cmp_perfdata_value.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(ValueText, IntegersInDecimalDoublesWithSixDecimals) {
	// The lengths near 64 add up as digits, a point and six decimals: 1e55 has 56 digits and so 63
	// characters, and 1e57 has 58 and so 65. Their digits are not all zeros because the text gives
	// the exact value of the nearest double.
	const std::pair<qc_perfdata_value, const char *> cases[] = {
		{int_value(-5), "-5"},
		{int_value(0), "0"},
		{int_value(LLONG_MAX), "9223372036854775807"},
		{int_value(LLONG_MIN), "-9223372036854775808"},
		{double_value(1024.1024), "1024.102400"},
		{double_value(0.5), "0.500000"},
		{double_value(-2.25), "-2.250000"},
		{double_value(1e20), "100000000000000000000.000000"},
		// 63, 64 and 65 characters: one less than, just and one more than a
		// new text's first room.
		{double_value(1e55), "10000000000000000102350670204085511496304388135324745728.000000"},
		{double_value(1e56), "100000000000000009190283508143378238084034459715684532224.000000"},
		{double_value(1e57), "1000000000000000048346692115553659057528394845890514255872.000000"},
		{double_value(nan_value), "nan"},
		{double_value(-infinity), "-inf"},
	};
	for (const auto &[value, expected] : cases) {
		EXPECT_EQ(taken(pd_value_to_string(value)), expected);
	}
	// The text has 309 characters, a sign, 301 digits, the point and six decimals, so 400 bytes
	// hold it with its end. It is printed here because the exact digits would be unwieldy as a
	// literal.
	char huge[400];
	std::snprintf(huge, sizeof huge, "%f", -1e300);
	EXPECT_EQ(taken(pd_value_to_string(double_value(-1e300))), huge) << "a text longer than the room reserved for it";
}

// Every length of an integer's text, both sides of the 32-bit boundary, and
// doubles at the ends of what is written without printf and of what a
// value's room must hold (-DBL_MAX takes 317 bytes).
TEST(ValueText, NumbersOfEveryLengthAsPrintfWritesThem) {
	// The first two lie on either side of 2^32, and LLONG_MIN + 1 is the lowest value whose
	// negation still fits a long long.
	std::vector<long long> integers = {4294967295LL, 4294967296LL, -4294967296LL, LLONG_MIN + 1};
	for (long long power = 1;; power *= 10) {
		// A power of ten and the number below it are the shortest and longest texts of
		// neighbouring lengths, such as 1000 and 999, with both signs.
		integers.insert(integers.end(), {power - 1, power, -power, -(power - 1)});
		// Leaves at 10^18, before the loop multiplies again: 10^19 does not fit a long long, and
		// signed overflow is undefined.
		if (power == 1000000000000000000LL) {
			break;
		}
	}
	for (long long integer : integers) {
		EXPECT_EQ(taken(pd_value_to_string(int_value(integer))), std::to_string(integer));
	}
	// 2^63 is the first double above the range of long long, and -9223372036854774784 is the
	// double next to -2^63 on the side of zero. The small fractions lie close to halfway between
	// two sixth decimals, where the exact binary value decides the rounding and a carry may run
	// through all the nines. That is why printf supplies the expected text.
	for (double number : {DBL_MAX, -DBL_MAX, DBL_MIN, 9223372036854775808.0, -9223372036854774784.0, 9.9999995, 0.0000005,
			      0.0000015, 99999.9999995}) {
		char expected[400];
		std::snprintf(expected, sizeof expected, "%f", number);
		EXPECT_EQ(taken(pd_value_to_string(double_value(number))), expected) << number;
	}
}

TEST(ValueComparison, OrdersByNumericValue) {
	// From here on a double cannot hold every integer: 2^53 + 1 would round to 2^53 if converted,
	// and the comparison below would wrongly find the two equal.
	constexpr long long two_to_53 = 9007199254740992LL;
	struct Case {
		qc_perfdata_value a, b;
		int expected;
	};
	// NaN equals itself and stands above everything else, infinity included, so values that hold
	// one still have a fixed order. The two zeros are equal. LLONG_MAX must come out below 2^63,
	// although converting it to a double would round it up to exactly that number.
	const Case cases[] = {
		{int_value(3), int_value(5), -1},
		{int_value(5), int_value(5), 0},
		{int_value(5), int_value(3), 1},
		{int_value(LLONG_MIN), int_value(LLONG_MAX), -1},
		{double_value(-2.0), double_value(-1.0), -1},
		{double_value(-0.0), double_value(0.0), 0},
		{double_value(1.5), double_value(1.25), 1},
		{double_value(nan_value), double_value(nan_value), 0},
		{double_value(nan_value), double_value(infinity), 1},
		{double_value(-infinity), double_value(nan_value), -1},
		// An integer and a double compare exactly, without rounding either.
		{int_value(10), double_value(9.5), 1},
		{int_value(9), double_value(9.5), -1},
		{int_value(-3), double_value(-3.0), 0},
		{int_value(-3), double_value(-2.5), -1},
		{int_value(two_to_53 + 1), double_value(9007199254740992.0), 1},
		{int_value(LLONG_MAX), double_value(9223372036854775808.0), -1},
		{int_value(LLONG_MIN), double_value(-9223372036854775808.0), 0},
		{int_value(LLONG_MIN), double_value(-infinity), 1},
		{int_value(LLONG_MAX), double_value(nan_value), -1},
	};
	for (const Case &c : cases) {
		std::string what = taken(pd_value_to_string(c.a)) + " vs " + taken(pd_value_to_string(c.b));
		EXPECT_EQ(cmp_perfdata_value(c.a, c.b), c.expected) << what;
		// Swapping the sides must flip the sign and leave 0 as it is; a sort that relies on the
		// comparison needs this.
		EXPECT_EQ(cmp_perfdata_value(c.b, c.a), -c.expected) << what << ", swapped";
	}
}

// The starting point for the ranges below: unbounded on both sides, without alert_on, and written
// "~:". Setting a bound clears the infinity mark of that side alone.
qc_range open_range() {
	qc_range range{};
	range.start_infinity = true;
	range.end_infinity = true;
	return range;
}

TEST(RangeText, WritesTheRangeSyntax) {
	qc_range zero_to_infinity = set_range_start_int(open_range(), 0);
	qc_range alert_inside = zero_to_infinity;
	alert_inside.alert_on = true;
	qc_range alert_10_20 = set_range_end_int(set_range_start_int(open_range(), 10), 20);
	alert_10_20.alert_on = true;
	// The two bounds need not be of one type: here a double start stands beside an integer end,
	// and each is written in its own form.
	qc_range nan_start = set_range_end_int(set_range_start_double(open_range(), nan_value), 1);
	// The zero start is dropped for a double as well: 0.0 to 5.0 is "5.000000", and even -0.0
	// before an end of 5 is just "5". Without an end it stays, and then a negative zero keeps its
	// sign. An infinite start is written "~", while an infinite end leaves nothing after the
	// colon.
	const std::pair<qc_range, const char *> cases[] = {
		{set_range_end_int(zero_to_infinity, 10), "10"},
		{set_range_start_int(open_range(), 10), "10:"},
		{set_range_end_int(set_range_start_int(open_range(), 10), 20), "10:20"},
		{set_range_end_int(open_range(), 10), "~:10"},
		{alert_10_20, "@10:20"},
		// A zero start is left out only before an upper bound: an empty
		// threshold field or a lone "@" reads as no threshold to consumers.
		{alert_inside, "@0:"},
		{zero_to_infinity, "0:"},
		{set_range_start_double(open_range(), 0.0), "0.000000:"},
		{set_range_start_double(open_range(), -0.0), "-0.000000:"},
		{open_range(), "~:"},
		{set_range_end_double(set_range_start_double(open_range(), 1.5), 2.5), "1.500000:2.500000"},
		{set_range_end_double(set_range_start_double(open_range(), 0.0), 5.0), "5.000000"},
		{set_range_end_int(set_range_start_double(open_range(), -0.0), 5), "5"},
		{set_range_end_int(set_range_start_int(open_range(), -5), -1), "-5:-1"},
		{nan_start, "nan:1"},
	};
	for (const auto &[range, expected] : cases) {
		EXPECT_EQ(taken(qc_range_to_string(range)), expected);
	}
}

TEST(RangeSetters, ReturnAChangedCopy) {
	qc_range original = open_range();
	// Turned on so that the copy can be seen to carry over a field the setters do not touch.
	original.alert_on = true;
	qc_range changed = set_range_end_int(original, 42);
	EXPECT_TRUE(original.end_infinity) << "the range passed in stays as it was";
	EXPECT_FALSE(changed.end_infinity);
	EXPECT_EQ(changed.end.type, PD_TYPE_INT);
	EXPECT_EQ(changed.end.pd_int, 42);
	EXPECT_TRUE(changed.start_infinity);
	EXPECT_TRUE(changed.alert_on);
	// The start was infinite, so the setter must clear that mark as well as store the value, or
	// the bound would be ignored.
	changed = set_range_start_double(changed, 0.25);
	EXPECT_FALSE(changed.start_infinity);
	EXPECT_EQ(changed.start.type, PD_TYPE_DOUBLE);
	EXPECT_EQ(changed.start.pd_double, 0.25);
	// The start was a double and the end an integer; setting each again with the other type must
	// replace the type together with the number.
	changed = set_range_end_double(set_range_start_int(changed, -7), 1.0);
	EXPECT_EQ(changed.start.pd_int, -7);
	EXPECT_EQ(changed.end.type, PD_TYPE_DOUBLE);
}

// Warning 0 to 10, critical 0 to 20, minimum 0 and maximum 100, as chosen.
qc_perfdata foo_record(bool with_min, bool with_max) {
	// The minimum and maximum are stored whatever the arguments say, and just their marks change.
	// A record written without one of them therefore shows that the mark is obeyed and not the
	// value.
	qc_perfdata record = int_record("foo", 23, "s");
	record.warn_present = true;
	record.warn = set_range_end_int(set_range_start_int(open_range(), 0), 10);
	record.crit_present = true;
	record.crit = set_range_end_int(set_range_start_int(open_range(), 0), 20);
	record.min_present = with_min;
	record.min = int_value(0);
	record.max_present = with_max;
	record.max = int_value(100);
	return record;
}

TEST(RecordText, LabelValueUnitAndFourFields) {
	qc_perfdata open_warning = int_record("foo", 23);
	open_warning.warn_present = true;
	open_warning.warn = set_range_start_int(open_range(), 0);
	// Built from an empty record with nothing but a label and a value, so it has no unit: the
	// pointer is left as perfdata_init set it.
	qc_perfdata float_me = perfdata_init();
	float_me.label = "floatMe";
	float_me = qc_set_pd_value_double(float_me, 1024.1024);
	// Three semicolons are written even when all fields are empty, and a fourth comes only with a
	// maximum. An absent minimum keeps its place before one, as in "10;20;;100", so that 100 is
	// not read as the minimum. In a quoted label a quote is doubled, which turns it's into
	// 'it''s'. The LONG_MAX case expects a long of 64 bits.
	const std::pair<qc_perfdata, const char *> cases[] = {
		{int_record("foo", 23, "s"), "foo=23s;;;"},
		{int_record("foo", 23), "foo=23;;;"},
		{int_record("foo", 23, ""), "foo=23;;;"},
		{float_me, "floatMe=1024.102400;;;"},
		{foo_record(true, true), "foo=23s;10;20;0;100"},
		{foo_record(true, false), "foo=23s;10;20;0"},
		{foo_record(false, true), "foo=23s;10;20;;100"},
		{open_warning, "foo=23;0:;;"},
		{qc_set_pd_value_int(int_record("neg", 0), -1), "neg=-1;;;"},
		{qc_set_pd_value_long(int_record("big", 0), LONG_MAX), "big=9223372036854775807;;;"},
		{qc_set_pd_value_long_long(int_record("big", 0), LLONG_MAX), "big=9223372036854775807;;;"},
		{qc_set_pd_value_long_long(int_record("big", 0), LLONG_MIN), "big=-9223372036854775808;;;"},
		{qc_set_pd_value_long_long(int_record("big", 0), 5000000000LL), "big=5000000000;;;"},
		// Labels that would split the record are quoted; others stay as they are.
		{int_record("my disk", 5), "'my disk'=5;;;"},
		{int_record("it's", 1), "'it''s'=1;;;"},
		{int_record("a=b", 1), "'a=b'=1;;;"},
		{int_record("/var/log", 1, "%"), "/var/log=1%;;;"},
		{int_record("", 1), "=1;;;"},
		// A bar or a control byte in a label, quoted or not, becomes "_".
		{int_record("in|out", 1), "in_out=1;;;"},
		{int_record("eth0\r\n\x7f", 1), "eth0___=1;;;"},
		{int_record("it's\t|", 1), "'it''s__'=1;;;"},
		// So does a unit byte that ends or splits the field, and a first one
		// that would read as part of the number.
		{int_record("x", 1, "B;1;1 x=7"), "x=1B_1_1_x_7;;;"},
		{int_record("x", 1, "'\"|\t"), "x=1____;;;"},
		{int_record("x", 1, "5s"), "x=1_s;;;"},
		{int_record("x", 1, ".5"), "x=1_5;;;"},
		{int_record("x", 1, "+"), "x=1_;;;"},
		{int_record("x", 1, "-B"), "x=1_B;;;"},
		{int_record("x", 1, "m3"), "x=1m3;;;"},
	};
	for (const auto &[record, expected] : cases) {
		EXPECT_EQ(taken(pd_to_string(record)), expected);
	}
}

TEST(RecordSetters, ReplaceOnlyTheValue) {
	qc_perfdata record = foo_record(true, true);
	// The record is passed by value, so the original keeps its integer while the copy gets the
	// double and retains label, unit and limits.
	qc_perfdata changed = qc_set_pd_value_double(record, 0.5);
	EXPECT_EQ(record.value.type, PD_TYPE_INT);
	EXPECT_EQ(changed.value.type, PD_TYPE_DOUBLE);
	EXPECT_STREQ(changed.label, "foo");
	EXPECT_STREQ(changed.uom, "s");
	EXPECT_TRUE(changed.max_present);
	// An empty record is told by its type, PD_TYPE_NONE, and not by a number: 0 is a valid value.
	qc_perfdata fresh = perfdata_init();
	EXPECT_EQ(fresh.label, nullptr);
	EXPECT_EQ(fresh.value.type, PD_TYPE_NONE);
	EXPECT_FALSE(fresh.warn_present || fresh.crit_present || fresh.min_present || fresh.max_present);
}

TEST(List, RecordsInAppendOrderJoinedByOneBlank) {
	// The list starts with a node that holds no record, which the first append fills instead of
	// adding another.
	pd_list *list = pd_list_init();
	EXPECT_EQ(list->data.value.type, PD_TYPE_NONE) << "a new list is one empty slot";
	pd_list_append(list, int_record("foo", 23));
	EXPECT_EQ(list->next, nullptr) << "the first record fills the first node";
	pd_list_append(list, int_record("bar", 1));
	pd_list_append(list, int_record("baz", 2));
	// The function takes the first node by value and reaches the others through its next pointer.
	EXPECT_EQ(taken(pd_list_to_string(*list)), "foo=23;;; bar=1;;; baz=2;;;");
	pd_list_free(list);
	// Freeing a null list must do nothing, so a caller need not check whether one was ever
	// created.
	pd_list_free(nullptr);
}

TEST(List, ARecordWithoutValueLeavesItsSlotEmpty) {
	pd_list *list = pd_list_init();
	pd_list_append(list, int_record("a", 1));
	// Its type stays PD_TYPE_NONE, the same mark an unused node has, so once stored it cannot be
	// told from an empty slot, even with a label.
	qc_perfdata no_value = perfdata_init();
	no_value.label = "none";
	pd_list_append(list, no_value);
	ASSERT_NE(list->next, nullptr) << "stored in a new node";
	pd_list_append(list, int_record("b", 2));
	// The list still has two nodes: "b" took the place of the record without a value, and the text
	// shows no gap between "a" and "b".
	EXPECT_EQ(list->next->next, nullptr) << "the next append overwrote the empty node";
	EXPECT_EQ(taken(pd_list_to_string(*list)), "a=1;;; b=2;;;");
	pd_list_free(list);
}

// An append may start from any node, so it has to find the real end of the list. When "d" is added
// through the first node, "c" has been added behind its back; stopping at "b" would lose "c" or
// change the order.
TEST(List, AppendsThroughAnyNodeKeepTheOrder) {
	pd_list *list = pd_list_init();
	pd_list_append(list, int_record("a", 1));
	pd_list_append(list, int_record("b", 2));
	pd_list_append(list->next, int_record("c", 3)); // through the second node
	pd_list_append(list, int_record("d", 4));	 // past what the first node last saw
	EXPECT_EQ(taken(pd_list_to_string(*list)), "a=1;;; b=2;;; c=3;;; d=4;;;");
	pd_list_free(list);
}

TEST(List, AttachingToASubcheckCreatesTheListOnce) {
	qc_subcheck subcheck = qc_subcheck_init();
	EXPECT_EQ(subcheck.perfdata, nullptr);
	qc_add_perfdata_to_subcheck(&subcheck, int_record("a", 1));
	// Kept so that the second append can be shown to reuse this list and not to replace it.
	pd_list *created = subcheck.perfdata;
	ASSERT_NE(created, nullptr);
	// Copying the struct copies the pointer and not the nodes, so the record added to the original
	// afterwards also appears through the copy.
	qc_subcheck copy = subcheck;
	qc_add_perfdata_to_subcheck(&subcheck, int_record("b", 2));
	EXPECT_EQ(subcheck.perfdata, created);
	EXPECT_EQ(taken(pd_list_to_string(*copy.perfdata)), "a=1;;; b=2;;;") << "copies share the list";
	// Freed once, through one pointer: the subcheck and its copy both refer to this list, and a
	// second free would hit memory already released.
	pd_list_free(created);
}

} // namespace
