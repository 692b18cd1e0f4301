// UTF-8 for readers that take nothing else.
#include "internal/utf8_text.h"

namespace {

bool in(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// The range the second byte of a sequence must lie in, by its first byte
// (Unicode's table of well-formed sequences): narrower after E0, ED, F0 and
// F4, so that no overlong form, surrogate or value past U+10FFFF passes.
struct Lead {
	std::size_t length; // 0: the byte starts no sequence
	unsigned char second_low;
	unsigned char second_high;
};

Lead lead_of(unsigned char byte) {
	if (byte < 0x80) {
		return {1, 0, 0};
	}
	if (in(byte, 0xC2, 0xDF)) {
		return {2, 0x80, 0xBF};
	}
	if (byte == 0xE0) {
		return {3, 0xA0, 0xBF};
	}
	if (byte == 0xED) {
		return {3, 0x80, 0x9F};
	}
	if (in(byte, 0xE1, 0xEF)) {
		return {3, 0x80, 0xBF};
	}
	if (byte == 0xF0) {
		return {4, 0x90, 0xBF};
	}
	if (byte == 0xF4) {
		return {4, 0x80, 0x8F};
	}
	if (in(byte, 0xF1, 0xF3)) {
		return {4, 0x80, 0xBF};
	}
	return {0, 0, 0};
}

} // namespace

namespace qc {

Utf8Sequence utf8_sequence_at(std::string_view text, std::size_t at) {
	Lead lead = lead_of(static_cast<unsigned char>(text[at]));
	if (lead.length == 0) {
		return {1, false};
	}
	for (std::size_t i = 1; i < lead.length; ++i) {
		if (at + i >= text.size()) {
			return {i, false};
		}
		auto byte = static_cast<unsigned char>(text[at + i]);
		bool fits = i == 1 ? in(byte, lead.second_low, lead.second_high) : in(byte, 0x80, 0xBF);
		if (!fits) {
			return {i, false};
		}
	}
	return {lead.length, true};
}

bool append_as_utf8(TextBuffer &out, std::string_view text, const ByteSet &escaped, void (*escape)(TextBuffer &, char)) {
	bool replaced = false;
	std::size_t copied = 0; // the bytes before it are written
	std::size_t at = 0;
	// Spans made by hand: substr would check its bounds with an exception.
	auto write_through = [&](std::size_t end) { out.append(std::string_view(text.data() + copied, end - copied)); };
	while (at < text.size()) {
		char c = text[at];
		if (static_cast<unsigned char>(c) < 0x80) {
			if (escaped.contains(c)) {
				write_through(at);
				escape(out, c);
				copied = at + 1;
			}
			++at;
			continue;
		}
		Utf8Sequence sequence = utf8_sequence_at(text, at);
		if (!sequence.valid) {
			write_through(at);
			out.append(replacement_character);
			replaced = true;
			copied = at + sequence.length;
		}
		at += sequence.length;
	}
	write_through(at);
	return replaced;
}

} // namespace qc
