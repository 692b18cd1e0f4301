// A growing, malloc-backed text that rendering and the text forms append to
// in amortised constant time. Exhausted memory ends the process with the
// formatters' message, so callers never see a failure.
#ifndef QCPLUGIN_INTERNAL_TEXT_BUFFER_H
#define QCPLUGIN_INTERNAL_TEXT_BUFFER_H

#include <cstddef>
#include <string_view>

#include "../compiler.h"

namespace qc {

class TextBuffer {
public:
	TextBuffer() = default;
	~TextBuffer();
	TextBuffer(const TextBuffer &) = delete;
	TextBuffer &operator=(const TextBuffer &) = delete;

	void append(std::string_view text);
	void append(char c);
	void append_repeated(char c, std::size_t count);
	void appendf(const char *format, ...) QC_PRINTF(2, 3);

	[[nodiscard]] std::size_t size() const { return size_; }
	[[nodiscard]] std::string_view view() const { return {data_, size_}; }
	void truncate(std::size_t size);

	// Hands the NUL-terminated text to the caller, who frees it; the buffer
	// is empty afterwards.
	[[nodiscard]] char *release();

private:
	void reserve_extra(std::size_t extra);

	char *data_ = nullptr;
	std::size_t size_ = 0;
	std::size_t capacity_ = 0;
};

} // namespace qc

#endif
