// Reading option arguments as their kinds, and the lists that keep them.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <qcplugin/context.h>
#include <qcplugin/options.h>
#include <qcplugin/perfdata.h>
#include <qcplugin/ranges.h>
#include <qcplugin/states.h>
#include <qcplugin/units.h>

#include "internal/decimal_text.h"
#include "internal/fatal.h"
#include "internal/parsed_options.h"

namespace {

const char *read_integer(const char *text, long long &value) {
	std::string_view number(text);
	if (qc::decimal_to_integer(number, value)) {
		return nullptr;
	}
	// The second scan only picks the message: a text that is an integer from end to end failed for
	// its size, anything else for its form.
	qc::DecimalScan scan = qc::scan_decimal(number);
	bool digits_only = scan.integral && scan.length == number.size();
	return digits_only ? "out of range" : "not an integer";
}

const char *read_number(const char *text, double &value) {
	std::string_view number(text);
	qc::DecimalScan scan = qc::scan_decimal(number);
	// Must precede the next test, which would report these words as "not a number" because they
	// scan with length 0.
	if (scan.length == 0 && qc::names_non_finite(number)) {
		return "not a finite number";
	}
	if (scan.length == 0 || scan.length != number.size()) {
		return "not a number";
	}
	double read = qc::decimal_to_double(number);
	// A well-formed number can still be too large for a double.
	if (!std::isfinite(read)) {
		return "not a finite number";
	}
	value = read;
	return nullptr;
}

const char *unit_fault(qc_unit_fault fault) { return fault == QC_UNIT_OK ? nullptr : qc_unit_fault_text(fault); }

} // namespace

namespace qc {

const char *read_option_value(qc_option_kind kind, const char *text, qc_option_value &value) {
	// Read into a local, so that on a fault the caller's value stays untouched. `text` is kept as
	// a pointer and must outlive the value.
	qc_option_value read{};
	read.text = text;
	const char *fault = nullptr;
	switch (kind) {
	case QC_OPTION_NONE:
	case QC_OPTION_TEXT:
		break;
	case QC_OPTION_INTEGER:
		fault = read_integer(text, read.integer);
		break;
	case QC_OPTION_NUMBER:
		fault = read_number(text, read.number);
		break;
	case QC_OPTION_RANGE:
		if (qc_range_fault range_fault = qc_parse_range_strict(text, &read.range); range_fault != QC_RANGE_OK) {
			fault = qc_range_fault_text(range_fault);
		}
		break;
	case QC_OPTION_SIZE:
		fault = unit_fault(qc_parse_size(text, &read.bytes));
		break;
	case QC_OPTION_DURATION:
		fault = unit_fault(qc_parse_duration(text, &read.seconds));
		break;
	}
	if (fault == nullptr) {
		value = read;
	}
	return fault;
}

// Splits "30:2" at the colon into the duration "30" and the state "2". take_occurrence calls this
// to check the argument and keep the seconds; apply_timeout calls it again on the stored text to
// get both parts.
const char *read_timeout(const char *text, unsigned int &seconds, int &state) {
	const char *colon = std::strchr(text, ':');
	std::size_t seconds_length = colon != nullptr ? static_cast<std::size_t>(colon - text) : std::strlen(text);
	// The duration reader needs a terminated text; a timeout longer than
	// this is no timeout anyway.
	char duration[32];
	// At most 31 characters fit beside the terminator.
	if (seconds_length >= sizeof duration) {
		return "not a whole number of seconds from 1 to 4294967295";
	}
	std::memcpy(duration, text, seconds_length);
	duration[seconds_length] = '\0';
	double read = 0;
	if (qc_unit_fault fault = qc_parse_duration(duration, &read); fault != QC_UNIT_OK) {
		return qc_unit_fault_text(fault);
	}
	// Whole seconds only, as the timer counts them; compared without libm.
	if (!(read >= 1 && read <= UINT_MAX) || static_cast<double>(static_cast<unsigned int>(read)) != read) {
		return "not a whole number of seconds from 1 to 4294967295";
	}
	// Without ":STATE" the process-wide state in force is handed back, so apply_timeout leaves it
	// as it was.
	int read_state = timeout_state;
	if (colon != nullptr) {
		read_state = qc_translate_state(colon + 1);
		if (read_state < 0) {
			return "the state is none of OK, WARNING, CRITICAL, UNKNOWN or 0 to 3";
		}
	}
	// Both results are set only after both parts have passed. The cast loses nothing, as the value
	// is known to be whole and in range.
	seconds = static_cast<unsigned int>(read);
	state = read_state;
	return nullptr;
}

// Capacity goes 4, 8, 16 and so on. Growing may move the array, so a pointer into `values`, such
// as effective_values returns, does not outlast an append.
void append_value(ValueList &list, const qc_option_value &value) {
	if (list.count == list.capacity) {
		std::size_t capacity = list.capacity == 0 ? 4 : 2 * list.capacity;
		auto *grown = static_cast<qc_option_value *>(std::realloc(list.values, capacity * sizeof(qc_option_value)));
		if (grown == nullptr) {
			QC_FATAL(no_memory);
		}
		list.values = grown;
		list.capacity = capacity;
	}
	list.values[list.count++] = value;
}

void release_values(ValueList &list) {
	// Frees the array only; the texts its values point to are not owned by the list.
	std::free(list.values);
	list = ValueList{};
}

} // namespace qc
