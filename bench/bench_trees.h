// The trees that the benchmarks and the scaling probe build.
#ifndef QCPLUGIN_BENCH_TREES_H
#define QCPLUGIN_BENCH_TREES_H

#include <qcplugin/output.h>
#include <qcplugin/perfdata.h>

namespace bench {

// An OK subcheck holding one record, as it is given.
inline qc_subcheck leaf_with(qc_perfdata record) {
	qc_subcheck subcheck = qc_subcheck_init();
	subcheck.output = "disk /var is fine";
	subcheck = qc_set_subcheck_state(subcheck, STATE_OK);
	qc_add_perfdata_to_subcheck(&subcheck, record);
	return subcheck;
}

inline qc_perfdata used_bytes() {
	qc_perfdata record = perfdata_init();
	record.label = "used";
	record.uom = "B";
	return record;
}

// An OK subcheck holding one integer record.
inline qc_subcheck leaf_with_record(long long value) { return leaf_with(qc_set_pd_value_long_long(used_bytes(), value)); }

// `width` top-level subchecks, each with an integer record.
inline qc_check wide_tree(long width) {
	qc_check check = qc_check_init();
	for (long i = 0; i < width; ++i) {
		qc_add_subcheck_to_check(&check, leaf_with_record(i));
	}
	return check;
}

// `width` top-level subchecks, each with a double record (seconds to the
// millisecond, as a latency is given).
inline qc_check wide_tree_of_doubles(long width) {
	qc_check check = qc_check_init();
	qc_perfdata latency = perfdata_init();
	latency.label = "latency";
	latency.uom = "s";
	for (long i = 0; i < width; ++i) {
		qc_add_subcheck_to_check(&check, leaf_with(qc_set_pd_value_double(latency, static_cast<double>(i) / 1000.0)));
	}
	return check;
}

// A chain of `depth` subchecks that follow their children, over a leaf
// with a record.
inline qc_check deep_chain(long depth) {
	qc_subcheck current = leaf_with_record(1);
	for (long level = 1; level < depth; ++level) {
		qc_subcheck parent = qc_subcheck_init();
		parent.output = "level";
		parent = qc_set_subcheck_default_state(parent, STATE_OK);
		qc_add_subcheck_to_subcheck(&parent, current);
		current = parent;
	}
	qc_check check = qc_check_init();
	qc_add_subcheck_to_check(&check, current);
	return check;
}

} // namespace bench

#endif
