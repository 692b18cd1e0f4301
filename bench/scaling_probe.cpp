// Builds one tree of the given shape and size and renders it once, so that
// an instruction counter (valgrind --tool=callgrind) can show how the work
// grows with the size, free of cache and page-fault effects:
//   scaling_probe wide|deep|deep-multiline N
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_trees.h"

namespace {

qc_check build(const char *shape, long size) {
	if (std::strcmp(shape, "wide") == 0) {
		return bench::wide_tree(size);
	}
	qc_check check = bench::deep_chain(size);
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
