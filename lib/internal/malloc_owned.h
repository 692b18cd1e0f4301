// Ownership of memory from malloc (or from a function that hands out
// malloc'd memory, as strdup and vasprintf do): released with free when the
// owner ends. Header-only, so that the TAP producer, a library of its own,
// shares it without linking this one.
#ifndef QCPLUGIN_INTERNAL_MALLOC_OWNED_H
#define QCPLUGIN_INTERNAL_MALLOC_OWNED_H

#include <cstdlib>
#include <memory>

namespace qc {

// Releases with free; nothing else of the standard library is called.
struct FreeMemory {
	void operator()(void *memory) const { std::free(memory); }
};

// Owns one block from malloc: MallocOwned<char> for a text, MallocOwned<T[]>
// for an array. Empty when given NULL.
template <class T> using MallocOwned = std::unique_ptr<T, FreeMemory>;

} // namespace qc

#endif
