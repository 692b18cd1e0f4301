// Doubles written so that they read back as the same double.
#include "internal/exact_double.h"

#include <cstdio>
#include <string_view>

#include "internal/c_numbers.h"

namespace qc {

void append_exact_double(TextBuffer &out, double value) {
	// 17 significant digits always read back; fewer often do and are what
	// a person wrote ("0.1", not "0.10000000000000001").
	char text[32];
	CNumberFormatting c_numbers;
	for (int digits = 15; digits < 17; ++digits) {
		int length = std::snprintf(text, sizeof text, "%.*g", digits, value);
		if (read_double(text, nullptr) == value) {
			out.append(std::string_view(text, static_cast<std::size_t>(length)));
			return;
		}
	}
	int length = std::snprintf(text, sizeof text, "%.17g", value);
	out.append(std::string_view(text, static_cast<std::size_t>(length)));
}

} // namespace qc
