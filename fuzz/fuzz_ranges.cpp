// Both range parsers on any text, with judging readings and both threshold
// prints on what they parse. A range whose finite bounds are integers writes
// back to a text that parses to the same range.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "fuzz_support.h"
#include "values.h"
#include <qcplugin/utils_base.h>

namespace {

using qc::testing::double_value;
using qc::testing::int_value;

bool integer_bounds(const qc_range &r) {
	return (r.start_infinity || r.start.type == PD_TYPE_INT) && (r.end_infinity || r.end.type == PD_TYPE_INT);
}

bool same_range(const qc_range &a, const qc_range &b) {
	return a.alert_on == b.alert_on && a.start_infinity == b.start_infinity && a.end_infinity == b.end_infinity &&
	       (a.start_infinity || (a.start.type == b.start.type && cmp_perfdata_value(a.start, b.start) == 0)) &&
	       (a.end_infinity || (a.end.type == b.end.type && cmp_perfdata_value(a.end, b.end) == 0));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz::silence_stdout();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
	std::string text = fuzz::as_text(data, size);
	const double readings[] = {0, -1, 1e300, -1e300, 10.5, std::numeric_limits<double>::quiet_NaN(),
				   std::numeric_limits<double>::infinity()};

	range *older = parse_range_string(text.c_str());
	if (older != nullptr) {
		fuzz::require(older->text != nullptr && text == older->text, "the older range keeps its text");
		for (double reading : readings) {
			check_range(reading, older);
		}
		thresholds pair = {older, older};
		print_thresholds("fuzz", &pair);
		get_status(1.0, &pair);
		std::free(older->text);
		std::free(older);
	}

	qc_range newer = parse_qc_range_string(text.c_str());
	for (double reading : readings) {
		qc_check_range(double_value(reading), &newer);
	}
	qc_check_range(int_value(0), &newer);
	qc_check_range(int_value(std::numeric_limits<long long>::max()), &newer);
	qc_thresholds pair = {&newer, &newer};
	qc_print_thresholds("fuzz", &pair);
	char *written = qc_range_to_string(newer);
	if (integer_bounds(newer)) {
		fuzz::require(same_range(parse_qc_range_string(written), newer), "an integer range writes back to itself");
	}
	std::free(written);
	return 0;
}
