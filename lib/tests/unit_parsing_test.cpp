// Sizes and durations with their units, and the reasons for refusing texts.
#include <cstdint>

#include <gtest/gtest.h>

#include "decimal_comma.h"
#include <qcplugin/unit_parsing.h>

namespace {

// A refused text leaves bytes at its default of 0, which the test never reads: for such a case it
// expects the output to be untouched instead.
struct SizeCase {
	const char *text;
	qc_unit_fault fault;
	unsigned long long bytes = 0;
};

TEST(SizeParsing, UnitsPowersAndRounding) {
	// The expected values are built from this step, because a bare letter and the iB form count in
	// 1024s while a prefix with a plain B counts in 1000s: 10G is 10737418240 bytes and 10GB is
	// 10000000000.
	constexpr unsigned long long ki = 1024;
	// Several cases sit on an edge. 0.0001K is 0.1024 bytes and rounds to 0, while 1.5 rounds up
	// to 2. The eighteen nines before E come to about 2^60 - 1.15, so the answer 2^60 - 1 needs
	// more precision than a double's 53 bits. One more decimal place, nineteen in all, is refused
	// as not a number. 16EiB is 2^64, one more than the largest 64-bit value.
	const SizeCase cases[] = {
		{.text = "0", .fault = QC_UNIT_OK, .bytes = 0},
		{.text = "512", .fault = QC_UNIT_OK, .bytes = 512},
		{.text = "512B", .fault = QC_UNIT_OK, .bytes = 512},
		{.text = "10G", .fault = QC_UNIT_OK, .bytes = 10 * ki * ki * ki},
		{.text = "10g", .fault = QC_UNIT_OK, .bytes = 10 * ki * ki * ki},
		{.text = "10GiB", .fault = QC_UNIT_OK, .bytes = 10 * ki * ki * ki},
		{.text = "10GB", .fault = QC_UNIT_OK, .bytes = 10000000000ULL},
		{.text = "512KiB", .fault = QC_UNIT_OK, .bytes = 512 * ki},
		{.text = "5kB", .fault = QC_UNIT_OK, .bytes = 5000},
		{.text = "1K", .fault = QC_UNIT_OK, .bytes = ki},
		{.text = "1.5M", .fault = QC_UNIT_OK, .bytes = 1572864},
		{.text = "2TB", .fault = QC_UNIT_OK, .bytes = 2000000000000ULL},
		{.text = "1PiB", .fault = QC_UNIT_OK, .bytes = ki * ki * ki * ki * ki},
		{.text = "15EiB", .fault = QC_UNIT_OK, .bytes = 15ULL << 60},
		{.text = "18446744073709551615", .fault = QC_UNIT_OK, .bytes = UINT64_MAX},
		{.text = "0.0001K", .fault = QC_UNIT_OK, .bytes = 0},
		{.text = "0.0005K", .fault = QC_UNIT_OK, .bytes = 1}, // 0.512 bytes, rounded up
		{.text = "1.5", .fault = QC_UNIT_OK, .bytes = 2},
		{.text = "0.999999999999999999E", .fault = QC_UNIT_OK, .bytes = 1152921504606846975ULL},
		{.text = "007k", .fault = QC_UNIT_OK, .bytes = 7 * ki},
		{.text = "", .fault = QC_UNIT_EMPTY},
		{.text = "G", .fault = QC_UNIT_NOT_A_NUMBER},
		{.text = "1.G", .fault = QC_UNIT_NOT_A_NUMBER},
		{.text = ".5G", .fault = QC_UNIT_NOT_A_NUMBER},
		{.text = "+5", .fault = QC_UNIT_NOT_A_NUMBER},
		{.text = " 5", .fault = QC_UNIT_NOT_A_NUMBER},
		{.text = "0.1234567890123456789K", .fault = QC_UNIT_NOT_A_NUMBER},
		{.text = "-5G", .fault = QC_UNIT_NEGATIVE},
		{.text = "10Gb", .fault = QC_UNIT_UNKNOWN_UNIT},
		{.text = "10GIB", .fault = QC_UNIT_UNKNOWN_UNIT},
		{.text = "10 G", .fault = QC_UNIT_UNKNOWN_UNIT},
		{.text = "10X", .fault = QC_UNIT_UNKNOWN_UNIT},
		{.text = "1e3", .fault = QC_UNIT_UNKNOWN_UNIT},
		{.text = "10GG", .fault = QC_UNIT_UNKNOWN_UNIT},
		{.text = "18446744073709551616", .fault = QC_UNIT_TOO_LARGE},
		{.text = "16EiB", .fault = QC_UNIT_TOO_LARGE},
		{.text = "99999999999999999999999999999999999999999K", .fault = QC_UNIT_TOO_LARGE},
	};
	for (const SizeCase &c : cases) {
		// A marker that no accepted case yields, so a parser that writes its output before
		// refusing a text is caught.
		unsigned long long bytes = 12345;
		EXPECT_EQ(qc_parse_size(c.text, &bytes), c.fault) << '"' << c.text << '"';
		EXPECT_EQ(bytes, c.fault == QC_UNIT_OK ? c.bytes : 12345) << c.text;
	}
}

// As with sizes, seconds has a meaning only when fault is QC_UNIT_OK.
struct DurationCase {
	const char *text;
	qc_unit_fault fault;
	double seconds = 0;
};

TEST(DurationParsing, UnitsCombinationsAndOrder) {
	// Units must run from largest to smallest, each at most once, so 30m1h and 1h1h fail in the
	// same way. A number without a unit is accepted only alone: 90 is read, 1h30 is not. Exponents
	// are not number syntax, so the e in 1e400s counts as an unknown unit. The longest good case
	// adds 604800 + 172800 + 10800 + 240 + 5 + 0.006 to 788645.006.
	const DurationCase cases[] = {
		{.text = "90", .fault = QC_UNIT_OK, .seconds = 90},
		{.text = "2.5", .fault = QC_UNIT_OK, .seconds = 2.5},
		{.text = "0", .fault = QC_UNIT_OK, .seconds = 0},
		{.text = "90s", .fault = QC_UNIT_OK, .seconds = 90},
		{.text = "5m", .fault = QC_UNIT_OK, .seconds = 300},
		{.text = "1h", .fault = QC_UNIT_OK, .seconds = 3600},
		{.text = "1d", .fault = QC_UNIT_OK, .seconds = 86400},
		{.text = "2w", .fault = QC_UNIT_OK, .seconds = 1209600},
		{.text = "250ms", .fault = QC_UNIT_OK, .seconds = 0.25},
		{.text = "1.5h", .fault = QC_UNIT_OK, .seconds = 5400},
		{.text = "1h30m", .fault = QC_UNIT_OK, .seconds = 5400},
		{.text = "1m30s", .fault = QC_UNIT_OK, .seconds = 90},
		{.text = "1w2d3h4m5s6ms", .fault = QC_UNIT_OK, .seconds = 788645.006},
		{.text = "", .fault = QC_UNIT_EMPTY},
		{.text = "s", .fault = QC_UNIT_NOT_A_NUMBER},
		{.text = "1.s", .fault = QC_UNIT_NOT_A_NUMBER},
		{.text = "1h.5m", .fault = QC_UNIT_NOT_A_NUMBER},
		{.text = "+5s", .fault = QC_UNIT_NOT_A_NUMBER},
		{.text = "-5s", .fault = QC_UNIT_NEGATIVE},
		{.text = "5x", .fault = QC_UNIT_UNKNOWN_UNIT},
		{.text = "5S", .fault = QC_UNIT_UNKNOWN_UNIT},
		{.text = "5min", .fault = QC_UNIT_UNKNOWN_UNIT},
		{.text = "5 s", .fault = QC_UNIT_UNKNOWN_UNIT},
		{.text = "1h30", .fault = QC_UNIT_UNKNOWN_UNIT},
		{.text = "30m1h", .fault = QC_UNIT_UNIT_ORDER},
		{.text = "1h1h", .fault = QC_UNIT_UNIT_ORDER},
		{.text = "1e400s", .fault = QC_UNIT_UNKNOWN_UNIT},
		{.text = "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
			 "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
			 "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
			 "99999999999999999999w",
		 .fault = QC_UNIT_TOO_LARGE},
	};
	for (const DurationCase &c : cases) {
		// No duration can be negative, so -1 still standing afterwards proves that a refusal wrote
		// nothing.
		double seconds = -1;
		EXPECT_EQ(qc_parse_duration(c.text, &seconds), c.fault) << '"' << c.text << '"';
		// Sums with fractions such as 6ms are not exact in binary, so the comparison allows the
		// few last-place units that EXPECT_DOUBLE_EQ tolerates.
		EXPECT_DOUBLE_EQ(seconds, c.fault == QC_UNIT_OK ? c.seconds : -1) << c.text;
	}
}

TEST(UnitParsing, EveryFaultHasItsText) {
	EXPECT_STREQ(qc_unit_fault_text(QC_UNIT_OK), "not a fault");
	EXPECT_STREQ(qc_unit_fault_text(QC_UNIT_EMPTY), "empty");
	EXPECT_STREQ(qc_unit_fault_text(QC_UNIT_NOT_A_NUMBER), "not a number");
	EXPECT_STREQ(qc_unit_fault_text(QC_UNIT_NEGATIVE), "negative");
	EXPECT_STREQ(qc_unit_fault_text(QC_UNIT_UNKNOWN_UNIT), "unknown unit");
	EXPECT_STREQ(qc_unit_fault_text(QC_UNIT_UNIT_ORDER), "units repeated or out of order (largest first)");
	EXPECT_STREQ(qc_unit_fault_text(QC_UNIT_TOO_LARGE), "too large");
	// 99 is no enumerator; the cast checks that a value from outside the enum still gets a text.
	EXPECT_STREQ(qc_unit_fault_text(static_cast<qc_unit_fault>(99)), "unknown fault");
}

TEST(UnitParsing, ReadsTheSameUnderADecimalCommaLocale) {
	// A reader that followed the locale would stop at the point in 1.5h and accept 1,5h. The
	// lambda folds both directions into one bool.
	QC_EXPECT_UNDER_DECIMAL_COMMA([] {
		double seconds = 0;
		unsigned long long bytes = 0;
		// Comparing with == is sound here, since 1.5, 3600 and their product 5400 are all exact
		// doubles.
		bool read = qc_parse_duration("1.5h", &seconds) == QC_UNIT_OK && seconds == 5400 &&
			    qc_parse_size("1.5K", &bytes) == QC_UNIT_OK && bytes == 1536;
		// The comma ends the number after 1 and is then taken for a unit, hence this fault and not
		// QC_UNIT_NOT_A_NUMBER.
		return read && qc_parse_duration("1,5h", &seconds) == QC_UNIT_UNKNOWN_UNIT;
	});
}

} // namespace
