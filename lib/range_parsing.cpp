// Parsing range texts into older and newer ranges.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "internal/fatal.h"
#include "internal/integer_text.h"
#include <qcplugin/utils_base.h>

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

// An integer text becomes an INT (strtoll with base 0: "010" is 8), any other
// a DOUBLE read by strtod. Both stop at the colon after a lower bound.
qc_perfdata_value bound_value(const char *text, std::size_t length) {
	qc_perfdata_value value{};
	if (qc::is_integer_part(text, length)) {
		value.type = PD_TYPE_INT;
		value.pd_int = std::strtoll(text, nullptr, 0);
	} else {
		value.type = PD_TYPE_DOUBLE;
		value.pd_double = std::strtod(text, nullptr);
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
		parsed->start = std::strtod(parts.lower, nullptr);
	}
	if (*parts.upper != '\0') {
		parsed->end = std::strtod(parts.upper, nullptr);
		parsed->end_infinity = 0;
		// Written so that a NaN on either side fails too.
		if (!parsed->start_infinity && !(parsed->end >= parsed->start)) {
			std::free(parsed->text);
			std::free(parsed);
			return nullptr;
		}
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
