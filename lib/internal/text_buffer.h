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

class TextBuffer {
public:
	TextBuffer() = default;
	~TextBuffer();
	TextBuffer(const TextBuffer &) = delete;
	TextBuffer &operator=(const TextBuffer &) = delete;

	// The appends are inline: rendering makes several per line.
	void append(std::string_view text) {
		reserve_extra(text.size());
		if (!text.empty()) {
			std::memcpy(data_ + size_, text.data(), text.size());
			size_ += text.size();
		}
	}
	void append(char c) {
		reserve_extra(1);
		data_[size_++] = c;
	}
	void append_repeated(char c, std::size_t count) {
		reserve_extra(count);
		if (count != 0) {
			std::memset(data_ + size_, c, count);
			size_ += count;
		}
	}
	// Appends `text` with each byte of `replaced` written as `replacement`,
	// mending while it copies; `text` itself is not changed.
	void append_replacing(std::string_view text, const ByteSet &replaced, char replacement);
	void appendf(const char *format, ...) QC_PRINTF(2, 3);
	// The integer as "%lli" writes it.
	void append_integer(long long value);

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
