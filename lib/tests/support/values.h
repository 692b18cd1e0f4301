// Tagged values for tests and fuzzers.
#ifndef QCPLUGIN_TESTS_VALUES_H
#define QCPLUGIN_TESTS_VALUES_H

#include <qcplugin/perfdata.h>

namespace qc::testing {

// Starting from a zeroed value leaves no member indeterminate; type must name the member that is
// set, here pd_int, below pd_double.
inline qc_perfdata_value int_value(long long v) {
	qc_perfdata_value value{};
	value.type = PD_TYPE_INT;
	value.pd_int = v;
	return value;
}

inline qc_perfdata_value double_value(double v) {
	qc_perfdata_value value{};
	value.type = PD_TYPE_DOUBLE;
	value.pd_double = v;
	return value;
}

} // namespace qc::testing

#endif
