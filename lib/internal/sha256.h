// SHA-256 of a sequence of texts taken as one message, as the default state
// key needs it, and of a run of bytes, as a log tail's fingerprint needs it.
#ifndef QCPLUGIN_INTERNAL_SHA256_H
#define QCPLUGIN_INTERNAL_SHA256_H

#include <array>
#include <cstddef>
#include <span>

namespace qc {

using Sha256Digest = std::array<unsigned char, 32>;

// How the texts of one message meet: end to end, or each with its NUL, so
// that no two lists of texts make the same message ("a" "b" and "ab").
enum class TextEnds { joined, terminated };

// The digest of the NUL-terminated `texts`, one after another, joined or
// each followed by its NUL. Allocates nothing and cannot fail.
Sha256Digest sha256_of_texts(std::span<const char *const> texts, TextEnds ends = TextEnds::joined);

// The digest of `bytes`, NUL bytes included. Allocates nothing and cannot
// fail.
Sha256Digest sha256_of_bytes(std::span<const unsigned char> bytes);

} // namespace qc

#endif
