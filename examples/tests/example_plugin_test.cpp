// The plugins written on the C++ interface, run as a monitoring system runs
// them: the load-average plugin against the C one it mirrors, on the fixture
// files of the bundled plugins (both must print the same bytes and end with
// the same status), and the memory plugin on fixtures of its own.
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.h"
#include "temporary_directory.h"

namespace {

using qc::testing::ChildOutcome;
using qc::testing::run_program;

const std::string fixtures = PLUGIN_FIXTURES;
const std::string example_fixtures = EXAMPLE_FIXTURES;

TEST(CheckLoadAverageCxx, PrintsWhatTheCPluginPrints) {
	const qc::testing::TemporaryDirectory directory("/tmp/qc_loadavg_cxx_");
	ASSERT_TRUE(directory.made());
	const std::string fifo = directory.path("loadavg"); // no writer: fopen waits
	// Opening a FIFO for reading blocks until a writer appears, so the case that reads it can end
	// only through its one-second timeout.
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	const std::string file = fixtures + "/loadavg";
	struct Case {
		std::vector<std::string> arguments;
		int status;
	};
	// Statuses are 0 OK, 1 WARNING, 2 CRITICAL and 3 UNKNOWN. Three ranges go to the averages in
	// turn, so "2,2,0.58" holds only the 15 minute average to 0.58; the row after it splits the
	// same ranges over repeated options and must end alike. Two or four ranges are refused.
	const Case cases[] = {
		{{"--file", file}, 0},
		{{"-w", "0.55", "-c", "1", "--file", file}, 1},
		{{"--file", file, "-w", "1,0.5,1", "-c", "2,2,0.58"}, 2},
		{{"--file", file, "-w", "1", "-w", "0.5", "-w1", "-c", "2,2", "-c", "0.58"}, 2},
		{{"--file", file, "-w", "@0.5:0.6"}, 1},
		{{"--file", fixtures + "/missing"}, 3},
		{{"--file", fixtures + "/loadavg_malformed"}, 3},
		{{"--file", fixtures + "/loadavg_short"}, 3},
		{{"--file", file, "-w", "1,2"}, 3},
		{{"--file", file, "-c", "1,2,3,4"}, 3},
		{{"--file", file, "-w", "5\n[OK]|x=1"}, 3},
		{{"--bogus"}, 3},
		{{"-t", "1:unknown", "--file", fifo}, 3},
		{{"--help"}, 0},
		{{"--version"}, 0},
	};
	for (const Case &c : cases) {
		// Names the failing case by its first and last argument, such as "--file 1,2".
		const std::string what = c.arguments.front() + " " + c.arguments.back();
		const ChildOutcome expected = run_program(CHECK_LOAD_AVERAGE, c.arguments);
		const ChildOutcome outcome = run_program(CHECK_LOAD_AVERAGE_CXX, c.arguments);
		// The C plugin is held to the status as well; comparing the two alone would pass if both
		// went wrong in the same way.
		EXPECT_EQ(expected.exit_status, c.status) << what;
		EXPECT_EQ(outcome.exit_status, c.status) << what;
		EXPECT_EQ(outcome.out, expected.out) << what;
		EXPECT_EQ(outcome.err, expected.err) << what;
	}
}

TEST(CheckMemory, JudgesTheShareInUseOrSaysWhyNot) {
	const std::string meminfo = example_fixtures + "/meminfo";
	// Worked from the byte counts below: 12288000000 of 16384000000 is 75%, and divided by 1024
	// three times they give 11.4 and 15.3 GiB.
	const std::string tree = "75.0% of memory used (11.4 GiB of 15.3 GiB)\n";
	// Starts right after the critical field of `used`, so each case writes the value and its
	// thresholds in front: "50;" followed by this reads as warning 50, no critical, minimum 0,
	// maximum 100.
	const std::string records = ";0;100 used_bytes=12288000000B;;;0;16384000000\n\n";
	struct Case {
		std::vector<std::string> arguments;
		int status;
		std::string out;
	};
	// With -w 80 and -c 70, 75% is within the warning range but outside the critical one, so the
	// result is CRITICAL. More memory available than the total must be refused, as the unsigned
	// subtraction would wrap around. Refusals print a single line without tree or records.
	const Case cases[] = {
		{{"-f", meminfo}, 0, "[OK] - ok=1, warning=0, critical=0, unknown=0\n\t\\_[OK] - " + tree + "|used=75.000000%;;" + records},
		{{"-f", meminfo, "-w", "50"}, 1,
		 "[WARNING] - ok=0, warning=1, critical=0, unknown=0\n\t\\_[WARNING] - " + tree + "|used=75.000000%;50;" + records},
		{{"-f", meminfo, "-w", "80", "-c", "70"}, 2,
		 "[CRITICAL] - ok=0, warning=0, critical=1, unknown=0\n\t\\_[CRITICAL] - " + tree + "|used=75.000000%;80;70" + records},
		{{"-f", example_fixtures + "/missing"}, 3, "UNKNOWN - cannot read " + example_fixtures + "/missing: No such file or directory\n"},
		{{"-f", example_fixtures + "/meminfo_broken"}, 3, "UNKNOWN - " + example_fixtures + "/meminfo_broken holds no MemTotal and MemAvailable\n"},
		{{"-f", example_fixtures + "/meminfo_more_available"}, 3,
		 "UNKNOWN - " + example_fixtures + "/meminfo_more_available holds no MemTotal and MemAvailable\n"},
		{{"-f", meminfo, "-c", "10:5"}, 3, "UNKNOWN - --critical: '10:5': the end is below the start (see --help)\n"},
	};
	for (const Case &c : cases) {
		const ChildOutcome outcome = run_program(CHECK_MEMORY, c.arguments);
		EXPECT_EQ(outcome.exit_status, c.status) << c.arguments.back();
		EXPECT_EQ(outcome.out, c.out) << c.arguments.back();
	}
}

} // namespace
