// Sets of bytes, made at compile time, for the texts whose bytes must not
// reach the output as they are.
#ifndef QCPLUGIN_INTERNAL_BYTE_SET_H
#define QCPLUGIN_INTERNAL_BYTE_SET_H

#include <array>
#include <string_view>

namespace qc {

class ByteSet {
public:
	constexpr ByteSet() = default;

	// The bytes that end or break a line on some reader: those below 0x20
	// (CR, LF and tab among them) and DEL.
	static constexpr ByteSet control_bytes() {
		ByteSet set;
		for (unsigned char c = 0; c < 0x20; ++c) {
			set.members_[c] = true;
		}
		set.members_[0x7f] = true;
		return set;
	}

	// This set with every byte of `bytes` added.
	[[nodiscard]] constexpr ByteSet with(std::string_view bytes) const {
		ByteSet set = *this;
		for (char c : bytes) {
			set.members_[static_cast<unsigned char>(c)] = true;
		}
		return set;
	}

	[[nodiscard]] constexpr bool contains(char c) const { return members_[static_cast<unsigned char>(c)]; }

private:
	std::array<bool, 256> members_{};
};

// The bytes that would end a line of plugin output or start its performance
// data: the control bytes and "|". A constant table, which a signal handler
// may read too.
inline constexpr ByteSet line_breakers = ByteSet::control_bytes().with("|");

} // namespace qc

#endif
