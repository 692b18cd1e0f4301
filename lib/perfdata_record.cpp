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

// Every byte that makes a label other than a plain copy of itself.
constexpr qc::ByteSet label_specials = label_breakers.with(" ='");

// Writes the label, quoted where it must be: at most 2 * size + 2 bytes.
char *write_label(char *to, std::string_view label) {
	if (label_specials.find_first_in(label) == label.size()) {
		return qc::write_text(to, label);
	}
	if (!label_needs_quotes(label)) {
		return qc::write_replacing(to, label, label_breakers, '_');
	}
	*to++ = '\'';
	for (char c : label) {
		if (c == '\'') {
			*to++ = '\'';
		}
		*to++ = label_breakers.contains(c) ? '_' : c;
	}
	*to++ = '\'';
	return to;
}

// Writes the unit, mended: as many bytes as it has.
char *write_unit(char *to, std::string_view unit) {
	if (!unit.empty() && number_bytes.contains(unit.front())) {
		*to++ = '_';
		unit.remove_prefix(1);
	}
	return qc::write_replacing(to, unit, unit_breakers, '_');
}

// Room for a record's text: its label quoted with every byte doubled, "=",
// the value, the unit, the three ";" and the thresholds, minimum and
// maximum with the ";" before the maximum.
std::size_t record_room(std::string_view label, std::string_view unit) {
	return 2 * label.size() + 2 + 1 + qc::value_room + unit.size() + 3 + 2 * qc::range_room + 2 * qc::value_room + 1;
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
	std::string_view label = record.label;
	std::string_view unit = record.uom != nullptr ? record.uom : "";
	char *to = out.begin_writing(record_room(label, unit));
	to = write_label(to, label);
	*to++ = '=';
	to = write_value(to, record.value, "pd_to_string");
	to = write_unit(to, unit);
	*to++ = ';';
	if (record.warn_present) {
		to = write_range(to, record.warn);
	}
	*to++ = ';';
	if (record.crit_present) {
		to = write_range(to, record.crit);
	}
	*to++ = ';';
	if (record.min_present) {
		to = write_value(to, record.min, "pd_to_string");
	}
	if (record.max_present) {
		*to++ = ';';
		to = write_value(to, record.max, "pd_to_string");
	}
	out.end_writing(to);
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
