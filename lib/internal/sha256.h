// SHA-256 of a sequence of texts taken as one message, as the default state
// key needs it, and of a run of bytes, as a log tail's fingerprint needs it.
#ifndef QCPLUGIN_INTERNAL_SHA256_H
#define QCPLUGIN_INTERNAL_SHA256_H

#include <array>
#include <cstddef>
#include <span>

namespace qc {

using Sha256Digest = std::array<unsigned char, 32>;

// The digest of the NUL-terminated `texts`, one after another, without their
// NULs and without separators. Allocates nothing and cannot fail.
Sha256Digest sha256_of_texts(std::span<const char *const> texts);

// The digest of `bytes`, NUL bytes included. Allocates nothing and cannot
// fail.
Sha256Digest sha256_of_bytes(std::span<const unsigned char> bytes);

} // namespace qc

#endif
