// Names of the result states, both ways.
#include "internal/state_names.h"

#include <array>
#include <cstring>
#include <string_view>

#include <qcplugin/common.h>
#include <qcplugin/states.h>

namespace {

// The states a plugin's user may name; DEPENDENT is not among them.
constexpr std::array<const char *, 4> state_digits = {"0", "1", "2", "3"};

// Letter case is ignored by ASCII rules alone, so that the locale (a Turkish
// dotless i, say) cannot change which names are accepted.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view name) {
	if (text.size() != name.size()) {
		return false;
	}
	for (std::size_t i = 0; i < text.size(); ++i) {
		char c = text[i];
		if (c >= 'a' && c <= 'z') {
			c = static_cast<char>(c - 'a' + 'A');
		}
		if (c != name[i]) {
			return false;
		}
	}
	return true;
}

} // namespace

extern "C" const char *state_text(int result) { return qc::state_name(result).data(); }

extern "C" int qc_translate_state(const char *state_text) {
	if (state_text == nullptr) {
		return ERROR;
	}
	for (std::size_t state = 0; state < state_digits.size(); ++state) {
		if (equals_ignoring_ascii_case(state_text, qc::state_names[state]) || std::strcmp(state_text, state_digits[state]) == 0) {
			return static_cast<int>(state);
		}
	}
	return ERROR;
}
