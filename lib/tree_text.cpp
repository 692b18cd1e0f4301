// Texts kept for the life of the process, carved out of chunks like the tree
// nodes: most texts cost no allocator call, and a global list keeps every
// chunk reachable, so leak checkers see live memory.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <qcplugin/tree_text.h>

#include "internal/fatal.h"

namespace {

// The bytes of a chunk follow its header.
struct TextChunk {
	TextChunk *previous;
	std::size_t capacity;
	std::size_t used;

	char *free_bytes() { return reinterpret_cast<char *>(this + 1) + used; }
	std::size_t room() const { return capacity - used; }
};

constexpr std::size_t first_chunk_bytes = 1024;
constexpr std::size_t largest_chunk_bytes = 65536;
// A text this long gets a chunk of its own, so that the room left in the
// current chunk is not thrown away for it.
constexpr std::size_t own_chunk_bytes = largest_chunk_bytes / 4;

TextChunk *newest_chunk = nullptr;

TextChunk *new_chunk(std::size_t capacity) {
	auto *chunk = static_cast<TextChunk *>(std::malloc(sizeof(TextChunk) + capacity));
	if (chunk == nullptr) {
		QC_FATAL(no_memory);
	}
	chunk->capacity = capacity;
	chunk->used = 0;
	return chunk;
}

// `size` bytes of a newly made chunk, used up at once.
char *bytes_in_new_chunk(std::size_t size) {
	if (size >= own_chunk_bytes && newest_chunk != nullptr) {
		TextChunk *own = new_chunk(size);
		own->previous = newest_chunk->previous;
		newest_chunk->previous = own;
		own->used = size;
		return reinterpret_cast<char *>(own + 1);
	}
	std::size_t capacity = newest_chunk == nullptr ? first_chunk_bytes : newest_chunk->capacity * 2;
	if (capacity > largest_chunk_bytes) {
		capacity = largest_chunk_bytes;
	}
	if (capacity < size) {
		capacity = size;
	}
	TextChunk *chunk = new_chunk(capacity);
	chunk->previous = newest_chunk;
	newest_chunk = chunk;
	char *bytes = chunk->free_bytes();
	chunk->used = size;
	return bytes;
}

} // namespace

extern "C" {

const char *qc_tree_vtext(const char *fmt, va_list ap) {
	// Formatted once into the room left in the newest chunk; only a text that
	// does not fit is formatted a second time, into a new chunk.
	va_list first_try;
	va_copy(first_try, ap);
	char *room = newest_chunk != nullptr ? newest_chunk->free_bytes() : nullptr;
	std::size_t room_size = newest_chunk != nullptr ? newest_chunk->room() : 0;
	int length = std::vsnprintf(room, room_size, fmt, first_try);
	va_end(first_try);
	if (length < 0) {
		QC_FATAL(formatting_failed);
	}
	std::size_t size = static_cast<std::size_t>(length) + 1;
	if (size <= room_size) {
		newest_chunk->used += size;
		return room;
	}
	char *bytes = bytes_in_new_chunk(size);
	std::vsnprintf(bytes, size, fmt, ap);
	return bytes;
}

const char *qc_tree_text(const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	const char *text = qc_tree_vtext(fmt, args);
	va_end(args);
	return text;
}

} // extern "C"
