// Doubles written without printf must give printf's "%f" text byte for byte:
// the rounding at the sixth decimal (ties to even on the exact binary value),
// the carry into the whole part, signs of zero, subnormals, and the edges of
// the range handed back to printf.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "internal/fixed_decimal.h"

namespace {

std::string printf_text(double value) {
	char text[400];
	std::snprintf(text, sizeof text, "%f", value);
	return text;
}

// The text write_fixed_decimal makes, or "(printf's)" where it hands back.
std::string own_text(double value) {
	char text[qc::fixed_decimal_room];
	std::size_t length = qc::write_fixed_decimal(value, text);
	return length == 0 ? "(printf's)" : std::string(text, length);
}

struct FixedCase {
	const char *what;
	double value;
};

TEST(FixedDecimal, WritesWhatPrintfWrites) {
	const double two_to_63 = std::ldexp(1.0, 63);
	const FixedCase cases[] = {
		{"zero", 0.0},
		{"negative zero", -0.0},
		{"a negative that rounds to zero keeps its sign", -1e-9},
		{"a tie below a even millionth stays", 0.0078125},   // 2^-7: 7812.5 millionths
		{"a tie below an odd millionth goes up", 0.0234375}, // 23437.5 millionths
		{"a tie of half a millionth", std::ldexp(1.0, -21) * 1.048576},
		{"just below half a millionth", 4.999999e-7},
		{"just above half a millionth", 5.000001e-7},
		{"nines that carry into the whole part", 0.9999995},
		{"nines that carry far", 99999.9999999},
		{"the smallest subnormal", std::numeric_limits<double>::denorm_min()},
		{"the smallest normal", std::numeric_limits<double>::min()},
		{"fraction bits just within 64", std::ldexp(1.0, -12) * 1.5},
		{"fraction bits just beyond 64", std::ldexp(1.0, -13) * 1.75},
		{"fraction bits just below 128", std::ldexp(1.0, -75) * 1.25},
		{"a whole number", 1024.0},
		{"the last double with a fraction", std::ldexp(1.0, 52) - 0.5},
		{"the first double without one", std::ldexp(1.0, 53) + 2},
		{"the largest double below 2^63", std::nextafter(two_to_63, 0.0)},
		{"the smallest double below -2^63 in magnitude", -std::nextafter(two_to_63, 0.0)},
		{"a load average", 1.25},
		{"a tenth", 0.1},
		{"a third", 1.0 / 3},
	};
	for (const FixedCase &c : cases) {
		EXPECT_EQ(own_text(c.value), printf_text(c.value)) << c.what;
	}
}

TEST(FixedDecimal, LeavesToPrintfWhatItCannotWrite) {
	const double cases[] = {std::ldexp(1.0, 63), -std::ldexp(1.0, 63), 1e56, std::numeric_limits<double>::infinity(),
				-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
	for (double value : cases) {
		EXPECT_EQ(own_text(value), "(printf's)") << printf_text(value);
	}
}

// Random bit patterns over the whole range written, and random values of the
// sizes performance data has, each compared with printf.
TEST(FixedDecimal, RandomDoublesMatchPrintf) {
	std::mt19937_64 random(20261222);
	const double two_to_63 = std::ldexp(1.0, 63);
	int compared = 0;
	for (int round = 0; round < 200000; ++round) {
		double value = std::bit_cast<double>(random());
		if (round % 2 == 0) {
			value = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 90) - 70);
		}
		if (!std::isfinite(value) || std::fabs(value) >= two_to_63) {
			continue;
		}
		ASSERT_EQ(own_text(value), printf_text(value)) << std::hexfloat << value;
		++compared;
	}
	EXPECT_GT(compared, 100000);
}

} // namespace
