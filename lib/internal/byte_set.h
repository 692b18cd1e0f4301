// Sets of bytes, made at compile time, for the texts whose bytes must not
// reach the output as they are.
#ifndef QCPLUGIN_INTERNAL_BYTE_SET_H
#define QCPLUGIN_INTERNAL_BYTE_SET_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
		set.below_space_ = true;
		set.add(0x7f);
		return set;
	}

	// This set with every byte of `bytes` added.
	[[nodiscard]] constexpr ByteSet with(std::string_view bytes) const {
		ByteSet set = *this;
		for (char c : bytes) {
			set.add(static_cast<unsigned char>(c));
		}
		return set;
	}

	[[nodiscard]] constexpr bool contains(char c) const { return members_[static_cast<unsigned char>(c)]; }

	// The place of the first byte of `text` that is in the set, or
	// text.size() when none is. Most texts hold none, so a set of the
	// control bytes and a few more is looked for eight bytes at a time.
	[[nodiscard]] std::size_t find_first_in(std::string_view text) const {
		for (std::size_t at = clean_words<false>(text, nullptr); at < text.size(); ++at) {
			if (contains(text[at])) {
				return at;
			}
		}
		return text.size();
	}

	// Copies the words of eight bytes at the start of `text` that hold no
	// byte of the set to `to`, and returns how many bytes that was: the
	// bytes from there on are for the caller to look at one by one.
	std::size_t copy_clean_words(std::string_view text, char *to) const { return clean_words<true>(text, to); }

private:
	static constexpr std::size_t most_singles = 8;
	static constexpr std::uint64_t every_byte = 0x0101010101010101;
	static constexpr std::uint64_t high_bits = 0x8080808080808080;

	constexpr void add(unsigned char c) {
		if (members_[c]) {
			return;
		}
		members_[c] = true;
		if (single_count_ == most_singles) {
			word_wise_ = false;
			return;
		}
		singles_[single_count_++] = c;
	}

	// GCC's and Clang's vectors of 16 bytes: SSE2 on x86-64, NEON on ARM,
	// plain words where the machine has neither.
	__extension__ typedef unsigned char Chunk __attribute__((vector_size(16)));
	__extension__ typedef signed char ChunkMask __attribute__((vector_size(16)));

	// Skips, and with `copy` copies to `copy_to`, the clean chunks of 16
	// bytes, then at most one clean word of 8.
	template <bool copy>
	std::size_t clean_words(std::string_view text, char *copy_to) const {
		std::size_t at = 0;
		if (!word_wise_) {
			return at;
		}
		for (; at + sizeof(Chunk) <= text.size(); at += sizeof(Chunk)) {
			Chunk chunk;
			std::memcpy(&chunk, text.data() + at, sizeof chunk);
			if (may_hold_member(chunk)) {
				return at;
			}
			if constexpr (copy) {
				std::memcpy(copy_to + at, &chunk, sizeof chunk);
			}
		}
		if (at + sizeof(std::uint64_t) <= text.size()) {
			std::uint64_t word = 0;
			std::memcpy(&word, text.data() + at, sizeof word);
			if (may_hold_member(word)) {
				return at;
			}
			if constexpr (copy) {
				std::memcpy(copy_to + at, &word, sizeof word);
			}
			at += sizeof word;
		}
		return at;
	}

	// Whether a byte of `chunk` is in the set: those below 0x20 compare
	// below it, the single bytes equal to one of them.
	[[nodiscard]] bool may_hold_member(Chunk chunk) const {
		ChunkMask found{};
		if (below_space_) {
			found = chunk < Chunk{} + 0x20;
		}
		for (std::size_t i = 0; i < single_count_; ++i) {
			found |= chunk == Chunk{} + singles_[i];
		}
		std::uint64_t halves[2];
		std::memcpy(halves, &found, sizeof halves);
		return (halves[0] | halves[1]) != 0;
	}

	// Whether a byte of `word` is in the set. A byte below 0x20 sets its
	// high bit in word - 0x20 per byte, which no byte from 0x20 to 0x7f
	// does, and which ~word clears for bytes from 0x80 on; a byte equal to c
	// is a zero byte of word ^ c, found the same way. Borrows run only
	// upwards from a byte that is found, so the answer is exact.
	[[nodiscard]] bool may_hold_member(std::uint64_t word) const {
		std::uint64_t found = below_space_ ? (word - 0x20 * every_byte) & ~word & high_bits : 0;
		for (std::size_t i = 0; i < single_count_; ++i) {
			std::uint64_t matched = word ^ (singles_[i] * every_byte);
			found |= (matched - every_byte) & ~matched & high_bits;
		}
		return found != 0;
	}

	std::array<bool, 256> members_{};
	// The set again, for the word-wise search: every byte below 0x20 when
	// below_space_, and the single bytes beside them. A set of more single
	// bytes is searched byte by byte.
	bool below_space_ = false;
	std::array<unsigned char, most_singles> singles_{};
	std::size_t single_count_ = 0;
	bool word_wise_ = true;
};

// The bytes that would end a line of plugin output or start its performance
// data: the control bytes and "|". A constant table, which a signal handler
// may read too.
inline constexpr ByteSet line_breakers = ByteSet::control_bytes().with("|");

} // namespace qc

#endif
