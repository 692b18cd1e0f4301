// The range parsers on any text, with judging readings and both threshold
// prints on what they parse, and the size and duration parsers. A parsed
// range, written, parsed and written again, keeps its text, and its meaning
// as far as the text holds it; a strict range never ends below its start.
// Any eight bytes, read as a double, are written as printf writes them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "fuzz_support.h"
#include "values.h"
#include <qcplugin/ranges.h>
#include <qcplugin/units.h>
#include <qcplugin/utils_base.h>

namespace {

using qc::testing::double_value;
using qc::testing::int_value;

bool is_zero(const qc_perfdata_value &value) {
	return value.type == PD_TYPE_INT ? value.pd_int == 0 : value.pd_double == 0.0;
}

// Integers come back exactly; doubles as near as the six decimals of "%f"
// and reading them back allow.
bool same_bound(const qc_perfdata_value &before, const qc_perfdata_value &after) {
	if (before.type != after.type) {
		return false;
	}
	if (before.type == PD_TYPE_INT) {
		return before.pd_int == after.pd_int;
	}
	double a = before.pd_double;
	double b = after.pd_double;
	if (std::isnan(a) || std::isnan(b)) {
		return std::isnan(a) && std::isnan(b);
	}
	if (std::isinf(a) || std::isinf(b)) {
		return a == b;
	}
	return std::fabs(a - b) <= 1e-6;
}

// A zero start is left out before an upper bound and comes back with the
// upper bound's type.
bool same_start(const qc_range &before, const qc_range &after) {
	if (!before.end_infinity && is_zero(before.start)) {
		return is_zero(after.start) && after.start.type == after.end.type;
	}
	return same_bound(before.start, after.start);
}

bool same_meaning(const qc_range &before, const qc_range &after) {
	return before.alert_on == after.alert_on && before.start_infinity == after.start_infinity &&
	       before.end_infinity == after.end_infinity && (before.start_infinity || same_start(before, after)) &&
	       (before.end_infinity || same_bound(before.end, after.end));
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
	if (std::strcmp(written, "") != 0 && std::strcmp(written, "@") != 0) {
		qc_range again{};
		fuzz::require(qc_parse_range_strict(written, &again) == QC_RANGE_OK && same_meaning(strict, again),
			      "a strict range writes back to itself");
	}
	std::free(written);
}

void units(const std::string &text) {
	double seconds = -1;
	if (qc_parse_duration(text.c_str(), &seconds) == QC_UNIT_OK) {
		fuzz::require(seconds >= 0 && std::isfinite(seconds), "a duration is finite and not negative");
	}
	unsigned long long bytes = 0;
	if (qc_parse_size(text.c_str(), &bytes) != QC_UNIT_OK) {
		fuzz::require(bytes == 0, "a refused size leaves the value as it was");
	}
}

// The first eight bytes as a double: its text is printf's "%f" text.
void double_text(const std::uint8_t *data, std::size_t size) {
	double value = 0;
	if (size != 0) {
		std::memcpy(&value, data, std::min(size, sizeof value));
	}
	char expected[400];
	std::snprintf(expected, sizeof expected, "%f", value);
	char *written = pd_value_to_string(double_value(value));
	fuzz::require(std::strcmp(written, expected) == 0, "a double is written as %f writes it");
	std::free(written);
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
	qc_range reread = parse_qc_range_string(written);
	fuzz::require(same_meaning(newer, reread), "a written range parses back to the same range");
	char *rewritten = qc_range_to_string(reread);
	// A start too small for six decimals is written as "0.000000:" and
	// comes back as zero, which is left out before an upper bound.
	bool start_became_zero = !newer.start_infinity && !reread.end_infinity && !is_zero(newer.start) &&
				 is_zero(reread.start);
	fuzz::require(start_became_zero || std::strcmp(written, rewritten) == 0,
		      "a written range writes back to the same text");
	char *third = qc_range_to_string(parse_qc_range_string(rewritten));
	fuzz::require(std::strcmp(rewritten, third) == 0, "a rewritten range keeps its text");
	std::free(third);
	std::free(rewritten);
	std::free(written);
	strict_range(data, size);
	units(text);
	double_text(data, size);
	return 0;
}
