// Cost of parsing range texts and of judging readings against thresholds,
// against a bare strtod of the same text.
#include <cstdlib>

#include <benchmark/benchmark.h>

#include <qcplugin/utils_base.h>

namespace {

// Times the two range parsers and the two threshold judges, with a plain strtod as the baseline.
// The parsing benchmarks read two_bounds anew in each iteration and judge one reading against the
// result, while the status benchmarks prepare their thresholds before the loop, so only judging is
// timed. Readings cycle through small values that fall on both sides of the bounds.
const char *const two_bounds = "10:20";

qc_perfdata_value int_reading(long long v) {
	qc_perfdata_value value{};
	value.type = PD_TYPE_INT;
	value.pd_int = v;
	return value;
}

void BM_BareStrtod(benchmark::State &state) {
	for (auto _ : state) {
		// strtod stops at the colon, so the baseline converts only the 10 of "10:20".
		benchmark::DoNotOptimize(std::strtod(two_bounds, nullptr));
	}
}

void BM_ParseQcRangeAndCheck(benchmark::State &state) {
	long long reading = 0;
	for (auto _ : state) {
		qc_range parsed = parse_qc_range_string(two_bounds);
		// The mask cycles the reading through 0 to 31: below 10, within 10 to 20 and above 20.
		benchmark::DoNotOptimize(qc_check_range(int_reading(reading++ & 31), &parsed));
	}
}

void BM_ParseRangeStringAndCheck(benchmark::State &state) {
	double reading = 0;
	for (auto _ : state) {
		range *parsed = parse_range_string(two_bounds);
		benchmark::DoNotOptimize(check_range(reading, parsed));
		reading = reading > 30 ? 0 : reading + 1;
		// The text goes first, since its pointer is lost once the struct is freed.
		std::free(parsed->text);
		std::free(parsed);
	}
}

void BM_GetStatus2(benchmark::State &state) {
	qc_range warning = parse_qc_range_string("10");
	qc_range critical = parse_qc_range_string("20");
	qc_thresholds pair = {&warning, &critical};
	long long reading = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(get_status2(int_reading(reading++ & 31), &pair));
	}
}

void BM_GetStatus2MixedTypes(benchmark::State &state) {
	qc_range warning = parse_qc_range_string("10");
	qc_range critical = parse_qc_range_string("20");
	qc_thresholds pair = {&warning, &critical};
	qc_perfdata_value reading{};
	reading.type = PD_TYPE_DOUBLE;
	for (auto _ : state) {
		// Half steps from 0 to 30.5, then back to 0.
		reading.pd_double = reading.pd_double > 30 ? 0 : reading.pd_double + 0.5;
		benchmark::DoNotOptimize(get_status2(reading, &pair));
	}
}

void BM_GetStatus(benchmark::State &state) {
	thresholds *pair = nullptr;
	set_thresholds(&pair, "10", "20");
	double reading = 0;
	for (auto _ : state) {
		reading = reading > 30 ? 0 : reading + 0.5;
		benchmark::DoNotOptimize(get_status(reading, pair));
	}
}

} // namespace

BENCHMARK(BM_BareStrtod);
BENCHMARK(BM_ParseQcRangeAndCheck);
BENCHMARK(BM_ParseRangeStringAndCheck);
BENCHMARK(BM_GetStatus2);
BENCHMARK(BM_GetStatus2MixedTypes);
BENCHMARK(BM_GetStatus);

BENCHMARK_MAIN();
