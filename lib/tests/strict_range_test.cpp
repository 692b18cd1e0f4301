// The strict range parser: what it takes, typed as the lax parser types it,
// and why it refuses the rest.
#include <string>

#include <gtest/gtest.h>

#include "decimal_comma.h"
#include "texts.h"
#include <qcplugin/utils_base.h>
#include <qcplugin/strict_range.h>

namespace {

using qc::testing::taken;

// Both tables share this type. The defaults serve the refused texts: those rows name only a text
// and a fault, since a refused text yields no range to write out or to compare with the lax
// parser.
struct StrictCase {
	const char *text;
	qc_range_fault fault;
	const char *written = nullptr; // qc_range_to_string of the range taken: "%lli" for INT, "%f" for DOUBLE
	bool as_lax = true;            // parse_qc_range_string gives the same range
};

// Type counts as well as value, so an INT 10 and a DOUBLE 10.0 are different bounds here. This is
// what lets the tests notice a parser that gets the number right but its type wrong.
bool same_range(const qc_range &a, const qc_range &b) {
	auto same_bound = [](bool infinite, const qc_perfdata_value &x, const qc_perfdata_value &y) {
		// The value beside an infinite bound is ignored, as it carries no meaning. Passing only
		// the flag of `a` is enough, because the && chain below has already found the flags of
		// both ranges equal.
		return infinite || (x.type == y.type && cmp_perfdata_value(x, y) == 0);
	};
	return a.alert_on == b.alert_on && a.start_infinity == b.start_infinity && a.end_infinity == b.end_infinity &&
	       same_bound(a.start_infinity, a.start, b.start) && same_bound(a.end_infinity, a.end, b.end);
}

// "1.000…e2" of `length` characters: a number is read from a copy, on the
// stack while it fits into 64 bytes with its NUL, and each cut-off changes
// the value.
std::string hundred_in(std::size_t length) { return "1." + std::string(length - 4, '0') + "e2"; }

TEST(StrictRange, TakesRangesTypedAsTheLaxParserDoes) {
	// With its NUL, the 63-character number fills 64 bytes exactly, while the other two miss by
	// one and by two. All of them must live as long as the table, which keeps only their c_str()
	// pointers.
	const std::string filling = hundred_in(63), one_over = hundred_in(64), two_over = hundred_in(65);
	// A short copy for the start and a long one for the end in one text, so that each bound has to
	// choose its own storage.
	const std::string both_long = filling + ":" + two_over;
	// Each bound gets its type alone: "9.5:10" has a DOUBLE start and an INT end. A point or an
	// exponent makes a DOUBLE, even for a whole value such as "1e3". So does leaving the 32-bit
	// range: 2147483647 is still INT, 2147483648 is written with six decimals.
	const StrictCase cases[] = {
		{.text = "10", .fault = QC_RANGE_OK, .written = "10"},
		{.text = "10:", .fault = QC_RANGE_OK, .written = "10:"},
		{.text = "~:10", .fault = QC_RANGE_OK, .written = "~:10"},
		{.text = "10:20", .fault = QC_RANGE_OK, .written = "10:20"},
		{.text = "@10:20", .fault = QC_RANGE_OK, .written = "@10:20"},
		{.text = "~:", .fault = QC_RANGE_OK, .written = "~:"},
		{.text = "@~:-5", .fault = QC_RANGE_OK, .written = "@~:-5"},
		{.text = "-5:5", .fault = QC_RANGE_OK, .written = "-5:5"},
		{.text = "10:10", .fault = QC_RANGE_OK, .written = "10:10"},
		{.text = "1.5:20", .fault = QC_RANGE_OK, .written = "1.500000:20"},
		{.text = "0.5", .fault = QC_RANGE_OK, .written = "0.500000"},
		{.text = ".5:5.", .fault = QC_RANGE_OK, .written = "0.500000:5.000000"},
		{.text = "1e3", .fault = QC_RANGE_OK, .written = "1000.000000"},
		{.text = "9.5:10", .fault = QC_RANGE_OK, .written = "9.500000:10"},
		{.text = "2147483647", .fault = QC_RANGE_OK, .written = "2147483647"},
		{.text = "2147483648", .fault = QC_RANGE_OK, .written = "2147483648.000000"},
		{.text = "-2147483649:", .fault = QC_RANGE_OK, .written = "-2147483649.000000:"},
		// Decimal only, where the lax parser reads a leading zero as octal
		// and a plus sign as a DOUBLE.
		{.text = "010", .fault = QC_RANGE_OK, .written = "10", .as_lax = false},
		{.text = "+5:+7", .fault = QC_RANGE_OK, .written = "5:7", .as_lax = false},
		{.text = filling.c_str(), .fault = QC_RANGE_OK, .written = "100.000000"},
		{.text = one_over.c_str(), .fault = QC_RANGE_OK, .written = "100.000000"},
		{.text = both_long.c_str(), .fault = QC_RANGE_OK, .written = "100.000000:100.000000"},
	};
	for (const StrictCase &c : cases) {
		qc_range range{};
		// An ASSERT, since the range is worth looking at only after success. It leaves the whole
		// test, so rows after a failing one are not tried.
		ASSERT_EQ(qc_parse_range_strict(c.text, &range), QC_RANGE_OK) << c.text;
		EXPECT_EQ(taken(qc_range_to_string(range)), c.written) << c.text;
		// Compared with as_lax rather than expected to be true, so the rows marked false must
		// really differ: for "010" the lax parser reads octal 8, the strict one 10.
		EXPECT_EQ(same_range(range, parse_qc_range_string(c.text)), c.as_lax) << c.text;
	}
}

TEST(StrictRange, RefusesWhatIsNoRangeAndSaysWhy) {
	// The fault depends on how far a number can be read. " 7" has none at its front, whereas
	// "0x10" starts with 0 and "1e" with 1, so what follows is trailing text. "1e999" is well
	// formed but overflows a double, hence not finite. Ends are compared by value across types, as
	// in "10.5:10", while equal bounds are allowed, as "10:10" shows above.
	const StrictCase cases[] = {
		{.text = "", .fault = QC_RANGE_EMPTY},
		{.text = "@", .fault = QC_RANGE_EMPTY},
		{.text = ":", .fault = QC_RANGE_NOT_A_NUMBER},
		{.text = ":10", .fault = QC_RANGE_NOT_A_NUMBER},
		{.text = "abc", .fault = QC_RANGE_NOT_A_NUMBER},
		{.text = "-", .fault = QC_RANGE_NOT_A_NUMBER},
		{.text = ".", .fault = QC_RANGE_NOT_A_NUMBER},
		{.text = "--5", .fault = QC_RANGE_NOT_A_NUMBER},
		{.text = " 7", .fault = QC_RANGE_NOT_A_NUMBER},
		{.text = "@@5", .fault = QC_RANGE_NOT_A_NUMBER},
		{.text = "5:x", .fault = QC_RANGE_NOT_A_NUMBER},
		{.text = "10,20", .fault = QC_RANGE_TRAILING_TEXT},
		{.text = "5%", .fault = QC_RANGE_TRAILING_TEXT},
		{.text = "7 ", .fault = QC_RANGE_TRAILING_TEXT},
		{.text = "0x10", .fault = QC_RANGE_TRAILING_TEXT},
		{.text = "1e", .fault = QC_RANGE_TRAILING_TEXT},
		{.text = "1:2:3", .fault = QC_RANGE_TRAILING_TEXT},
		{.text = "~junk:3", .fault = QC_RANGE_TRAILING_TEXT},
		{.text = "inf", .fault = QC_RANGE_NOT_FINITE},
		{.text = "-Infinity:", .fault = QC_RANGE_NOT_FINITE},
		{.text = "5:NaN", .fault = QC_RANGE_NOT_FINITE},
		{.text = "1e999", .fault = QC_RANGE_NOT_FINITE},
		{.text = "-1e999:0", .fault = QC_RANGE_NOT_FINITE},
		{.text = "10:5", .fault = QC_RANGE_END_BELOW_START},
		{.text = "-1:-2", .fault = QC_RANGE_END_BELOW_START},
		{.text = "10.5:10", .fault = QC_RANGE_END_BELOW_START},
		{.text = "@3000000000:2999999999.5", .fault = QC_RANGE_END_BELOW_START},
	};
	for (const StrictCase &c : cases) {
		// Starts from a range with its alert flag set and two finite non-zero bounds. Against a
		// zeroed range, a parser that cleared its output before refusing would go unnoticed.
		qc_range range = parse_qc_range_string("@1:2");
		qc_range before = range;
		EXPECT_EQ(qc_parse_range_strict(c.text, &range), c.fault) << '"' << c.text << '"';
		EXPECT_TRUE(same_range(range, before)) << "a refused text changed the range: " << c.text;
	}
}

TEST(StrictRange, ReadsPartsOfALongerText) {
	const char *list = "1,0.5:2,x";
	qc_range range{};
	// Five characters from offset 2 are "0.5:2". The comma behind them lies outside the given
	// length and must not be read, or this would end as trailing text.
	ASSERT_EQ(qc_parse_range_strict_n(list + 2, 5, &range), QC_RANGE_OK);
	EXPECT_EQ(taken(qc_range_to_string(range)), "0.500000:2");
	// The same variable is filled again, so nothing of the earlier 0.5:2 may remain: the result
	// has to read "1".
	EXPECT_EQ(qc_parse_range_strict_n(list, 1, &range), QC_RANGE_OK);
	EXPECT_EQ(taken(qc_range_to_string(range)), "1");
	EXPECT_EQ(qc_parse_range_strict_n(list, 2, &range), QC_RANGE_TRAILING_TEXT);
	// The literal is split so that the final 5 does not become part of the octal escape. The
	// length of 3 takes in the NUL and the digit after it, so a NUL does not end the text early.
	EXPECT_EQ(qc_parse_range_strict_n("5\0" "5", 3, &range), QC_RANGE_TRAILING_TEXT);
	EXPECT_EQ(qc_parse_range_strict_n(list, 0, &range), QC_RANGE_EMPTY);
}

TEST(StrictRange, EveryFaultHasItsText) {
	// EXPECT_STREQ compares the characters, not the pointers, so the exact wording is pinned and a
	// reworded message has to be changed here too.
	EXPECT_STREQ(qc_range_fault_text(QC_RANGE_OK), "not a fault");
	EXPECT_STREQ(qc_range_fault_text(QC_RANGE_END_BELOW_START), "the end is below the start");
	EXPECT_STREQ(qc_range_fault_text(QC_RANGE_EMPTY), "the range is empty");
	EXPECT_STREQ(qc_range_fault_text(QC_RANGE_NOT_A_NUMBER), "a bound is not a number");
	EXPECT_STREQ(qc_range_fault_text(QC_RANGE_TRAILING_TEXT), "a bound has text after its number");
	EXPECT_STREQ(qc_range_fault_text(QC_RANGE_NOT_FINITE), "a bound is not a finite number");
	EXPECT_STREQ(qc_range_fault_text(static_cast<qc_range_fault>(99)), "unknown fault");
}

// A decimal comma in LC_NUMERIC changes neither what is taken nor its value.
TEST(StrictRange, ReadsTheSameUnderADecimalCommaLocale) {
	QC_EXPECT_UNDER_DECIMAL_COMMA([] {
		qc_range range{};
		// 1.5 and 2.5 are exact in binary, so == is reliable. A reader that followed the locale
		// would stop at the point after 1.
		bool point_read = qc_parse_range_strict("1.5:2.5", &range) == QC_RANGE_OK &&
				  range.start.pd_double == 1.5 && range.end.pd_double == 2.5;
		// The reverse case: a reader that followed the locale would take "1,5" as 1.5 instead of
		// stopping at the comma.
		return point_read && qc_parse_range_strict("1,5", &range) == QC_RANGE_TRAILING_TEXT;
	});
}

} // namespace
