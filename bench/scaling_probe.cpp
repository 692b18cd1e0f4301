// Builds one tree of the given shape and size and renders it once, so that
// an instruction counter (valgrind --tool=callgrind) can show how the work
// grows with the size, free of cache and page-fault effects:
//   scaling_probe wide|deep|deep-multiline N
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output.h"
#include "perfdata.h"

namespace {

qc_subcheck leaf_with_record(long long value) {
	qc_subcheck subcheck = qc_subcheck_init();
	subcheck.output = "disk /var is fine";
	subcheck = qc_set_subcheck_state(subcheck, STATE_OK);
	qc_perfdata record = perfdata_init();
	record.label = "used";
	record.uom = "B";
	qc_add_perfdata_to_subcheck(&subcheck, qc_set_pd_value_long_long(record, value));
	return subcheck;
}

qc_check build(const char *shape, long size) {
	qc_check check = qc_check_init();
	if (std::strcmp(shape, "wide") == 0) {
		for (long i = 0; i < size; ++i) {
			qc_add_subcheck_to_check(&check, leaf_with_record(i));
		}
		return check;
	}
	qc_subcheck current = leaf_with_record(1);
	for (long level = 1; level < size; ++level) {
		qc_subcheck parent = qc_subcheck_init();
		parent.output = "level";
		qc_add_subcheck_to_subcheck(&parent, current);
		current = parent;
	}
	qc_add_subcheck_to_check(&check, current);
	check.format = std::strcmp(shape, "deep") == 0 ? CLASSIC_FORMAT : ICINGA2_FORMAT;
	return check;
}

} // namespace

int main(int argc, char **argv) {
	if (argc != 3) {
		std::fputs("usage: scaling_probe wide|deep|deep-multiline N\n", stderr);
		return 2;
	}
	qc_check check = build(argv[1], std::atol(argv[2]));
	char *text = qc_fmt_output(check);
	std::printf("%zu bytes\n", std::strlen(text));
	std::free(text);
	return 0;
}
