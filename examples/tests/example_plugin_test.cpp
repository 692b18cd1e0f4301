// The C++ load-average plugin run as a monitoring system runs it, on the
// fixture files of the bundled plugins: its whole output and exit status.
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"

namespace {

using qc::testing::ChildOutcome;
using qc::testing::run_in_child;

const std::string fixtures = PLUGIN_FIXTURES;
const std::string plugin = CHECK_LOAD_AVERAGE_CXX;

ChildOutcome run_plugin(std::vector<std::string> arguments) {
	arguments.insert(arguments.begin(), plugin);
	return run_in_child([&] {
		std::vector<char *> argv;
		for (std::string &argument : arguments) {
			argv.push_back(argument.data());
		}
		argv.push_back(nullptr);
		execv(plugin.c_str(), argv.data());
		return 127;
	});
}

TEST(CheckLoadAverageCxx, JudgesEachAverageAgainstOneOrThreeRanges) {
	struct Case {
		std::vector<std::string> arguments;
		int status;
		std::string out;
	};
	const std::string file = fixtures + "/loadavg";
	const Case cases[] = {
		{{"--file", file}, 0,
		 "[OK] - load average: 0.52, 0.58, 0.59\n"
		 "\t\\_[OK] - 1 minute: 0.52\n\n"
		 "\t\\_[OK] - 5 minutes: 0.58\n\n"
		 "\t\\_[OK] - 15 minutes: 0.59\n"
		 "|load1=0.520000;;;0 load5=0.580000;;;0 load15=0.590000;;;0\n\n"},
		{{"-w", "0.55", "-c", "1", "--file", file}, 1,
		 "[WARNING] - load average: 0.52, 0.58, 0.59\n"
		 "\t\\_[OK] - 1 minute: 0.52\n\n"
		 "\t\\_[WARNING] - 5 minutes: 0.58\n\n"
		 "\t\\_[WARNING] - 15 minutes: 0.59\n"
		 "|load1=0.520000;0.550000;1;0 load5=0.580000;0.550000;1;0 load15=0.590000;0.550000;1;0\n\n"},
		{{"--file", file, "-w", "1,0.5,1", "-c", "2,2,0.58"}, 2,
		 "[CRITICAL] - load average: 0.52, 0.58, 0.59\n"
		 "\t\\_[OK] - 1 minute: 0.52\n\n"
		 "\t\\_[WARNING] - 5 minutes: 0.58\n\n"
		 "\t\\_[CRITICAL] - 15 minutes: 0.59\n"
		 "|load1=0.520000;1;2;0 load5=0.580000;0.500000;2;0 load15=0.590000;1;0.580000;0\n\n"},
	};
	for (const Case &c : cases) {
		const ChildOutcome outcome = run_plugin(c.arguments);
		EXPECT_EQ(outcome.exit_status, c.status) << c.arguments[1];
		EXPECT_EQ(outcome.out, c.out) << c.arguments[1];
		EXPECT_EQ(outcome.err, "");
	}
}

TEST(CheckLoadAverageCxx, RefusesBadInputWithOneSafeLine) {
	struct Case {
		std::vector<std::string> arguments;
		std::string out;
	};
	const std::string file = fixtures + "/loadavg";
	const Case cases[] = {
		{{"--file", fixtures + "/missing"}, "UNKNOWN - cannot read " + fixtures + "/missing: No such file or directory\n"},
		{{"--file", fixtures + "/loadavg_short"}, "UNKNOWN - " + fixtures + "/loadavg_short holds no load averages\n"},
		{{"--file", file, "-w", "1,2"}, "UNKNOWN - --warning needs one range or three separated by commas: '1,2'\n"},
		{{"--file", file, "-c", "1,,3"}, "UNKNOWN - --critical: '': the range is empty\n"},
		{{"--file", file, "-w", "10:5"}, "UNKNOWN - --warning: '10:5': the end is below the start\n"},
		// What the plugin quotes cannot forge a line or performance data.
		{{"--file", file, "-w", "5\n[OK]|x=1"}, "UNKNOWN - --warning: '5 [OK] x=1': a bound has text after its number\n"},
		{{"--bogus"}, ""},
	};
	for (const Case &c : cases) {
		const ChildOutcome outcome = run_plugin(c.arguments);
		EXPECT_EQ(outcome.exit_status, 3) << c.arguments.back();
		if (!c.out.empty()) {
			EXPECT_EQ(outcome.out, c.out) << c.arguments.back();
		}
	}
	EXPECT_EQ(run_plugin({"--help"}).exit_status, 0);
}

} // namespace
