// The counters of check_counter_rate: reading /proc/net/dev text.
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "interface_counters.h"
#include "temporary_directory.h"

namespace {

TEST(InterfaceCounters, ReadsReceivedAndTransmittedBytes) {
	auto sample = counters::parse_net_dev("Inter-|   Receive\n face |bytes\n"
					      "    lo:  510 5 0 0 0 0 0 0  511 5 0 0 0 0 0 0\n"
					      "a;b%c: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n");
	// Stops here on a refusal, since the lines below look into the parsed sample.
	ASSERT_TRUE(sample.has_value()) << sample.error();
	EXPECT_EQ(sample->at("lo").received, 510u);
	EXPECT_EQ(sample->at("lo").transmitted, 511u);
	EXPECT_EQ(sample->at("a;b%c").transmitted, 9u);
}

// Each reason is compared whole, with lines counted from 1 and headings included. The last row has
// nine numbers, but the ninth overflows 64 bits and is refused rather than cut to fit.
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

// A file is read whole up to the limit and refused past it, however it
// grows; one that cannot be read is refused with the system's reason.
TEST(InterfaceCounters, ReadsAFileOnlyUpToTheLimit) {
	const qc::testing::TemporaryDirectory scratch("/tmp/qc_interface_counters_");
	ASSERT_TRUE(scratch.made());
	const std::string &directory = scratch.path();
	struct Case {
		const char *what;
		std::string path;
		std::string text{}; // written to `path` unless empty
		std::string result; // the text read, or the reason
		bool read = true;
	};
	const Case cases[] = {
		{.what = "at the limit", .path = directory + "/full", .text = std::string(10, 'x'), .result = std::string(10, 'x')},
		{.what = "a byte past it", .path = directory + "/over", .text = std::string(11, 'x'),
		 .result = "cannot read " + directory + "/over: it holds more than 10 bytes", .read = false},
		{.what = "without an end", .path = "/dev/zero", .result = "cannot read /dev/zero: it holds more than 10 bytes",
		 .read = false},
		{.what = "missing", .path = directory + "/missing",
		 .result = "cannot read " + directory + "/missing: No such file or directory", .read = false},
		{.what = "a directory", .path = directory, .result = "cannot read " + directory + ": Is a directory", .read = false},
	};
	// With a limit of 10, a file of 10 bytes is returned and one of 11 refused. /dev/zero never
	// ends, so its case finishes only if reading stops by itself.
	for (const Case &c : cases) {
		if (!c.text.empty()) {
			std::ofstream(c.path) << c.text;
		}
		const qc::Parsed<std::string> text = counters::read_bounded_file(c.path, 10);
		EXPECT_EQ(text.has_value(), c.read) << c.what;
		EXPECT_EQ(c.read ? *text : text.error(), c.result) << c.what;
	}
}

} // namespace
