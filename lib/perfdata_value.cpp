// Tagged values and new-style ranges: their texts and their comparison.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <qcplugin/perfdata.h>

#include "internal/c_numbers.h"
#include "internal/fatal.h"
#include "internal/perfdata_text.h"

namespace {

int sign_of_difference(long long a, long long b) { return a < b ? -1 : (a > b ? 1 : 0); }

// NaN is placed above every number and equal to itself, so that values
// always form a total order.
int compare_doubles(double a, double b) {
	bool a_nan = std::isnan(a);
	bool b_nan = std::isnan(b);
	if (a_nan || b_nan) {
		return a_nan == b_nan ? 0 : (a_nan ? 1 : -1);
	}
	return a < b ? -1 : (a > b ? 1 : 0);
}

// Exact comparison of an integer with a double: converting either one to the
// other's type would round (2^63 - 1 is no double; 0.5 is no integer).
int compare_int_with_double(long long a, double b) {
	constexpr double two_to_63 = 9223372036854775808.0;
	if (std::isnan(b) || b >= two_to_63) {
		return -1;
	}
	if (b < -two_to_63) {
		return 1;
	}
	// In range, the conversion truncates toward zero exactly.
	auto whole_int = static_cast<long long>(b);
	auto whole = static_cast<double>(whole_int);
	if (a != whole_int) {
		return sign_of_difference(a, whole_int);
	}
	double fraction = b - whole;
	return fraction > 0 ? -1 : (fraction < 0 ? 1 : 0);
}

bool is_number(const qc_perfdata_value &value) {
	return value.type == PD_TYPE_INT || value.type == PD_TYPE_DOUBLE;
}

bool is_zero(const qc_perfdata_value &value) {
	return value.type == PD_TYPE_INT ? value.pd_int == 0 : value.pd_double == 0.0;
}

} // namespace

namespace qc {

char *write_value_with_printf(char *to, const qc_perfdata_value &value, const char *operation) {
	if (value.type == PD_TYPE_NONE) {
		QC_FATAL_AT(value_untyped, operation);
	}
	if (value.type == PD_TYPE_INT) {
		return write_integer(to, value.pd_int);
	}
	if (value.type != PD_TYPE_DOUBLE) {
		QC_FATAL(invalid_value_mode);
	}
	CNumberFormatting c_numbers;
	int written = std::snprintf(to, value_room, "%f", value.pd_double);
	if (written < 0 || static_cast<std::size_t>(written) >= value_room) {
		QC_FATAL(formatting_failed);
	}
	return to + written;
}

char *write_range(char *to, const qc_range &range) {
	if (range.alert_on) {
		*to++ = '@';
	}
	if (range.start_infinity) {
		to = write_text(to, "~:");
	} else if (range.start.type == PD_TYPE_NONE) {
		QC_FATAL_AT(range_start_untyped, "qc_range_to_string");
	} else if (!is_number(range.start) || !is_zero(range.start) || range.end_infinity) {
		// A zero start is the default of the range syntax and is left out
		// before an upper bound. Without one it is written ("0:", "@0:"):
		// an empty threshold field, or a lone "@", means "no threshold" to
		// the consumers of performance data.
		to = write_value(to, range.start, "qc_range_to_string");
		*to++ = ':';
	}
	if (!range.end_infinity) {
		if (range.end.type == PD_TYPE_NONE) {
			QC_FATAL_AT(range_end_untyped, "qc_range_to_string");
		}
		to = write_value(to, range.end, "qc_range_to_string");
	}
	return to;
}

void append_value(TextBuffer &out, const qc_perfdata_value &value, const char *operation) {
	out.end_writing(write_value(out.begin_writing(value_room), value, operation));
}

void append_range(TextBuffer &out, const qc_range &range) {
	out.end_writing(write_range(out.begin_writing(range_room), range));
}

} // namespace qc

extern "C" char *pd_value_to_string(qc_perfdata_value pd) {
	qc::TextBuffer text;
	qc::append_value(text, pd, "pd_value_to_string");
	return text.release();
}

extern "C" char *qc_range_to_string(qc_range input) {
	qc::TextBuffer text;
	qc::append_range(text, input);
	return text.release();
}

extern "C" int cmp_perfdata_value(qc_perfdata_value a, qc_perfdata_value b) {
	if (a.type == PD_TYPE_NONE && b.type == PD_TYPE_NONE) {
		QC_FATAL_WITH(untyped_values_compared, __FILE_NAME__, __LINE__);
	}
	if (!is_number(a) || !is_number(b)) {
		QC_FATAL_AT(value_type_invalid, "cmp_perfdata_value");
	}
	if (a.type == PD_TYPE_INT && b.type == PD_TYPE_INT) {
		return sign_of_difference(a.pd_int, b.pd_int);
	}
	if (a.type == PD_TYPE_DOUBLE && b.type == PD_TYPE_DOUBLE) {
		return compare_doubles(a.pd_double, b.pd_double);
	}
	if (a.type == PD_TYPE_INT) {
		return compare_int_with_double(a.pd_int, b.pd_double);
	}
	return -compare_int_with_double(b.pd_int, a.pd_double);
}
