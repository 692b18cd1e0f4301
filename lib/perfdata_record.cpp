// Performance-data records: building them and writing their text.
#include <cstring>
#include <string_view>

#include "internal/fatal.h"
#include "internal/perfdata_text.h"

namespace {

// Unquoted, a label with a blank, "=" or a single quote would split the
// record for every reader of performance data.
bool label_needs_quotes(std::string_view label) { return label.find_first_of(" ='") != std::string_view::npos; }

// Labels are often names a plugin did not choose (interfaces, mount points):
// a "|" would start the performance data anew and a line break would end it,
// quoted or not, so both become "_".
constexpr qc::ByteSet label_breakers = qc::line_breakers;

// A unit is written right after the value and before the ";" of the next
// field, unquoted: any byte that ends or splits the field becomes "_", and so
// does a first byte that a reader would take as part of the number.
constexpr qc::ByteSet unit_breakers = qc::ByteSet::control_bytes().with(" |;='\"");
constexpr qc::ByteSet number_bytes = qc::ByteSet().with("0123456789.+-");

void append_label(qc::TextBuffer &out, std::string_view label) {
	if (!label_needs_quotes(label)) {
		out.append_replacing(label, label_breakers, '_');
		return;
	}
	out.append('\'');
	for (char c : label) {
		if (c == '\'') {
			out.append('\'');
		}
		out.append(label_breakers.contains(c) ? '_' : c);
	}
	out.append('\'');
}

void append_unit(qc::TextBuffer &out, std::string_view unit) {
	if (!unit.empty() && number_bytes.contains(unit.front())) {
		out.append('_');
		unit.remove_prefix(1);
	}
	out.append_replacing(unit, unit_breakers, '_');
}

qc_perfdata with_int_value(qc_perfdata pd, long long value) {
	pd.value.type = PD_TYPE_INT;
	pd.value.pd_int = value;
	return pd;
}

} // namespace

namespace qc {

void append_record(TextBuffer &out, const qc_perfdata &record) {
	if (record.label == nullptr) {
		QC_FATAL_AT(label_null, "pd_to_string");
	}
	append_label(out, record.label);
	out.append('=');
	append_value(out, record.value, "pd_to_string");
	if (record.uom != nullptr) {
		append_unit(out, record.uom);
	}
	out.append(';');
	if (record.warn_present) {
		append_range(out, record.warn);
	}
	out.append(';');
	if (record.crit_present) {
		append_range(out, record.crit);
	}
	out.append(';');
	if (record.min_present) {
		append_value(out, record.min, "pd_to_string");
	}
	if (record.max_present) {
		out.append(';');
		append_value(out, record.max, "pd_to_string");
	}
}

} // namespace qc

extern "C" {

qc_perfdata perfdata_init(void) {
	qc_perfdata pd;
	std::memset(&pd, 0, sizeof pd);
	return pd;
}

qc_perfdata qc_set_pd_value_double(qc_perfdata pd, double value) {
	pd.value.type = PD_TYPE_DOUBLE;
	pd.value.pd_double = value;
	return pd;
}

qc_perfdata qc_set_pd_value_int(qc_perfdata pd, int value) { return with_int_value(pd, value); }

qc_perfdata qc_set_pd_value_long(qc_perfdata pd, long value) { return with_int_value(pd, value); }

qc_perfdata qc_set_pd_value_long_long(qc_perfdata pd, long long value) { return with_int_value(pd, value); }

qc_perfdata qc_perfdata_bound(qc_perfdata pd, qc_perfdata_value min, qc_perfdata_value max) {
	pd.min_present = true;
	pd.min = min;
	pd.max_present = true;
	pd.max = max;
	return pd;
}

char *pd_to_string(qc_perfdata pd) {
	qc::TextBuffer text;
	qc::append_record(text, pd);
	return text.release();
}

} // extern "C"
