#include "internal/fixed_decimal.h"

#include <bit>
#include <cstdint>

#include "internal/decimal_digits.h"

namespace {

// 128 bits hold a 53-bit mantissa times 10^6 beside up to 127 bits of fraction.
__extension__ typedef unsigned __int128 wide;

constexpr int mantissa_bits = 52;
constexpr int exponent_bias = 1075; // the value is mantissa * 2^(exponent - 1075)
constexpr std::uint64_t micro_per_unit = 1000000;

struct FixedParts {
	std::uint64_t whole = 0;
	std::uint64_t micro = 0; // the six decimals, below micro_per_unit
};

// Rounds the millionths up when what was cut off below them is more than
// half of one, or exactly half while they are odd. Which way a measurement
// rounds is as good as random, so that takes no branch; a carry into the
// whole part is rare, and the branch that takes it lets the processor go
// on with the whole part (and the text's length) before the rounding is
// done.
FixedParts rounded_to_even(FixedParts parts, bool above_half, bool at_half) {
	bool round_up = above_half || (at_half && (parts.micro & 1) != 0);
	parts.micro += static_cast<std::uint64_t>(round_up);
	if (parts.micro == micro_per_unit) {
		++parts.whole;
		parts.micro = 0;
	}
	return parts;
}

// The magnitude `bits` stands for, split at the point and rounded to six
// decimals with ties to even. The caller keeps it below 2^63.
FixedParts split_at_point(std::uint64_t bits) {
	auto exponent = static_cast<int>(bits >> mantissa_bits);
	std::uint64_t mantissa = bits & ((std::uint64_t{1} << mantissa_bits) - 1);
	int shift = exponent_bias - 1; // subnormal: mantissa * 2^-1074
	if (exponent != 0) {
		mantissa |= std::uint64_t{1} << mantissa_bits;
		shift = exponent_bias - exponent;
	}
	if (shift <= 0) {
		return {mantissa << -shift, 0};
	}
	// The values of everyday measurements, from 2^-11 on: the fraction and
	// what is cut off below the millionths fit 64 bits.
	if (shift < 64) {
		std::uint64_t below_point = (std::uint64_t{1} << shift) - 1;
		wide scaled = wide{mantissa & below_point} * micro_per_unit;
		std::uint64_t rest = static_cast<std::uint64_t>(scaled) & below_point;
		std::uint64_t half = std::uint64_t{1} << (shift - 1);
		return rounded_to_even({mantissa >> shift, static_cast<std::uint64_t>(scaled >> shift)}, rest > half,
				       rest == half);
	}
	// mantissa * 10^6 stays below 2^73, so beyond 127 bits of shift it is
	// below half a millionth and rounds to zero.
	if (shift >= 128) {
		return {};
	}
	wide below_point = (wide{1} << shift) - 1;
	wide scaled = wide{mantissa} * micro_per_unit;
	wide rest = scaled & below_point;
	wide half = wide{1} << (shift - 1);
	return rounded_to_even({0, static_cast<std::uint64_t>(scaled >> shift)}, rest > half, rest == half);
}

} // namespace

namespace qc {

std::size_t write_fixed_decimal(double value, char *out) {
	constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
	constexpr std::uint64_t two_to_63_bits = 0x43E0000000000000; // 2^63 as a double
	auto bits = std::bit_cast<std::uint64_t>(value);
	std::uint64_t magnitude = bits & ~sign_bit;
	// Infinities, NaNs and magnitudes from 2^63 on are printf's.
	if (magnitude >= two_to_63_bits) {
		return 0;
	}
	FixedParts parts = split_at_point(magnitude);
	char *at = out;
	if ((bits & sign_bit) != 0) {
		*at++ = '-';
	}
	at += write_digits(parts.whole, at);
	*at++ = '.';
	write_fixed_digits(static_cast<std::uint32_t>(parts.micro), at, 6);
	return static_cast<std::size_t>(at + 6 - out);
}

} // namespace qc
