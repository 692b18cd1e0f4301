// A growing, malloc-backed text that rendering and the text forms append to
// in amortised constant time. Exhausted memory ends the process with the
// formatters' message, so callers never see a failure.
#ifndef QCPLUGIN_INTERNAL_TEXT_BUFFER_H
#define QCPLUGIN_INTERNAL_TEXT_BUFFER_H

#include <cstddef>
#include <cstring>
#include <string_view>

#include <qcplugin/compiler.h>

#include "byte_set.h"

namespace qc {

// Writers into room made beforehand (TextBuffer::begin_writing): each takes
// the place to write at and returns the place after what it wrote, so that
// a record or a line is written with one check of the room instead of one
// per piece.

// Copies `text` to `to`; the short pieces of rendering without a call or a
// loop (two overlapping moves cover every length from 4 to 16).
inline char *write_text(char *to, std::string_view text) {
	const char *from = text.data();
	std::size_t count = text.size();
	if (count > 16) {
		std::memcpy(to, from, count);
	} else if (count >= 8) {
		std::memcpy(to, from, 8);
		std::memcpy(to + count - 8, from + count - 8, 8);
	} else if (count >= 4) {
		std::memcpy(to, from, 4);
		std::memcpy(to + count - 4, from + count - 4, 4);
	} else if (count != 0) {
		// 1 to 3 bytes: the first, the middle and the last cover them.
		to[0] = from[0];
		to[count / 2] = from[count / 2];
		to[count - 1] = from[count - 1];
	}
	return to + count;
}

// Copies `text` to `to` with each byte of `replaced` written as
// `replacement`. The clean words of a text, which most texts are made of,
// are copied whole.
inline char *write_replacing(char *to, std::string_view text, const ByteSet &replaced, char replacement) {
	for (std::size_t at = replaced.copy_clean_words(text, to); at < text.size(); ++at) {
		to[at] = replaced.contains(text[at]) ? replacement : text[at];
	}
	return to + text.size();
}

class TextBuffer {
public:
	TextBuffer() = default;
	~TextBuffer();
	TextBuffer(const TextBuffer &) = delete;
	TextBuffer &operator=(const TextBuffer &) = delete;

	// The appends are inline: rendering makes several per line.
	void append(std::string_view text) { end_writing(write_text(begin_writing(text.size()), text)); }
	void append(char c) {
		reserve_extra(1);
		data_[size_++] = c;
	}
	void append_repeated(char c, std::size_t count) {
		reserve_extra(count);
		for (std::size_t i = 0; i < count; ++i) {
			data_[size_ + i] = c;
		}
		size_ += count;
	}
	// Appends `text` with each byte of `replaced` written as `replacement`,
	// mending while it copies; `text` itself is not changed.
	void append_replacing(std::string_view text, const ByteSet &replaced, char replacement) {
		end_writing(write_replacing(begin_writing(text.size()), text, replaced, replacement));
	}
	void appendf(const char *format, ...) QC_PRINTF(2, 3);
	// The integer as "%lli" writes it.
	void append_integer(long long value);

	// Makes room for `most` more bytes and returns where they begin; the
	// caller writes at most that many and hands the end of what it wrote
	// to end_writing before any other change of the buffer.
	[[nodiscard]] char *begin_writing(std::size_t most) {
		reserve_extra(most);
		return data_ + size_;
	}
	void end_writing(const char *end) { size_ = static_cast<std::size_t>(end - data_); }

	[[nodiscard]] std::size_t size() const { return size_; }
	// The text so far; valid until the next change.
	[[nodiscard]] std::string_view view() const { return {data_, size_}; }
	void truncate(std::size_t size);

	// Hands the NUL-terminated text to the caller, who frees it; the buffer
	// is empty afterwards.
	[[nodiscard]] char *release();

private:
	// Room for `extra` more bytes and the terminating NUL.
	void reserve_extra(std::size_t extra) {
		if (extra < capacity_ - size_) {
			return;
		}
		grow(extra);
	}
	void grow(std::size_t extra);

	char *data_ = nullptr;
	std::size_t size_ = 0;
	std::size_t capacity_ = 0;
};

} // namespace qc

#endif
