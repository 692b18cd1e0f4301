/*
 * Builds text in one growing heap block and finally hands that block to the caller. Appending
 * reserves room first and then moves the size forward; the terminator is only certain once release
 * has written it. Running out of memory or a failed format ends the process, so callers get no
 * error to check.
 */
#include "internal/text_buffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "internal/decimal_digits.h"
#include "internal/fatal.h"

namespace qc {

TextBuffer::~TextBuffer() { std::free(data_); }

void TextBuffer::grow(std::size_t extra) {
	// Keeps size_ + extra + 1 from wrapping round to a small number.
	if (extra >= SIZE_MAX - size_ - 1) {
		QC_FATAL(formatting_failed);
	}
	std::size_t needed = size_ + extra + 1;
	std::size_t grown = capacity_ < 64 ? 64 : capacity_;
	while (grown < needed) {
		// Doubling keeps repeated appends cheap: from 64, a need of 200 gives 256. Near SIZE_MAX
		// the exact need is taken, as doubling would overflow.
		grown = grown > SIZE_MAX / 2 ? needed : grown * 2;
	}
	auto *bigger = static_cast<char *>(std::realloc(data_, grown));
	if (bigger == nullptr) {
		QC_FATAL(formatting_failed);
	}
	data_ = bigger;
	capacity_ = grown;
}

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style, so that the compiler checks every format
void TextBuffer::appendf(const char *format, ...) {
	va_list args;
	va_start(args, format);
	va_list retry;
	// The first vsnprintf uses up args, so a second attempt needs its own copy.
	va_copy(retry, args);
	reserve_extra(32);
	int length = std::vsnprintf(data_ + size_, capacity_ - size_, format, args);
	va_end(args);
	if (length < 0) {
		va_end(retry);
		QC_FATAL(formatting_failed);
	}
	auto written = static_cast<std::size_t>(length);
	// Equality also means truncation, because the terminator takes one byte.
	if (written >= capacity_ - size_) {
		reserve_extra(written);
		// cppcheck-suppress va_list_usedBeforeStarted ; va_copy started it
		std::vsnprintf(data_ + size_, capacity_ - size_, format, retry);
	}
	// cppcheck-suppress va_list_usedBeforeStarted ; va_copy started it
	va_end(retry);
	size_ += written;
}

void TextBuffer::append_integer(long long value) {
	constexpr std::size_t longest = sizeof "-9223372036854775808" - 1;
	end_writing(write_integer(begin_writing(longest), value));
}

void TextBuffer::truncate(std::size_t size) {
	if (size < size_) {
		size_ = size;
	}
}

char *TextBuffer::release() {
	// Even a buffer that was never written to gets a block, so the result is an empty string and
	// not null.
	reserve_extra(0);
	data_[size_] = '\0';
	char *text = data_;
	data_ = nullptr;
	size_ = 0;
	capacity_ = 0;
	return text;
}

} // namespace qc
