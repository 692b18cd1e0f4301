// The counters of check_counter_rate: reading /proc/net/dev text, and the
// line they are kept in between runs.
#include <string>

#include <gtest/gtest.h>

#include "interface_counters.h"

namespace {

using counters::Sample;

TEST(InterfaceCounters, ReadsReceivedAndTransmittedBytes) {
	std::string error;
	auto sample = counters::parse_net_dev("Inter-|   Receive\n face |bytes\n"
					      "    lo:  510 5 0 0 0 0 0 0  511 5 0 0 0 0 0 0\n"
					      "a;b%c: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n",
					      error);
	ASSERT_TRUE(sample.has_value()) << error;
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
		std::string error;
		EXPECT_FALSE(counters::parse_net_dev(text, error).has_value()) << text;
		EXPECT_EQ(error, reason) << text;
	}
}

TEST(InterfaceCounters, TheStoredLineKeepsEveryName) {
	Sample sample = {{"eth0", {1, 2}}, {"a;b", {3, 4}}, {"50%", {5, 6}}, {"x=y", {7, 8}}};
	std::string line = counters::encode(sample);
	EXPECT_EQ(line, "50%25=5:6;a%3Bb=3:4;eth0=1:2;x=y=7:8;");
	Sample back = counters::decode(line);
	ASSERT_EQ(back.size(), sample.size());
	for (const auto &[name, value] : sample) {
		EXPECT_EQ(back.at(name).received, value.received) << name;
		EXPECT_EQ(back.at(name).transmitted, value.transmitted) << name;
	}
}

TEST(InterfaceCounters, ACutOrBrokenEntryIsLeftOut) {
	Sample back = counters::decode("eth0=1:2;lo=3:4;cut=5:");
	EXPECT_EQ(back.size(), 2u);
	EXPECT_EQ(counters::decode("a=1;b=x:2;c=3:4x;d=5:6;").size(), 1u);
}

} // namespace
