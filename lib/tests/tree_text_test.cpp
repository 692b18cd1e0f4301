// Texts the tree owns: each keeps its bytes however many follow it, and a
// tree built from them in a loop renders whole.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include <qcplugin/tree_text.h>
#include "texts.h"
#include "tree_builders.h"

namespace {

using qc::testing::rendered;
using qc::testing::run_until_exit;

// Lengths from empty to several times the largest chunk, in an order that
// leaves room in a chunk for the next short text now and then.
TEST(TreeText, EveryTextKeepsItsBytes) {
	const std::size_t lengths[] = {0, 1, 7, 1023, 1024, 1025, 3000, 16383, 16384, 70000, 200000, 5};
	std::vector<std::pair<const char *, std::string>> made;
	for (int round = 0; round < 50; ++round) {
		for (std::size_t length : lengths) {
			std::string fill(length, static_cast<char>('a' + round % 26));
			made.emplace_back(qc_tree_text("%s%d", fill.c_str(), round), fill + std::to_string(round));
		}
	}
	for (const auto &[text, expected] : made) {
		ASSERT_EQ(std::strlen(text), expected.size());
		ASSERT_EQ(text, expected);
	}
}

// Empty texts, one byte each, follow one another within a chunk: the first
// that does not follow its predecessor starts a new chunk. Returns how many
// bytes the chunk before it held, counted from `start` (a text at its
// beginning), and stores the text that starts the next one.
std::size_t bytes_until_next_chunk(const char *start, const char *&next_start) {
	std::size_t bytes = 1;
	const char *previous = start;
	for (const char *text = qc_tree_text("%s", "");; previous = text, text = qc_tree_text("%s", "")) {
		if (text != previous + 1) {
			next_start = text;
			return bytes;
		}
		++bytes;
	}
}

// Texts that exactly fill the room a chunk has left, and texts one byte too
// long for it, keep every byte. The room is measured from outside: empty
// texts are counted until the sizes of chunks settle.
TEST(TreeText, TextsThatFillTheRoomLeftOrExceedItByOne) {
	const char *start = nullptr;
	bytes_until_next_chunk(qc_tree_text("%s", ""), start);
	std::size_t capacity = 0;
	for (std::size_t measured = 0; measured == 0 || measured != capacity;) {
		capacity = measured;
		measured = bytes_until_next_chunk(start, start);
	}
	// `start` begins a chunk of `capacity` bytes, one of them used.
	const std::string filling(capacity - 2, 'f');
	const char *filled = qc_tree_text("%s", filling.c_str());
	EXPECT_EQ(filled, start + 1) << "it fits into the room left";
	EXPECT_EQ(filled, filling);
	const char *next = nullptr;
	bytes_until_next_chunk(qc_tree_text("%s", ""), next); // a chunk with one byte used again
	const std::string one_over(capacity - 1, 'o');
	const char *placed = qc_tree_text("%s", one_over.c_str());
	EXPECT_NE(placed, next + 1) << "it does not fit into the room left";
	EXPECT_EQ(placed, one_over);
}

TEST(TreeText, FormatsAsPrintf) {
	EXPECT_STREQ(qc_tree_text("%s is %d%% full", "/var", 81), "/var is 81% full");
	EXPECT_STREQ(qc_tree_text("%s", ""), "");
	EXPECT_STREQ(qc_tree_text("%.3f %5s|%-3c|", 1.5, "ab", 'x'), "1.500    ab|x  |");
}

// The use that borrowed texts make unsafe: outputs composed in a loop whose
// buffers are gone before the tree is rendered.
TEST(TreeText, OutputsComposedInALoopOutliveTheirBuffers) {
	qc_check check = qc_check_init();
	check.format = CLASSIC_FORMAT;
	for (const char *name : {"eth0", "eth1", "wlan0"}) {
		std::string composed = std::string(name) + " is up";
		qc_subcheck interface = qc_subcheck_init();
		interface.output = qc_tree_text("%s", composed.c_str());
		qc_perfdata record = qc::testing::int_record(qc_tree_text("%s_bytes", name), 42, qc_tree_text("%c", 'B'));
		qc_add_perfdata_to_subcheck(&interface, record);
		qc_add_subcheck_to_check(&check, qc_set_subcheck_state(interface, STATE_OK));
	}
	check.summary = qc_tree_text("%d interfaces", 3);
	EXPECT_EQ(rendered(check), "OK: 3 interfaces - eth0 is up - eth1 is up - wlan0 is up"
				   "|eth0_bytes=42B;;; eth1_bytes=42B;;; wlan0_bytes=42B;;;\n");
}

TEST(TreeText, AFormatThatFailsEndsTheProcess) {
	qc::testing::ChildOutcome outcome = run_until_exit([] { qc_tree_text("%ls", L"\x20ac"); });
	EXPECT_EQ(outcome.out, "failed malloc in xvasprintf\n");
	EXPECT_EQ(outcome.exit_status, 3);
}

} // namespace
