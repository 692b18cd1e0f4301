// Threshold pairs put into records and judged against the record's value.
#include <cmath>

#include <qcplugin/perfdata.h>
#include <qcplugin/ranges.h>
#include <qcplugin/states.h>

#include "internal/fatal.h"

namespace {

void require_record(const qc_perfdata *record, const char *operation) {
	if (record == nullptr) {
		QC_FATAL_AT(record_null, operation);
	}
}

// A missing side also resets the stored range, so a record given a second pair keeps nothing of
// its first.
void put_range(const qc_range *side, bool &present, qc_range &stored) {
	present = side != nullptr;
	stored = side != nullptr ? *side : qc_range{};
}

// 2^63, the first double beyond the range of long long.
constexpr double beyond_long_long = 9223372036854775808.0;

// A whole bound becomes an INT (10.0 gives 10), while 0.5 stays a DOUBLE. NaN fails the equality
// and the infinities fail the limits, so neither reaches the cast, which is undefined outside long
// long.
qc_perfdata_value bound_value(double bound) {
	if (std::trunc(bound) == bound && bound >= -beyond_long_long && bound < beyond_long_long) {
		return qc_pd_int(static_cast<long long>(bound));
	}
	return qc_pd_double(bound);
}

qc_range newer_range(const range &older) {
	qc_range newer{};
	newer.start_infinity = older.start_infinity;
	if (!newer.start_infinity) {
		newer.start = bound_value(older.start);
	}
	newer.end_infinity = older.end_infinity != 0;
	if (!newer.end_infinity) {
		newer.end = bound_value(older.end);
	}
	newer.alert_on = older.alert_on != 0;
	return newer;
}

} // namespace

extern "C" {

// The record's value must be set beforehand, as the state is computed from it here.
qc_state_enum qc_pd_apply_thresholds(qc_perfdata *record, const qc_thresholds *pair) {
	require_record(record, "qc_pd_apply_thresholds");
	if (pair == nullptr) {
		QC_FATAL_AT(record_thresholds_null, "qc_pd_apply_thresholds");
	}
	put_range(pair->warning, record->warn_present, record->warn);
	put_range(pair->critical, record->crit_present, record->crit);
	return static_cast<qc_state_enum>(get_status2(record->value, pair));
}

qc_state_enum qc_pd_apply_older_thresholds(qc_perfdata *record, const thresholds *pair) {
	// Checked here as well as in the call below, so that a failure names this entry point and the
	// pair can be dereferenced.
	require_record(record, "qc_pd_apply_older_thresholds");
	if (pair == nullptr) {
		QC_FATAL_AT(record_thresholds_null, "qc_pd_apply_older_thresholds");
	}
	// These locals must outlive the final call: `newer` points at them, and the record receives
	// copies. A null side stays null and is stored as absent.
	qc_range warning{};
	qc_range critical{};
	qc_thresholds newer{};
	if (pair->warning != nullptr) {
		warning = newer_range(*pair->warning);
		newer.warning = &warning;
	}
	if (pair->critical != nullptr) {
		critical = newer_range(*pair->critical);
		newer.critical = &critical;
	}
	return qc_pd_apply_thresholds(record, &newer);
}

} // extern "C"
