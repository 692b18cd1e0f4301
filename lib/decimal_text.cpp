// Locale-independent reading of decimal numbers.
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "internal/decimal_text.h"

#include "internal/ascii_digit.h"
#include "internal/c_numbers.h"
#include "internal/fatal.h"

namespace {

// A start at or past the end gives 0, which scan_decimal relies on when a point is the last
// character.
std::size_t count_digits(std::string_view text, std::size_t at) {
	std::size_t start = at;
	while (at < text.size() && qc::is_ascii_digit(text[at])) {
		++at;
	}
	return at - start;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text is folded, so the word must be given in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view word) {
	if (text.size() < word.size()) {
		return false;
	}
	for (std::size_t i = 0; i < word.size(); ++i) {
		if (lower_ascii(text[i]) != word[i]) {
			return false;
		}
	}
	return true;
}

} // namespace

namespace qc {

// Measures the longest number at the front and leaves what follows to the caller: "-1.5e3x" gives
// length 6 and is not integral.
DecimalScan scan_decimal(std::string_view text) {
	std::size_t at = 0;
	if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
		++at;
	}
	std::size_t whole_digits = count_digits(text, at);
	at += whole_digits;
	bool has_point = at < text.size() && text[at] == '.';
	std::size_t fraction_digits = has_point ? count_digits(text, at + 1) : 0;
	// One digit on either side of the point is enough: "5." and ".5" pass, while "-" and "." give
	// the default scan.
	if (whole_digits + fraction_digits == 0) {
		return {};
	}
	DecimalScan scan;
	scan.integral = !has_point;
	if (has_point) {
		at += 1 + fraction_digits;
	}
	// An exponent counts only with digits: "1e" is the number 1 and an "e".
	if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
		std::size_t exponent = at + 1;
		if (exponent < text.size() && (text[exponent] == '-' || text[exponent] == '+')) {
			++exponent;
		}
		std::size_t exponent_digits = count_digits(text, exponent);
		if (exponent_digits > 0) {
			at = exponent + exponent_digits;
			// Any exponent makes the number non-integral, even in "1e3", whose value is whole.
			scan.integral = false;
		}
	}
	scan.length = at;
	return scan;
}

bool names_non_finite(std::string_view text) {
	if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
		text.remove_prefix(1);
	}
	// Only the beginning is compared, so "-Infinity" and "nano" match too.
	return starts_with_ignoring_case(text, "inf") || starts_with_ignoring_case(text, "nan");
}

double decimal_to_double(std::string_view number) {
	// strtod_l needs a terminated text; numbers of ordinary length are
	// copied on the stack.
	char small[64];
	char *copy = small;
	// The terminator needs a byte: 63 characters still fit the stack buffer, 64 go to the heap.
	if (number.size() >= sizeof small) {
		copy = static_cast<char *>(std::malloc(number.size() + 1));
		if (copy == nullptr) {
			QC_FATAL(no_memory);
		}
	}
	std::memcpy(copy, number.data(), number.size());
	copy[number.size()] = '\0';
	// No end is asked for, so text after the number would be dropped unnoticed.
	double value = read_double(copy, nullptr);
	if (copy != small) {
		std::free(copy);
	}
	return value;
}

bool decimal_to_integer(std::string_view text, long long &value) {
	// from_chars takes a minus sign but no plus sign.
	std::string_view digits = text;
	if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
		digits.remove_prefix(1);
	}
	if (digits.empty() || count_digits(digits, 0) != digits.size()) {
		return false;
	}
	// A minus stays in, so that -9223372036854775808 is read although its digits alone would
	// overflow. The digits are not empty here, so text[0] exists.
	std::string_view converted = text[0] == '+' ? digits : text;
	long long result = 0;
	auto [end, error] = std::from_chars(converted.data(), converted.data() + converted.size(), result);
	// Out of range, as 9223372036854775808 is, the caller's value stays untouched.
	if (error != std::errc() || end != converted.data() + converted.size()) {
		return false;
	}
	value = result;
	return true;
}

} // namespace qc
