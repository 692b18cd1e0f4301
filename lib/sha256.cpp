// SHA-256 through nettle, which needs no set-up before its first use and
// allocates nothing: a plugin pays for the digest and for nothing else.
#include "internal/sha256.h"

#include <cstdint>
#include <cstring>

#include <nettle/sha2.h>

namespace qc {

Sha256Digest sha256_of_texts(std::span<const char *const> texts, TextEnds ends) {
	static_assert(std::tuple_size_v<Sha256Digest> == SHA256_DIGEST_SIZE);
	const std::size_t end_length = ends == TextEnds::terminated ? 1 : 0;
	sha256_ctx context{};
	sha256_init(&context);
	for (const char *text : texts) {
		sha256_update(&context, std::strlen(text) + end_length, reinterpret_cast<const std::uint8_t *>(text));
	}
	Sha256Digest digest{};
	sha256_digest(&context, digest.size(), digest.data());
	return digest;
}

Sha256Digest sha256_of_bytes(std::span<const unsigned char> bytes) {
	sha256_ctx context{};
	sha256_init(&context);
	sha256_update(&context, bytes.size(), bytes.data());
	Sha256Digest digest{};
	sha256_digest(&context, digest.size(), digest.data());
	return digest;
}

} // namespace qc
