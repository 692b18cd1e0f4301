// Small builders for result trees in tests.
#ifndef QCPLUGIN_TESTS_TREE_BUILDERS_H
#define QCPLUGIN_TESTS_TREE_BUILDERS_H

#include <initializer_list>

#include <qcplugin/output.h>

namespace qc::testing {

// A subcheck with the given output and explicit state.
inline qc_subcheck with_state(const char *output, qc_state_enum state) {
	qc_subcheck subcheck = qc_subcheck_init();
	subcheck.output = output;
	return qc_set_subcheck_state(subcheck, state);
}

// A subcheck with the given output and default state, no explicit state.
inline qc_subcheck with_default(const char *output, qc_state_enum default_state) {
	qc_subcheck subcheck = qc_subcheck_init();
	subcheck.output = output;
	return qc_set_subcheck_default_state(subcheck, default_state);
}

inline qc_subcheck with_children(qc_subcheck parent, std::initializer_list<qc_subcheck> children) {
	for (const qc_subcheck &child : children) {
		qc_add_subcheck_to_subcheck(&parent, child);
	}
	return parent;
}

inline qc_check check_of(std::initializer_list<qc_subcheck> subchecks, qc_output_format format = ICINGA2_FORMAT) {
	qc_check check = qc_check_init();
	check.format = format;
	for (const qc_subcheck &subcheck : subchecks) {
		qc_add_subcheck_to_check(&check, subcheck);
	}
	return check;
}

// A record with an integer value and an optional unit.
inline qc_perfdata int_record(const char *label, long long value, const char *uom = nullptr) {
	qc_perfdata record = perfdata_init();
	record.label = label;
	record.uom = uom;
	return qc_set_pd_value_long_long(record, value);
}

inline qc_subcheck with_records(qc_subcheck subcheck, std::initializer_list<qc_perfdata> records) {
	for (const qc_perfdata &record : records) {
		qc_add_perfdata_to_subcheck(&subcheck, record);
	}
	return subcheck;
}

} // namespace qc::testing

#endif
