// Cost of building, evaluating and rendering result trees as they grow in
// width and depth, against a floor that writes the same text in one pass.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_trees.h"

namespace {

using bench::deep_chain;
using bench::wide_tree;

// Trees are never released, so each size is built once and reused.
const qc_check &cached(std::map<long, qc_check> &cache, long size, qc_check (*build)(long)) {
	auto found = cache.find(size);
	if (found == cache.end()) {
		found = cache.emplace(size, build(size)).first;
	}
	return found->second;
}

std::map<long, qc_check> wide_trees;
std::map<long, qc_check> deep_chains;

void release_records(const qc_check &check) {
	for (const qc_subcheck_list *node = check.subchecks; node != nullptr; node = node->next) {
		pd_list_free(node->subcheck.perfdata);
	}
}

void BM_BuildWideTreeAndComputeState(benchmark::State &state) {
	for (auto _ : state) {
		qc_check check = wide_tree(state.range(0));
		benchmark::DoNotOptimize(qc_compute_check_state(check));
		state.PauseTiming();
		release_records(check);
		state.ResumeTiming();
	}
	state.SetComplexityN(state.range(0));
}

void BM_RenderWideTree(benchmark::State &state) {
	qc_check check = cached(wide_trees, state.range(0), wide_tree);
	std::size_t bytes = 0;
	for (auto _ : state) {
		char *text = qc_fmt_output(check);
		bytes = std::strlen(text);
		std::free(text);
	}
	state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
	state.SetComplexityN(state.range(0));
}

// The floor: the same text as BM_RenderWideTree, written in one pass into
// a buffer sized in advance, with the same number formatting.
void BM_RenderWideTreeFloor(benchmark::State &state) {
	qc_check check = cached(wide_trees, state.range(0), wide_tree);
	char *reference = qc_fmt_output(check);
	std::size_t size = std::strlen(reference);
	for (auto _ : state) {
		auto *text = static_cast<char *>(std::malloc(size + 64));
		char *at = text;
		auto put = [&at](const char *piece) {
			std::size_t length = std::strlen(piece);
			std::memcpy(at, piece, length);
			at += length;
		};
		at += std::sprintf(at, "[%s] - ok=%ld, warning=0, critical=0, unknown=0", "OK", state.range(0));
		for (const qc_subcheck_list *node = check.subchecks; node != nullptr; node = node->next) {
			put("\n\t\\_[");
			put("OK");
			put("] - ");
			put(node->subcheck.output);
			put("\n");
		}
		put("|");
		for (const qc_subcheck_list *node = check.subchecks; node != nullptr; node = node->next) {
			if (node != check.subchecks) {
				put(" ");
			}
			const qc_perfdata &record = node->subcheck.perfdata->data;
			put(record.label);
			put("=");
			at += std::sprintf(at, "%lli", record.value.pd_int);
			put(record.uom);
			put(";;;");
		}
		put("\n");
		*at = '\0';
		if (static_cast<std::size_t>(at - text) != size || std::memcmp(text, reference, size) != 0) {
			state.SkipWithError("floor text differs from the rendered text");
		}
		std::free(text);
	}
	std::free(reference);
	state.SetBytesProcessed(static_cast<int64_t>(size * state.iterations()));
	state.SetComplexityN(state.range(0));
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
	check.format = format;
	for (auto _ : state) {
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
		pd_list_append(list, qc_set_pd_value_double(record, static_cast<double>(i) / 1000.0));
	}
	for (auto _ : state) {
		char *text = pd_list_to_string(*list);
		benchmark::DoNotOptimize(text);
		std::free(text);
	}
	pd_list_free(list);
	state.SetComplexityN(state.range(0));
}

constexpr double min_time = 0.2;

} // namespace

BENCHMARK(BM_BuildWideTreeAndComputeState)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();
BENCHMARK(BM_RenderWideTree)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();
BENCHMARK(BM_RenderWideTreeFloor)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();
BENCHMARK(BM_RenderWideTreeAsJson)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();
BENCHMARK(BM_RenderWideTreeAsOpenMetrics)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();
BENCHMARK(BM_RenderWideTreeWithin8KiB)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();
BENCHMARK(BM_DeepChainClassic)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();
BENCHMARK(BM_DeepChainMultiLine)->RangeMultiplier(10)->Range(1000, 10000)->Unit(benchmark::kMillisecond)->MinTime(min_time);
BENCHMARK(BM_PerfdataListToString)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->MinTime(min_time)->Complexity();

BENCHMARK_MAIN();
