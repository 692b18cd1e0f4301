// Shared by the fuzz targets: an input as text, and a check that stops the
// fuzzer with a message when an invariant breaks.
#ifndef QCPLUGIN_FUZZ_SUPPORT_H
#define QCPLUGIN_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// The input up to its first NUL, as the C functions see it.
inline std::string as_text(const std::uint8_t *data, std::size_t size) {
	std::string text(reinterpret_cast<const char *>(data), size);
	return text.substr(0, text.find('\0'));
}

// Reports a broken invariant the way the fuzzer reports a crash.
inline void require(bool holds, const char *what) {
	if (!holds) {
		std::fprintf(stderr, "invariant broken: %s\n", what);
		std::abort();
	}
}

// Sends the library's prints to nowhere, so that the fuzzer's output stays
// readable.
inline void silence_stdout() {
	if (std::freopen("/dev/null", "w", stdout) == nullptr) {
		std::abort();
	}
}

} // namespace fuzz

#endif
