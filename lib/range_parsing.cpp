// Parsing range texts into older and newer ranges.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <qcplugin/perfdata.h>
#include <qcplugin/ranges.h>

#include "internal/c_numbers.h"
#include "internal/fatal.h"
#include "internal/integer_text.h"

namespace {

// The parts of a range text: the alert flag, the lower bound (absent
// without a colon) and the upper bound text.
struct RangeText {
	bool alert_inside = false;
	bool has_lower = false;
	bool lower_infinite = false;
	const char *lower = nullptr; // ends at the colon
	std::size_t lower_length = 0;
	const char *upper = nullptr; // ends at the end of the text
};

RangeText split_range_text(const char *text) {
	RangeText parts;
	if (*text == '@') {
		parts.alert_inside = true;
		++text;
	}
	const char *colon = std::strchr(text, ':');
	if (colon == nullptr) {
		parts.upper = text;
		return parts;
	}
	parts.has_lower = true;
	parts.lower_infinite = *text == '~';
	parts.lower = text;
	parts.lower_length = static_cast<std::size_t>(colon - text);
	parts.upper = colon + 1;
	return parts;
}

// An integer text as strtoll reads it with base 0 ("010" is 8), except that
// digits octal cannot hold are read in decimal: "08" is 8 and "0178" is 178,
// not the 0 or 15 before the 8 at which an octal reading stops.
long long integer_bound(const char *text) {
	char *end = nullptr;
	long long value = qc::read_long_long(text, &end, 0);
	if (*end == '8' || *end == '9') {
		value = qc::read_long_long(text, nullptr, 10);
	}
	return value;
}

// An integer text becomes an INT, any other a DOUBLE read by strtod. Both
// stop at the colon after a lower bound.
qc_perfdata_value bound_value(const char *text, std::size_t length) {
	qc_perfdata_value value{};
	if (qc::is_integer_part(text, length)) {
		value.type = PD_TYPE_INT;
		value.pd_int = integer_bound(text);
	} else {
		value.type = PD_TYPE_DOUBLE;
		value.pd_double = qc::read_double(text, nullptr);
	}
	return value;
}

void require_text(const char *str, const char *operation) {
	if (str == nullptr) {
		QC_FATAL_AT(range_text_null, operation);
	}
}

} // namespace

extern "C" {

range *parse_range_string(const char *str) {
	require_text(str, "parse_range_string");
	auto *parsed = static_cast<range *>(std::calloc(1, sizeof(range)));
	if (parsed == nullptr) {
		QC_FATAL(no_memory);
	}
	parsed->end_infinity = 1;
	parsed->text = strdup(str);
	if (parsed->text == nullptr) {
		QC_FATAL(no_memory);
	}
	RangeText parts = split_range_text(str);
	parsed->alert_on = parts.alert_inside ? 1 : 0;
	if (parts.lower_infinite) {
		parsed->start_infinity = true;
	} else if (parts.has_lower) {
		parsed->start = qc::read_double(parts.lower, nullptr);
	}
	if (*parts.upper != '\0') {
		parsed->end = qc::read_double(parts.upper, nullptr);
		parsed->end_infinity = 0;
	}
	// A NaN bound fails every comparison, so each value would alert: that is
	// no range, with or without a bound on the other side.
	bool start_usable = parsed->start_infinity || !std::isnan(parsed->start);
	bool end_usable = parsed->end_infinity != 0 ||
			  (!std::isnan(parsed->end) && (parsed->start_infinity || parsed->end >= parsed->start));
	if (!start_usable || !end_usable) {
		std::free(parsed->text);
		std::free(parsed);
		return nullptr;
	}
	return parsed;
}

qc_range parse_qc_range_string(const char *str) {
	require_text(str, "parse_qc_range_string");
	qc_range parsed{};
	parsed.end_infinity = true;
	RangeText parts = split_range_text(str);
	parsed.alert_on = parts.alert_inside;
	if (*parts.upper != '\0') {
		parsed.end = bound_value(parts.upper, std::strlen(parts.upper));
		parsed.end_infinity = false;
	}
	if (parts.lower_infinite) {
		parsed.start_infinity = true;
	} else if (parts.has_lower) {
		parsed.start = bound_value(parts.lower, parts.lower_length);
	} else {
		// The implied zero takes the upper bound's type, so the range writes
		// back as text and compares with readings of that type.
		parsed.start.type = parsed.end_infinity ? PD_TYPE_INT : parsed.end.type;
	}
	return parsed;
}

void set_range_start(range *this_range, double value) {
	this_range->start = value;
	this_range->start_infinity = false;
}

void set_range_end(range *this_range, double value) {
	this_range->end = value;
	this_range->end_infinity = 0;
}

} // extern "C"
