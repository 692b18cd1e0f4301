// The names of the result states, as state_text gives them and rendering
// writes them, with their lengths known.
#ifndef QCPLUGIN_INTERNAL_STATE_NAMES_H
#define QCPLUGIN_INTERNAL_STATE_NAMES_H

#include <array>
#include <cstddef>
#include <string_view>

namespace qc {

inline constexpr std::array<std::string_view, 5> state_names = {"OK", "WARNING", "CRITICAL", "UNKNOWN", "DEPENDENT"};

// The name of `state`; "UNKNOWN" for a number that names no state.
inline std::string_view state_name(int state) {
	if (state < 0 || static_cast<std::size_t>(state) >= state_names.size()) {
		return "UNKNOWN";
	}
	return state_names[static_cast<std::size_t>(state)];
}

} // namespace qc

#endif
