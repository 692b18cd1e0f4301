// The digest behind the default state key and a log tail's fingerprint,
// against the SHA-256 examples of FIPS 180-2 (NIST), whole and fed in pieces.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/sha256.h"

namespace {

std::string hex(const qc::Sha256Digest &digest) {
	std::string text;
	for (unsigned char byte : digest) {
		char pair[3];
		std::snprintf(pair, sizeof pair, "%02x", byte);
		text += pair;
	}
	return text;
}

std::string digest_of(const std::vector<std::string> &texts, qc::TextEnds ends = qc::TextEnds::joined) {
	std::vector<const char *> pointers;
	for (const std::string &text : texts) {
		pointers.push_back(text.c_str());
	}
	return hex(qc::sha256_of_texts(pointers, ends));
}

const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

struct Vector {
	const char *what;
	std::string message;
	const char *digest;
};

const Vector nist_vectors[] = {
	{.what = "empty", .message = "", .digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
	{.what = "abc", .message = "abc", .digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
	{.what = "448 bits", .message = two_blocks, .digest = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
	{.what = "a million a",
	 .message = std::string(1000000, 'a'),
	 .digest = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, GivesTheNistDigests) {
	for (const Vector &vector : nist_vectors) {
		EXPECT_EQ(digest_of({vector.message}), vector.digest) << vector.what;
		const auto *bytes = reinterpret_cast<const unsigned char *>(vector.message.data());
		EXPECT_EQ(hex(qc::sha256_of_bytes({bytes, vector.message.size()})), vector.digest) << vector.what << ", as bytes";
	}
}

// The key joins the command line's entries without separators, so pieces
// must digest as their concatenation wherever they split a block.
TEST(Sha256, DigestsTextsAsTheirConcatenation) {
	EXPECT_EQ(digest_of({}), nist_vectors[0].digest) << "no texts";
	EXPECT_EQ(digest_of({"", "a", "", "bc", ""}), nist_vectors[1].digest);
	for (std::size_t split = 0; split <= two_blocks.size(); ++split) {
		EXPECT_EQ(digest_of({two_blocks.substr(0, split), "", two_blocks.substr(split)}), nist_vectors[2].digest)
			<< "split at " << split;
	}
	EXPECT_EQ(digest_of(std::vector<std::string>(1000, std::string(1000, 'a'))), nist_vectors[3].digest)
		<< "a thousand texts of a thousand a";
}

// Each text with its NUL: texts that join to the same bytes digest apart.
TEST(Sha256, DigestsTerminatedTextsWithTheirNuls) {
	struct Row {
		std::vector<std::string> texts;
		const char *digest; // of the texts, each followed by a NUL
	};
	const Row rows[] = {
		{.texts = {}, .digest = nist_vectors[0].digest},
		{.texts = {""}, .digest = "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
		{.texts = {"abc"}, .digest = "dc1114cd074914bd872cc1f9a23ec910ea2203bc79779ab2e17da25782a624fc"},
		{.texts = {"a", "bc"}, .digest = "aa795aa4bbb6117911ef062e271bcb05ccfd58ea439da7d46a44e3a3fcefa790"},
		{.texts = {"ab", "c"}, .digest = "629c2f14f654f026086f2aefe1855533d0897f49df86a19073be17b237361b09"},
	};
	for (const Row &row : rows) {
		EXPECT_EQ(digest_of(row.texts, qc::TextEnds::terminated), row.digest) << row.texts.size() << " texts";
	}
}

} // namespace
