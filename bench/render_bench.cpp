// Cost of building, evaluating and rendering result trees as they grow in
// width and depth; wide trees also against the hand-written floor of
// render_floor.h, which writes the same text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_trees.h"
#include "render_floor.h"

namespace {

using bench::deep_chain;
using bench::wide_tree;

// Trees are never released, so each size is built once and reused.
const qc_check &cached(std::map<long, qc_check> &cache, long size, qc_check (*build)(long)) {
	// The lookup has to come before the insertion. `build(size)` is an argument of `emplace` and
	// would run even when the key is there already, leaving a second tree that nothing holds.
	auto found = cache.find(size);
	if (found == cache.end()) {
		found = cache.emplace(size, build(size)).first;
	}
	// The reference stays valid when other sizes are added later, because a `std::map` does not
	// move its elements. The callers copy the `qc_check` but share its list of subchecks, so they
	// must treat the nodes as read-only.
	return found->second;
}

// Keyed by width alone and shared by the benchmarks that render integer trees, so whichever of
// them runs first for a width pays for building it, outside its timed loop.
std::map<long, qc_check> wide_trees;
std::map<long, qc_check> deep_chains;

// Hands back the record lists of the top level only, which covers a `wide_tree`, whose subchecks
// have no children. The check is passed as const, yet its `perfdata` pointers are spent
// afterwards: it must not be rendered again.
void release_records(const qc_check &check) {
	for (const qc_subcheck_list *node = check.subchecks; node != nullptr; node = node->next) {
		pd_list_free(node->subcheck.perfdata);
	}
}

void BM_BuildWideTreeAndComputeState(benchmark::State &state) {
	for (auto _ : state) {
		// Built inside the loop on purpose of the measurement: the time is that of building the
		// tree plus computing its state, so the cache cannot be used here.
		qc_check check = wide_tree(state.range(0));
		benchmark::DoNotOptimize(qc_compute_check_state(check));
		// The clock stops while the records are given back, so the release is not counted. Without
		// it, a width of 1000000 would leave a million records behind per iteration.
		state.PauseTiming();
		release_records(check);
		state.ResumeTiming();
	}
	state.SetComplexityN(state.range(0));
}

void render_wide(benchmark::State &state, qc_check (*build)(long), std::map<long, qc_check> &cache) {
	qc_check check = cached(cache, state.range(0), build);
	std::size_t bytes = 0;
	for (auto _ : state) {
		char *text = qc_fmt_output(check);
		// The same tree gives the same text in each iteration, so the last length stands for all
		// of them in the byte rate below: 40000 bytes over 50 iterations count as 2000000.
		bytes = std::strlen(text);
		std::free(text);
	}
	state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
	state.SetComplexityN(state.range(0));
}

// The floor of render_floor.h, writing the same text; its bytes are held to
// the library's before it is timed.
void render_wide_floor(benchmark::State &state, qc_check (*build)(long), std::map<long, qc_check> &cache) {
	qc_check check = cached(cache, state.range(0), build);
	// Both texts are made once before the loop, so neither the check nor its allocations enter the
	// timing.
	char *reference = qc_fmt_output(check);
	char *floor = bench::render_wide_tree_floor(check);
	std::size_t size = std::strlen(reference);
	bool same = std::strcmp(floor, reference) == 0;
	std::free(floor);
	std::free(reference);
	if (!same) {
		// Returning here reports the mismatch in place of a time, since a floor that writes other
		// text is no measure for the library.
		state.SkipWithError("the floor's text differs from the library's");
		return;
	}
	for (auto _ : state) {
		char *text = bench::render_wide_tree_floor(check);
		benchmark::DoNotOptimize(text);
		std::free(text);
	}
	// `size` was taken from the library's text, and the comparison above has shown that the
	// floor's text is just as long.
	state.SetBytesProcessed(static_cast<int64_t>(size * state.iterations()));
	state.SetComplexityN(state.range(0));
}

// Needs a map of its own: the key holds only the width, so in `wide_trees` a width of 1000 would
// find the integer tree where the one of doubles is meant.
std::map<long, qc_check> wide_trees_of_doubles;

void BM_RenderWideTree(benchmark::State &state) { render_wide(state, wide_tree, wide_trees); }
void BM_RenderWideTreeFloor(benchmark::State &state) { render_wide_floor(state, wide_tree, wide_trees); }
void BM_RenderWideTreeOfDoubles(benchmark::State &state) {
	render_wide(state, bench::wide_tree_of_doubles, wide_trees_of_doubles);
}
void BM_RenderWideTreeOfDoublesFloor(benchmark::State &state) {
	render_wide_floor(state, bench::wide_tree_of_doubles, wide_trees_of_doubles);
}

// The same trees within an agent's 8 KiB: most lines and records are left
// out, so this is a rendering, a sort of the lines and a copy of what stays.
void BM_RenderWideTreeWithin8KiB(benchmark::State &state) {
	qc_check check = cached(wide_trees, state.range(0), wide_tree);
	for (auto _ : state) {
		char *text = qc_fmt_output_limited(check, 8192);
		benchmark::DoNotOptimize(text);
		std::free(text);
	}
	state.SetComplexityN(state.range(0));
}

// The same trees in the machine-readable forms, against BM_RenderWideTree.
void render_wide_tree_as(benchmark::State &state, char *(*render)(qc_check)) {
	qc_check check = cached(wide_trees, state.range(0), wide_tree);
	std::size_t bytes = 0;
	for (auto _ : state) {
		char *text = render(check);
		bytes = std::strlen(text);
		std::free(text);
	}
	state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
	state.SetComplexityN(state.range(0));
}

void BM_RenderWideTreeAsJson(benchmark::State &state) { render_wide_tree_as(state, qc_output_json); }
void BM_RenderWideTreeAsOpenMetrics(benchmark::State &state) { render_wide_tree_as(state, qc_output_openmetrics); }

void render_chain(benchmark::State &state, qc_output_format format) {
	qc_check check = cached(deep_chains, state.range(0), deep_chain);
	// Set on the local copy, so the cached chain keeps its own format and serves both the classic
	// and the multi-line benchmark.
	check.format = format;
	for (auto _ : state) {
		// The state is computed within the timed loop too, so the figure covers evaluation and
		// rendering of the chain together.
		benchmark::DoNotOptimize(qc_compute_check_state(check));
		char *text = qc_fmt_output(check);
		benchmark::DoNotOptimize(text);
		std::free(text);
	}
	state.SetComplexityN(state.range(0));
}

void BM_DeepChainClassic(benchmark::State &state) { render_chain(state, CLASSIC_FORMAT); }
void BM_DeepChainMultiLine(benchmark::State &state) { render_chain(state, ICINGA2_FORMAT); }

void BM_PerfdataListToString(benchmark::State &state) {
	pd_list *list = pd_list_init();
	qc_perfdata record = perfdata_init();
	record.label = "latency";
	record.uom = "s";
	for (long i = 0; i < state.range(0); ++i) {
		// `record` serves as a template for label and unit; only the value changes, in steps of a
		// millisecond: `i` = 1500 gives 1.5.
		pd_list_append(list, qc_set_pd_value_double(record, static_cast<double>(i) / 1000.0));
	}
	for (auto _ : state) {
		char *text = pd_list_to_string(*list);
		benchmark::DoNotOptimize(text);
		std::free(text);
	}
	// This list is not cached. The library may call the function several times for one size while
	// it looks for an iteration count, and each call builds and frees its own.
	pd_list_free(list);
	state.SetComplexityN(state.range(0));
}

// In seconds, the least time each benchmark below is run for; iterations are added until it is
// reached.
constexpr double min_time = 0.2;

} // namespace

// The sizes are 1000, 10000, 100000 and 1000000. `Complexity()` fits a growth curve through them,
// using the N that each function sets with `SetComplexityN`.
BENCHMARK(BM_BuildWideTreeAndComputeState)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();
BENCHMARK(BM_RenderWideTree)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();
BENCHMARK(BM_RenderWideTreeFloor)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();
BENCHMARK(BM_RenderWideTreeOfDoubles)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();
BENCHMARK(BM_RenderWideTreeOfDoublesFloor)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();
BENCHMARK(BM_RenderWideTreeAsJson)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();
BENCHMARK(BM_RenderWideTreeAsOpenMetrics)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();
BENCHMARK(BM_RenderWideTreeWithin8KiB)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();
BENCHMARK(BM_DeepChainClassic)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();
// Only the depths 1000 and 10000 are run here and no curve is fitted, so the N set in
// `render_chain` goes unused for this one.
BENCHMARK(BM_DeepChainMultiLine)->RangeMultiplier(10)->Range(1000, 10000)->Unit(benchmark::kMillisecond)->MinTime(min_time);
BENCHMARK(BM_PerfdataListToString)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();

BENCHMARK_MAIN();
