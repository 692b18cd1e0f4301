// Builds one tree of the given shape and size and renders it once, so that
// an instruction counter (valgrind --tool=callgrind) can show how the work
// grows with the size, free of cache and page-fault effects:
//   scaling_probe wide|wide-doubles|deep|deep-multiline N [library|floor|compare]
// `floor` renders a wide tree with the hand-written writer of render_floor.h
// instead of the library; `compare` renders it both ways and fails unless
// the texts are the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_trees.h"
#include "render_floor.h"

namespace {

qc_check build(const char *shape, long size) {
	if (std::strcmp(shape, "wide") == 0) {
		return bench::wide_tree(size);
	}
	if (std::strcmp(shape, "wide-doubles") == 0) {
		return bench::wide_tree_of_doubles(size);
	}
	qc_check check = bench::deep_chain(size);
	check.format = std::strcmp(shape, "deep") == 0 ? CLASSIC_FORMAT : ICINGA2_FORMAT;
	return check;
}

} // namespace

int main(int argc, char **argv) {
	if (argc < 3 || argc > 4) {
		std::fputs("usage: scaling_probe wide|wide-doubles|deep|deep-multiline N [library|floor|compare]\n", stderr);
		return 2;
	}
	const char *writer = argc == 4 ? argv[3] : "library";
	qc_check check = build(argv[1], std::atol(argv[2]));
	char *text = std::strcmp(writer, "floor") == 0 ? bench::render_wide_tree_floor(check) : qc_fmt_output(check);
	if (std::strcmp(writer, "compare") == 0) {
		char *floor = bench::render_wide_tree_floor(check);
		bool same = std::strcmp(floor, text) == 0;
		std::free(floor);
		if (!same) {
			std::fputs("the floor's text differs from the library's\n", stderr);
			return 1;
		}
	}
	std::printf("%zu bytes\n", std::strlen(text));
	std::free(text);
	return 0;
}
