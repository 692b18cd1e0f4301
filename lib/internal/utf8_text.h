// Texts written for readers that take UTF-8 only (JSON documents, metric
// label values): every byte sequence that is no UTF-8 is written as U+FFFD,
// and the bytes the reader's syntax reserves are written as its escapes.
#ifndef QCPLUGIN_INTERNAL_UTF8_TEXT_H
#define QCPLUGIN_INTERNAL_UTF8_TEXT_H

#include <cstddef>
#include <string_view>

#include "byte_set.h"
#include "text_buffer.h"

namespace qc {

// The UTF-8 sequence that starts at text[at] (within the text): its length
// when it is one, else the length of its longest start that could begin one
// (at least 1), which is replaced as one piece, as Unicode recommends.
struct Utf8Sequence {
	std::size_t length;
	bool valid;
};
Utf8Sequence utf8_sequence_at(std::string_view text, std::size_t at);

// Appends `text`, each sequence that is no UTF-8 written as U+FFFD and each
// ASCII byte of `escaped` through `escape`; returns whether any sequence was
// replaced.
bool append_as_utf8(TextBuffer &out, std::string_view text, const ByteSet &escaped, void (*escape)(TextBuffer &, char));

// The U+FFFD REPLACEMENT CHARACTER in UTF-8.
inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

} // namespace qc

#endif
