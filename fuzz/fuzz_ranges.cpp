// The range parsers on any text, with judging readings and both threshold
// prints on what they parse, and the size and duration parsers. A range
// whose finite bounds are integers writes back to a text that parses to the
// same range; a strict range never ends below its start.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "fuzz_support.h"
#include "values.h"
#include "utils_base.h"
#include <qcplugin/strict_range.h>
#include <qcplugin/unit_parsing.h>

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

// The strict parser on the raw bytes, NULs included.
void strict_range(const std::uint8_t *data, std::size_t size) {
	qc_range strict{};
	if (qc_parse_range_strict_n(reinterpret_cast<const char *>(data), size, &strict) != QC_RANGE_OK) {
		return;
	}
	fuzz::require(strict.start_infinity || strict.end_infinity || cmp_perfdata_value(strict.start, strict.end) <= 0,
		      "a strict range does not end below its start");
	char *written = qc_range_to_string(strict);
	// The writer gives "" and "@" for 0 to infinity, which the strict
	// reader takes for no range at all.
	if (integer_bounds(strict) && std::strcmp(written, "") != 0 && std::strcmp(written, "@") != 0) {
		qc_range again{};
		fuzz::require(qc_parse_range_strict(written, &again) == QC_RANGE_OK && same_range(again, strict),
			      "a strict integer range writes back to itself");
	}
	std::free(written);
}

void units(const std::string &text) {
	double seconds = -1;
	if (qc_parse_duration(text.c_str(), &seconds) == QC_UNIT_OK) {
		fuzz::require(seconds >= 0 && std::isfinite(seconds), "a duration is finite and not negative");
	}
	unsigned long long bytes = 0;
	qc_parse_size(text.c_str(), &bytes);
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
	strict_range(data, size);
	units(text);
	return 0;
}
