// Reading sizes and durations with their units.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <qcplugin/units.h>

#include "internal/ascii_digit.h"
#include "internal/decimal_text.h"
#include "internal/enum_text.h"

namespace {

// Wide enough for a 64-bit size times a unit of up to 2^60 bytes.
__extension__ typedef unsigned __int128 Wide;

// With at most 18 digits a fraction stays below 10^18, so digits_value never stops early on it,
// and its product with a unit of 2^60 still fits into Wide.
constexpr std::size_t max_fraction_digits = 18;

// Digits with an optional fraction: "5", "1.5"; "1." and ".5" are no
// numbers here.
struct PlainNumber {
	bool valid = false;
	std::string_view whole;
	std::string_view fraction;
	// Index in the scanned text just past the number, where its unit starts.
	std::size_t end = 0;
};

// A part of `text`, cut without substr, whose range check needs the C++
// runtime.
std::string_view part(std::string_view text, std::size_t from, std::size_t to) {
	return std::string_view(text.data() + from, to - from);
}

std::size_t digits_from(std::string_view text, std::size_t at) {
	while (at < text.size() && qc::is_ascii_digit(text[at])) {
		++at;
	}
	return at;
}

// "1." leaves `valid` false although `whole` and `end` are already set, so callers must test
// `valid` before they use the rest.
PlainNumber scan_plain_number(std::string_view text, std::size_t at) {
	PlainNumber number;
	std::size_t whole_end = digits_from(text, at);
	if (whole_end == at) {
		return number;
	}
	number.whole = part(text, at, whole_end);
	number.end = whole_end;
	if (whole_end < text.size() && text[whole_end] == '.') {
		std::size_t fraction_end = digits_from(text, whole_end + 1);
		if (fraction_end == whole_end + 1) {
			return number;
		}
		number.fraction = part(text, whole_end + 1, fraction_end);
		number.end = fraction_end;
	}
	number.valid = true;
	return number;
}

qc_unit_fault check_start(std::string_view text) {
	if (text.empty()) {
		return QC_UNIT_EMPTY;
	}
	return text[0] == '-' ? QC_UNIT_NEGATIVE : QC_UNIT_OK;
}

// The bytes in one unit of a size suffix; 0 for an unknown suffix.
std::uint64_t size_unit(std::string_view suffix) {
	// The empty suffix must be handled first, because the code below reads suffix[0].
	if (suffix.empty() || suffix == "B") {
		return 1;
	}
	static constexpr std::string_view prefixes = "kmgtpe";
	// Only the prefix letter may be in either case; the rest must match exactly, so "kb" is
	// unknown.
	char letter = suffix[0] >= 'A' && suffix[0] <= 'Z' ? static_cast<char>(suffix[0] - 'A' + 'a') : suffix[0];
	std::size_t power = prefixes.find(letter);
	std::string_view rest = part(suffix, 1, suffix.size());
	if (power == std::string_view::npos || !(rest.empty() || rest == "B" || rest == "iB")) {
		return 0;
	}
	// "k" and "KiB" count in 1024s, "kB" in 1000s. For "MB" `power` is 1, the loop runs twice and
	// the unit is 1000000.
	std::uint64_t base = rest == "B" ? 1000 : 1024;
	std::uint64_t unit = 1;
	for (std::size_t i = 0; i <= power; ++i) {
		unit *= base;
	}
	return unit;
}

// Takes digits only. No digits give 0, so a missing fraction adds nothing; a result above
// UINT64_MAX means just "too large", not the exact value.
Wide digits_value(std::string_view digits) {
	Wide value = 0;
	for (char digit : digits) {
		value = value * 10 + static_cast<unsigned>(digit - '0');
		if (value > UINT64_MAX) {
			return value; // already too large; more digits would only overflow
		}
	}
	return value;
}

struct DurationUnit {
	std::string_view name;
	double seconds;
	double divisor; // "ms" divides, so that 250ms is exactly 0.25 s
};

// Largest first: a duration's units must follow this order.
constexpr std::array<DurationUnit, 6> duration_units = {{
	{"w", 604800, 1},
	{"d", 86400, 1},
	{"h", 3600, 1},
	{"m", 60, 1},
	{"s", 1, 1},
	{"ms", 1, 1000},
}};

std::size_t duration_unit_index(std::string_view name) {
	for (std::size_t i = 0; i < duration_units.size(); ++i) {
		if (duration_units[i].name == name) {
			return i;
		}
	}
	return duration_units.size();
}

} // namespace

extern "C" {

// `text` must not be NULL, and *bytes is written only when the result is QC_UNIT_OK.
qc_unit_fault qc_parse_size(const char *text, unsigned long long *bytes) {
	std::string_view size(text, std::strlen(text));
	if (qc_unit_fault start = check_start(size); start != QC_UNIT_OK) {
		return start;
	}
	PlainNumber number = scan_plain_number(size, 0);
	if (!number.valid || number.fraction.size() > max_fraction_digits) {
		return QC_UNIT_NOT_A_NUMBER;
	}
	std::uint64_t unit = size_unit(part(size, number.end, size.size()));
	if (unit == 0) {
		return QC_UNIT_UNKNOWN_UNIT;
	}
	Wide whole = digits_value(number.whole);
	// Checked before multiplying: a 64-bit count times 2^60 stays within 128 bits.
	if (whole > UINT64_MAX) {
		return QC_UNIT_TOO_LARGE;
	}
	Wide scale = 1;
	for (std::size_t i = 0; i < number.fraction.size(); ++i) {
		scale *= 10;
	}
	// The fraction is rounded half up to whole bytes. "1.5k" gives 1 * 1024 + (5 * 1024 + 5) / 10
	// = 1024 + 512 = 1536.
	Wide total = whole * unit + (digits_value(number.fraction) * unit + scale / 2) / scale;
	// The unit can push a small count over the limit: "16E" is exactly 2^64.
	if (total > UINT64_MAX) {
		return QC_UNIT_TOO_LARGE;
	}
	*bytes = static_cast<unsigned long long>(total);
	return QC_UNIT_OK;
}

// Adds up number and unit pairs: "1h30m" is 3600 + 1800 = 5400. Blanks are not skipped, so in "1h
// 30m" the unit reads as "h " and is unknown. *seconds is written only on success.
qc_unit_fault qc_parse_duration(const char *text, double *seconds) {
	std::string_view duration(text, std::strlen(text));
	if (qc_unit_fault start = check_start(duration); start != QC_UNIT_OK) {
		return start;
	}
	double total = 0;
	std::size_t previous_unit = 0;
	bool first = true;
	for (std::size_t at = 0; at < duration.size(); first = false) {
		PlainNumber number = scan_plain_number(duration, at);
		if (!number.valid) {
			return QC_UNIT_NOT_A_NUMBER;
		}
		std::size_t unit_end = number.end;
		// A unit name runs up to the next digit or point, whatever it contains; the table lookup
		// rejects bad names.
		while (unit_end < duration.size() && !qc::is_ascii_digit(duration[unit_end]) && duration[unit_end] != '.') {
			++unit_end;
		}
		std::string_view unit_name = part(duration, number.end, unit_end);
		double value = qc::decimal_to_double(part(duration, at, number.end));
		// Only a number that is the entire text may lack a unit; "1h30" ends in an unknown unit.
		if (unit_name.empty() && first && unit_end == duration.size()) {
			total = value; // a bare number is seconds
			break;
		}
		std::size_t unit = duration_unit_index(unit_name);
		if (unit == duration_units.size()) {
			return QC_UNIT_UNKNOWN_UNIT;
		}
		// Equality is refused too, so no unit can occur twice, as in "1h2h".
		if (!first && unit <= previous_unit) {
			return QC_UNIT_UNIT_ORDER;
		}
		total += value * duration_units[unit].seconds / duration_units[unit].divisor;
		previous_unit = unit;
		at = unit_end;
	}
	if (!std::isfinite(total)) {
		return QC_UNIT_TOO_LARGE;
	}
	*seconds = total;
	return QC_UNIT_OK;
}

// A value outside the listed faults leaves the switch and gets the fallback text.
const char *qc_unit_fault_text(qc_unit_fault fault) {
	switch (fault) {
		QC_UNIT_FAULTS(QC_ENUM_TEXT_CASE)
	}
	return "unknown fault";
}

} // extern "C"
