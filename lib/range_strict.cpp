// The strict range parser: the syntax of parse_qc_range_string, with every
// text that is not a range refused and the reason named.
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

#include <qcplugin/perfdata.h>
#include <qcplugin/ranges.h>

#include "internal/decimal_text.h"
#include "internal/enum_text.h"

namespace {

struct Bound {
	qc_range_fault fault = QC_RANGE_OK;
	qc_perfdata_value value{};
};

Bound fault(qc_range_fault why) {
	Bound bound;
	bound.fault = why;
	return bound;
}

// An integer within 32 bits becomes an INT, as parse_qc_range_string types
// it; any other number a DOUBLE.
Bound read_bound(std::string_view text) {
	qc::DecimalScan scan = qc::scan_decimal(text);
	if (scan.length == 0) {
		return fault(qc::names_non_finite(text) ? QC_RANGE_NOT_FINITE : QC_RANGE_NOT_A_NUMBER);
	}
	if (scan.length != text.size()) {
		return fault(QC_RANGE_TRAILING_TEXT);
	}
	Bound bound;
	long long integer = 0;
	if (scan.integral && qc::decimal_to_integer(text, integer) && integer >= INT_MIN && integer <= INT_MAX) {
		bound.value.type = PD_TYPE_INT;
		bound.value.pd_int = integer;
		return bound;
	}
	double number = qc::decimal_to_double(text);
	if (!std::isfinite(number)) {
		return fault(QC_RANGE_NOT_FINITE);
	}
	bound.value.type = PD_TYPE_DOUBLE;
	bound.value.pd_double = number;
	return bound;
}

// The lower bound before the colon: "~" alone for none.
Bound read_lower_bound(std::string_view text, bool &infinite) {
	infinite = !text.empty() && text[0] == '~';
	if (!infinite) {
		return read_bound(text);
	}
	return text.size() == 1 ? Bound{} : fault(QC_RANGE_TRAILING_TEXT);
}

qc_range_fault parse_strict(std::string_view text, qc_range &result) {
	qc_range parsed{};
	if (!text.empty() && text[0] == '@') {
		parsed.alert_on = true;
		text.remove_prefix(1);
	}
	std::size_t colon = text.find(':');
	// Parts are cut without substr, whose range check needs the C++ runtime.
	std::string_view upper = text;
	if (colon != std::string_view::npos) {
		upper.remove_prefix(colon + 1);
	}
	if (colon == std::string_view::npos) {
		if (upper.empty()) {
			return QC_RANGE_EMPTY;
		}
	} else {
		Bound lower = read_lower_bound(std::string_view(text.data(), colon), parsed.start_infinity);
		if (lower.fault != QC_RANGE_OK) {
			return lower.fault;
		}
		parsed.start = lower.value;
	}
	parsed.end_infinity = upper.empty();
	if (!parsed.end_infinity) {
		Bound end = read_bound(upper);
		if (end.fault != QC_RANGE_OK) {
			return end.fault;
		}
		parsed.end = end.value;
	}
	if (colon == std::string_view::npos) {
		// The implied zero takes the upper bound's type, as in
		// parse_qc_range_string.
		parsed.start.type = parsed.end.type;
	}
	if (!parsed.start_infinity && !parsed.end_infinity && cmp_perfdata_value(parsed.end, parsed.start) < 0) {
		return QC_RANGE_END_BELOW_START;
	}
	result = parsed;
	return QC_RANGE_OK;
}

} // namespace

extern "C" {

qc_range_fault qc_parse_range_strict(const char *text, qc_range *range) {
	return parse_strict(std::string_view(text, std::strlen(text)), *range);
}

qc_range_fault qc_parse_range_strict_n(const char *text, size_t length, qc_range *range) {
	return parse_strict(std::string_view(text, length), *range);
}

const char *qc_range_fault_text(qc_range_fault fault) {
	switch (fault) {
		QC_RANGE_FAULTS(QC_ENUM_TEXT_CASE)
	}
	return "unknown fault";
}

} // extern "C"
