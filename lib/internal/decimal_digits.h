// Decimal digits of unsigned integers, written two at a time from a table:
// rendering writes a number or two per record, and this is several times
// cheaper than a division per digit. No locale is consulted.
#ifndef QCPLUGIN_INTERNAL_DECIMAL_DIGITS_H
#define QCPLUGIN_INTERNAL_DECIMAL_DIGITS_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qc {

inline constexpr char digit_pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
				      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
				      "8081828384858687888990919293949596979899";

// The number of decimal digits of `value` (1 for 0).
inline std::size_t decimal_length(std::uint64_t value) {
	static constexpr std::uint64_t powers_of_ten[20] = {1,
							    10,
							    100,
							    1000,
							    10000,
							    100000,
							    1000000,
							    10000000,
							    100000000,
							    1000000000,
							    10000000000,
							    100000000000,
							    1000000000000,
							    10000000000000,
							    100000000000000,
							    1000000000000000,
							    10000000000000000,
							    100000000000000000,
							    1000000000000000000,
							    10000000000000000000U};
	// The bit width times log10(2) is the length or one more; odd values
	// have the same length as their even neighbour below, and 0 becomes 1.
	std::uint64_t odd = value | 1;
	auto guess = static_cast<std::size_t>((std::bit_width(odd) * 1233) >> 12);
	return guess + 1 - (odd < powers_of_ten[guess] ? 1 : 0);
}

// Writes the `count` last decimal digits of `value` at `out`, with leading
// zeros: value 42 and count 6 write "000042".
inline void write_fixed_digits(std::uint32_t value, char *out, std::size_t count) {
	for (; count >= 2; count -= 2) {
		std::memcpy(out + count - 2, digit_pairs + 2 * static_cast<std::size_t>(value % 100), 2);
		value /= 100;
	}
	if (count == 1) {
		out[0] = static_cast<char>('0' + value % 10);
	}
}

// Writes the digits of `value` backwards, the last one just before `end`.
// Divisions of 32 bits are the cheaper ones, so most numbers take them.
template <class Unsigned>
void write_digits_before(Unsigned value, char *end) {
	while (value >= 100) {
		end -= 2;
		std::memcpy(end, digit_pairs + 2 * static_cast<std::size_t>(value % 100), 2);
		value /= 100;
	}
	if (value >= 10) {
		std::memcpy(end - 2, digit_pairs + 2 * static_cast<std::size_t>(value), 2);
	} else {
		end[-1] = static_cast<char>('0' + value);
	}
}

// Writes `value` in decimal at `out` (room for 20 digits) and returns the
// number of digits.
inline std::size_t write_digits(std::uint64_t value, char *out) {
	std::size_t length = decimal_length(value);
	if (value <= UINT32_MAX) {
		write_digits_before(static_cast<std::uint32_t>(value), out + length);
	} else {
		write_digits_before(value, out + length);
	}
	return length;
}

// Writes `value` as "%lli" writes it at `to` (room for 20 bytes) and
// returns the place after it.
inline char *write_integer(char *to, long long value) {
	auto magnitude = static_cast<std::uint64_t>(value);
	if (value < 0) {
		*to++ = '-';
		magnitude = 0 - magnitude;
	}
	return to + write_digits(magnitude, to);
}

} // namespace qc

#endif
