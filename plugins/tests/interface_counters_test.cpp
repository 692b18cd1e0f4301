// The counters of check_counter_rate: reading /proc/net/dev text.
#include <string>

#include <gtest/gtest.h>

#include "interface_counters.h"

namespace {

// The blanks before lo are not part of its key. In the last row the numbers count up from 1, so 9
// proves that the ninth number is read as the bytes sent.
TEST(InterfaceCounters, ReadsReceivedAndTransmittedBytes) {
	auto sample = counters::parse_net_dev("Inter-|   Receive\n face |bytes\n"
					      "    lo:  510 5 0 0 0 0 0 0  511 5 0 0 0 0 0 0\n"
					      "a;b%c: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n");
	ASSERT_TRUE(sample.has_value()) << sample.error();
	EXPECT_EQ(sample->at("lo").received, 510u);
	EXPECT_EQ(sample->at("lo").transmitted, 511u);
	EXPECT_EQ(sample->at("a;b%c").transmitted, 9u);
}

TEST(InterfaceCounters, RefusesTextsWithoutCounters) {
	const std::pair<const char *, const char *> cases[] = {
		{"h\nh\neth0: 1 2 x\n", "line 3 holds no counters"},
		{"h\nh\n: 1 2 3 4 5 6 7 8 9\n", "line 3 names no interface"},
		{"h\nh\n", "lists no interfaces"},
		{"h\nh\neth0: 1 2 3 4 5 6 7 8 99999999999999999999999\n", "line 3 holds no counters"},
	};
	for (const auto &[text, reason] : cases) {
		const auto sample = counters::parse_net_dev(text);
		EXPECT_FALSE(sample.has_value()) << text;
		EXPECT_EQ(sample.error(), reason) << text;
	}
}

} // namespace
