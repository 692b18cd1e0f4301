// Threshold pairs: setting them from range texts, judging values against
// them and printing them.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <qcplugin/perfdata.h>
#include <qcplugin/ranges.h>
#include <qcplugin/states.h>

#include "internal/c_numbers.h"
#include "internal/fatal.h"

namespace {

bool is_nan(const qc_perfdata_value &value) { return value.type == PD_TYPE_DOUBLE && std::isnan(value.pd_double); }

// The message is a template argument, so each call site names its own failure at compile time,
// while operation carries the name of the public function.
template <qc::Fatal untyped>
void require_typed(const qc_perfdata_value &value, const char *operation) {
	if (value.type != PD_TYPE_INT && value.type != PD_TYPE_DOUBLE) {
		qc::fatal_at<untyped>(__FILE_NAME__, __LINE__, operation);
	}
}

// An integer this small converts to a double exactly.
bool is_exact_as_double(long long v) {
	// Beyond 2^53 neighbouring integers share a double: 2^53 + 1 would become 2^53 and compare as
	// equal to it.
	constexpr long long two_to_53 = 1LL << 53;
	return v >= -two_to_53 && v <= two_to_53;
}

// a <= b by numeric value; false whenever a NaN takes part, as for doubles.
// The common cases are compared directly: readings are judged in hot loops.
bool at_most(const qc_perfdata_value &a, const qc_perfdata_value &b) {
	if (a.type == PD_TYPE_INT && b.type == PD_TYPE_INT) {
		return a.pd_int <= b.pd_int;
	}
	if (a.type == PD_TYPE_DOUBLE && b.type == PD_TYPE_DOUBLE) {
		return a.pd_double <= b.pd_double;
	}
	// From here on the types differ, so if a is an integer, b must be a double. That holds only
	// because callers run require_typed on both values first.
	if (a.type == PD_TYPE_INT && is_exact_as_double(a.pd_int)) {
		return static_cast<double>(a.pd_int) <= b.pd_double;
	}
	if (b.type == PD_TYPE_INT && is_exact_as_double(b.pd_int)) {
		return a.pd_double <= static_cast<double>(b.pd_int);
	}
	// Left for integers too large to convert exactly. NaN is ruled out beforehand, since a
	// three-way comparison has no result for unordered values.
	return !is_nan(a) && !is_nan(b) && cmp_perfdata_value(a, b) <= 0;
}

// Ends the process before anything is printed when a finite bound has no type.
void require_printable(const qc_range *r) {
	// A null range is an unset one and passes.
	if (r != nullptr) {
		if (!r->start_infinity) {
			require_typed<qc::Fatal::printed_bound_untyped>(r->start, "qc_print_thresholds");
		}
		if (!r->end_infinity) {
			require_typed<qc::Fatal::printed_bound_untyped>(r->end, "qc_print_thresholds");
		}
	}
}

// Prints a newer bound: its value text, or "-inf"/"inf" when it is infinite.
void print_bound(const qc_perfdata_value &bound, bool infinite, const char *infinite_text) {
	if (infinite) {
		std::fputs(infinite_text, stdout);
		return;
	}
	char *text = pd_value_to_string(bound);
	std::fputs(text, stdout);
	std::free(text);
}

void print_qc_range(const char *label, const qc_range &r) {
	std::printf("%s: start=", label);
	print_bound(r.start, r.start_infinity, "-inf");
	std::fputs(" end=", stdout);
	print_bound(r.end, r.end_infinity, "inf");
	std::fputs("; ", stdout);
}

} // namespace

extern "C" {

// Returns 0 and stores a new pair, or returns 1 and leaves *my_thresholds as it was. A null text
// leaves its range null, which get_status reads as no limit. A pair already stored there is
// overwritten without being freed.
int _set_thresholds(thresholds **my_thresholds, const char *warn_string, const char *critical_string) {
	auto *pair = static_cast<thresholds *>(std::calloc(1, sizeof(thresholds)));
	if (pair == nullptr) {
		QC_FATAL(no_memory);
	}
	// The critical text is parsed only once the warning text has passed, so on failure critical is
	// always null and only the warning range can need freeing.
	bool valid = (warn_string == nullptr || (pair->warning = parse_range_string(warn_string)) != nullptr) &&
		     (critical_string == nullptr || (pair->critical = parse_range_string(critical_string)) != nullptr);
	if (!valid) {
		// Nothing of a refused pair reaches the caller, so nothing stays behind.
		range_free(pair->warning);
		std::free(pair);
		return 1;
	}
	*my_thresholds = pair;
	return 0;
}

// For callers that cannot go on without valid thresholds: a refused text ends the process.
void set_thresholds(thresholds **my_thresholds, const char *warn_string, const char *critical_string) {
	if (_set_thresholds(my_thresholds, warn_string, critical_string) == 1) {
		QC_FATAL(range_format_incorrect);
	}
}

bool check_range(double value, const range *my_range) {
	if (my_range == nullptr) {
		QC_FATAL_AT(range_null, "check_range");
	}
	// Both bounds belong to the range. For 10 to 20 with alert_on 0, the value 20 is inside and
	// gives false, while 21 gives true. A NaN fails every comparison, so it is outside unless both
	// ends are infinite.
	bool inside = (my_range->start_infinity || value >= my_range->start) &&
		      (my_range->end_infinity != 0 || value <= my_range->end);
	return my_range->alert_on != 0 ? inside : !inside;
}

bool qc_check_range(qc_perfdata_value value, const qc_range *my_range) {
	if (my_range == nullptr) {
		QC_FATAL_AT(range_null, "qc_check_range");
	}
	// A value or bound without a type has no number to compare, so it ends the process instead of
	// yielding a verdict.
	require_typed<qc::Fatal::judged_value_untyped>(value, "qc_check_range");
	bool inside = true;
	if (!my_range->start_infinity) {
		require_typed<qc::Fatal::judged_start_untyped>(my_range->start, "qc_check_range");
		inside = at_most(my_range->start, value);
	}
	// The end is looked at only if the start did not already decide, and the type of an infinite
	// bound is never checked.
	if (inside && !my_range->end_infinity) {
		require_typed<qc::Fatal::judged_end_untyped>(my_range->end, "qc_check_range");
		inside = at_most(value, my_range->end);
	}
	return my_range->alert_on ? inside : !inside;
}

int get_status(double value, const thresholds *my_thresholds) {
	if (my_thresholds == nullptr) {
		QC_FATAL_AT(thresholds_null, "get_status");
	}
	// Critical goes first because the ranges usually overlap: with 0 to 10 for warning and 0 to 20
	// for critical, 25 breaks both and must report the worse state.
	if (my_thresholds->critical != nullptr && check_range(value, my_thresholds->critical)) {
		return STATE_CRITICAL;
	}
	if (my_thresholds->warning != nullptr && check_range(value, my_thresholds->warning)) {
		return STATE_WARNING;
	}
	return STATE_OK;
}

int get_status2(qc_perfdata_value value, const qc_thresholds *my_thresholds) {
	if (my_thresholds == nullptr) {
		QC_FATAL_AT(thresholds_null, "get_status2");
	}
	// Same order as get_status. The type of value is checked inside qc_check_range, so it matters
	// only when at least one range is set.
	if (my_thresholds->critical != nullptr && qc_check_range(value, my_thresholds->critical)) {
		return STATE_CRITICAL;
	}
	if (my_thresholds->warning != nullptr && qc_check_range(value, my_thresholds->warning)) {
		return STATE_WARNING;
	}
	return STATE_OK;
}

void print_thresholds(const char *threshold_name, const thresholds *my_threshold) {
	std::printf("%s - ", threshold_name);
	if (my_threshold == nullptr) {
		std::fputs("Threshold not set", stdout);
	} else {
		// %g writes the decimal point of the current locale, so this object has to live until both
		// ranges are printed.
		qc::CNumberFormatting c_numbers;
		if (const range *warning = my_threshold->warning; warning != nullptr) {
			std::printf("Warning: start=%g end=%g; ", warning->start, warning->end);
		} else {
			std::fputs("Warning not set; ", stdout);
		}
		if (const range *critical = my_threshold->critical; critical != nullptr) {
			std::printf("Critical: start=%g end=%g", critical->start, critical->end);
		} else {
			std::fputs("Critical not set", stdout);
		}
	}
	std::fputc('\n', stdout);
}

void qc_print_thresholds(const char *threshold_name, const qc_thresholds *my_threshold) {
	if (my_threshold != nullptr) {
		// Both ranges are checked before the first printf, so an untyped critical bound cannot
		// leave a line that stops after the warning part.
		require_printable(my_threshold->warning);
		require_printable(my_threshold->critical);
	}
	std::printf("%s - ", threshold_name);
	if (my_threshold == nullptr) {
		std::fputs("Threshold not set", stdout);
	} else {
		if (my_threshold->warning != nullptr) {
			print_qc_range("Warning", *my_threshold->warning);
		} else {
			std::fputs("Warning not set; ", stdout);
		}
		if (my_threshold->critical != nullptr) {
			print_qc_range("Critical", *my_threshold->critical);
		} else {
			std::fputs("Critical not set", stdout);
		}
	}
	std::fputc('\n', stdout);
}

} // extern "C"
