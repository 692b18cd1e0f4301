// The plugins run as a monitoring system runs them: on fixture files and
// prepared state files, with their whole output and exit status checked.
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "program_run.h"
#include "temporary_directory.h"

namespace {

namespace fs = std::filesystem;
using qc::testing::ChildOutcome;
using qc::testing::TemporaryDirectory;

// The build passes the fixture folder in as a macro; tests append "/" and a file name.
const std::string fixtures = PLUGIN_FIXTURES;

// Runs `program` with `arguments`, with QC_STATE_PATH set to `state_path`.
ChildOutcome run_plugin(const std::string &program, const std::vector<std::string> &arguments,
			const std::string &state_path = "/nonexistent/state") {
	return qc::testing::run_program(program, arguments, {"QC_STATE_PATH=" + state_path});
}

// Compares the exit status and both streams in full, so a stray line on stderr fails a test as
// well. The checks do not stop at the first mismatch, and one run shows all that differs.
void expect_run(const ChildOutcome &outcome, int status, const std::string &out) {
	EXPECT_EQ(outcome.exit_status, status);
	EXPECT_EQ(outcome.out, out);
	EXPECT_EQ(outcome.err, "");
}

const std::string load_average = CHECK_LOAD_AVERAGE;

// Performance data reads value;warning;critical;minimum. Without -w and -c the two middle fields
// stay empty, while the minimum of 0 is still printed.
TEST(CheckLoadAverage, OkWithoutThresholds) {
	expect_run(run_plugin(load_average, {"--file", fixtures + "/loadavg"}), 0,
		   "[OK] - load average: 0.52, 0.58, 0.59\n"
		   "\t\\_[OK] - 1 minute: 0.52\n\n"
		   "\t\\_[OK] - 5 minutes: 0.58\n\n"
		   "\t\\_[OK] - 15 minutes: 0.59\n"
		   "|load1=0.520000;;;0 load5=0.580000;;;0 load15=0.590000;;;0\n\n");
}

// A single range serves all three averages. With -w 0.55, meaning 0 to 0.55, 0.52 is within while
// 0.58 and 0.59 are outside; none passes the critical 1, so the plugin exits with 1.
TEST(CheckLoadAverage, StatesFromOneOrThreeRanges) {
	expect_run(run_plugin(load_average, {"-w", "0.55", "-c", "1", "--file", fixtures + "/loadavg"}), 1,
		   "[WARNING] - load average: 0.52, 0.58, 0.59\n"
		   "\t\\_[OK] - 1 minute: 0.52\n\n"
		   "\t\\_[WARNING] - 5 minutes: 0.58\n\n"
		   "\t\\_[WARNING] - 15 minutes: 0.59\n"
		   "|load1=0.520000;0.550000;1;0 load5=0.580000;0.550000;1;0 load15=0.590000;0.550000;1;0\n\n");
	// Each average has its own pair here. 0.52 is within 1 and 2; 0.58 is above its warning 0.5
	// but within 2; 0.59 is within its warning 1 but above its critical 0.58. The worst state,
	// CRITICAL, becomes the headline and exit status 2.
	const std::string three_ranges =
		"[CRITICAL] - load average: 0.52, 0.58, 0.59\n"
		"\t\\_[OK] - 1 minute: 0.52\n\n"
		"\t\\_[WARNING] - 5 minutes: 0.58\n\n"
		"\t\\_[CRITICAL] - 15 minutes: 0.59\n"
		"|load1=0.520000;1;2;0 load5=0.580000;0.500000;2;0 load15=0.590000;1;0.580000;0\n\n";
	expect_run(run_plugin(load_average, {"--file", fixtures + "/loadavg", "-w", "1,0.5,1", "-c", "2,2,0.58"}), 2,
		   three_ranges);
	// Three ranges may also come one per option.
	expect_run(run_plugin(load_average,
			      {"--file", fixtures + "/loadavg", "-w", "1", "-w", "0.5", "-w1", "-c", "2,2", "-c", "0.58"}),
		   2, three_ranges);
	// After @ the range alerts inside: 0.52, 0.58 and 0.59 all lie between 0.5 and 0.6, so the
	// result is WARNING.
	EXPECT_EQ(run_plugin(load_average, {"--file", fixtures + "/loadavg", "-w", "@0.5:0.6"}).exit_status, 1);
	// A range whose start is its end holds that one value.
	expect_run(run_plugin(load_average, {"--file", fixtures + "/loadavg", "-w", "0.52:0.52"}), 1,
		   "[WARNING] - load average: 0.52, 0.58, 0.59\n"
		   "\t\\_[OK] - 1 minute: 0.52\n\n"
		   "\t\\_[WARNING] - 5 minutes: 0.58\n\n"
		   "\t\\_[WARNING] - 15 minutes: 0.59\n"
		   "|load1=0.520000;0.520000:0.520000;;0 load5=0.580000;0.520000:0.520000;;0 "
		   "load15=0.590000;0.520000:0.520000;;0\n\n");
}

// Status 3 is UNKNOWN in the plugin convention: bad input must not look like a judged load.
// Messages name the long option even when the short one was given, so -w is reported as --warning.
TEST(CheckLoadAverage, RefusesBadInputWithStatus3) {
	struct Case {
		std::vector<std::string> arguments;
		std::string out;
	};
	const std::string path = fixtures + "/loadavg";
	// Faults of the command line end with a pointer to --help; faults of the file read do not, and
	// their rows spell out the whole line.
	auto usage = [](const std::string &fault) { return "UNKNOWN - " + fault + " (see --help)\n"; };
	// Ranges are counted over all uses of an option: "1,2" followed by "3,4" makes 4, which is
	// refused just like "1,2,3,4" in one argument. A list with a bad bound is quoted whole, not
	// just the faulty part.
	const Case cases[] = {
		{{"--file", fixtures + "/missing"}, "UNKNOWN - cannot read " + fixtures + "/missing: No such file or directory\n"},
		{{"--file", fixtures + "/loadavg_malformed"}, "UNKNOWN - " + fixtures + "/loadavg_malformed holds no load averages\n"},
		{{"--file", fixtures + "/loadavg_short"}, "UNKNOWN - " + fixtures + "/loadavg_short holds no load averages\n"},
		{{"--file", path, "-w", "abc"}, usage("--warning: 'abc': a bound is not a number")},
		{{"--file", path, "-c", "20:10"}, usage("--critical: '20:10': the end is below the start")},
		{{"--file", path, "-w", "1,2"}, usage("--warning: 2 ranges given; one or three are needed")},
		{{"--file", path, "-c", "1,2,3,4"}, usage("--critical: 4 ranges given; one or three are needed")},
		{{"--file", path, "-w", "1,2", "-w", "3,4"}, usage("--warning: 4 ranges given; one or three are needed")},
		{{"--file", path, "-w", "1,2,x"}, usage("--warning: '1,2,x': a bound is not a number")},
		{{"--file", path, "-w", ""}, usage("--warning: '': the range is empty")},
		{{"--bogus"}, usage("--bogus: unknown option")},
		{{"-w"}, usage("--warning: missing argument")},
		{{"extra"}, usage("'extra': unexpected argument")},
	};
	// The expected output labels a failed status check, since the rows carry no name of their own.
	for (const Case &c : cases) {
		ChildOutcome outcome = run_plugin(load_average, c.arguments);
		EXPECT_EQ(outcome.exit_status, 3) << c.out;
		EXPECT_EQ(outcome.out, c.out);
	}
}

// What the load file may hold: anything but three finite, non-negative
// averages, each ended by a blank or the line's end, is no reading.
TEST(CheckLoadAverage, OnlyThreeFiniteAveragesAreAReading) {
	struct Case {
		const char *line;
		int status;
	};
	// The second row shows that the end of the file may close the last average. In the rows with
	// an x, a valid number is followed at once by another character, so a reader that stopped
	// after the digits would wrongly accept them. The usual C number parsers take nan and inf,
	// which is why those need rows too.
	const Case cases[] = {
		{"0.52 0.58 0.59 1/1234 5678\n", 0},
		{"0.52 0.58 0.59", 0},
		{"nan 0.58 0.59 1/1234 5678\n", 3},
		{"0.52 0.58 nan\n", 3},
		{"0.52 inf 0.59 1/1234 5678\n", 3},
		{"0.52 -0.58 0.59 1/1234 5678\n", 3},
		{"0.52 0.58 0.59x 1/1234 5678\n", 3},
		{"0.52x 0.58 0.59 1/1234 5678\n", 3},
		{"", 3},
	};
	char pattern[] = "/tmp/qc_loadavg_XXXXXX";
	// mkstemp creates the file and writes its final name into the pattern, so the pattern can be
	// copied into a path only after this call.
	int descriptor = mkstemp(pattern);
	ASSERT_GE(descriptor, 0);
	close(descriptor);
	const std::string file = pattern;
	for (const Case &c : cases) {
		// Opening the stream truncates the file, so nothing of the previous case remains. The
		// temporary stream closes at the end of this statement, which puts the text in the file
		// before the plugin starts.
		std::ofstream(file) << c.line;
		// All valid averages here are below 1, so an accepted line gives OK and status 0; a
		// nonzero status can't come from the threshold by mistake.
		ChildOutcome outcome = run_plugin(load_average, {"--file", file, "-w", "1"});
		EXPECT_EQ(outcome.exit_status, c.status) << c.line;
		// For accepted lines the status is enough; a refusal must also name the file.
		if (c.status == 3) {
			EXPECT_EQ(outcome.out, "UNKNOWN - " + file + " holds no load averages\n") << c.line;
		}
	}
	fs::remove(file);
}

// -t ends a plugin stuck on its file with the timeout line, naming what it
// was reading; a FIFO without a writer keeps fopen waiting.
TEST(Plugins, TimeoutNamesTheFileBeingRead) {
	struct Case {
		std::string program;
		std::string name;
	};
	const Case cases[] = {
		{CHECK_LOAD_AVERAGE, "check_load_average"},
		{CHECK_COUNTER_RATE, "check_counter_rate"},
	};
	const TemporaryDirectory directory("/tmp/qc_plugin_fifo_");
	ASSERT_TRUE(directory.made());
	const std::string fifo = directory.path("stuck");
	// The FIFO lies in a fresh directory of the test's own, so no other program opens its writing
	// end and the plugin stays blocked until its timeout.
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	for (const Case &c : cases) {
		// "1:unknown" sets one second and the state to end with, written in lower case. Status 3
		// shows that this state was used, as the default CRITICAL would give 2. Each case
		// therefore takes about a second.
		expect_run(run_plugin(c.program, {"-t", "1:unknown", "--file", fifo}), 3,
			   "UNKNOWN - " + c.name + " timed out after 1 s while reading " + fifo + "\n");
	}
}

// The help is compared byte for byte, including its line breaks and column widths, so a change to
// an option or its wording has to be made here too.
const std::string load_average_help =
	"Usage: check_load_average [OPTION]...\n"
	"\n"
	"Judges the 1, 5 and 15 minute load averages: one range applies to all, three to\n"
	"each in turn.\n"
	"\n"
	"Options:\n"
	"  -w, --warning RANGE[,RANGE,RANGE]\n"
	"                   WARNING when an average lies outside its range (repeatable)\n"
	"  -c, --critical RANGE[,RANGE,RANGE]\n"
	"                   CRITICAL when an average lies outside its range (repeatable)\n"
	"  -f, --file PATH  read the averages from PATH (default: /proc/loadavg)\n"
	"  -t, --timeout SECONDS[:STATE]\n"
	"                   stop after SECONDS, ending with STATE (default: 10:CRITICAL)\n"
	"      --extra-opts[=SECTION][@FILE]\n"
	"                   read more options from SECTION of FILE (default:\n"
	"                   check_load_average@/etc/qcplugin/plugins.ini)\n"
	"  -v, --verbose    report more detail (repeatable)\n"
	"  -h, --help       print this help and exit\n"
	"  -V, --version    print the name and version and exit\n"
	"\n"
	"A RANGE is 10 (0 to 10), 10: (10 or more), ~:10 (up to 10) or 10:20; after @ a\n"
	"value alerts inside it instead of outside.\n";

// Asking for help or the version is a success: status 0, with the text on stdout and nothing on
// stderr. The version macro must be a string literal, as it is joined to its neighbours at compile
// time.
TEST(CheckLoadAverage, HelpAndVersion) {
	expect_run(run_plugin(load_average, {"--help"}), 0, load_average_help);
	expect_run(run_plugin(load_average, {"-V"}), 0, "check_load_average " QCPLUGIN_VERSION "\n");
}

// -V of the plugins whose other tests do not run it: the name and the
// version the build was configured with.
TEST(BundledPlugins, VersionIsTheProjectVersion) {
	const struct {
		std::string plugin;
		std::string expected;
	} cases[] = {
		{.plugin = CHECK_FILE_AGE, .expected = "check_file_age " QCPLUGIN_VERSION "\n"},
		{.plugin = CHECK_LOG_ERRORS, .expected = "check_log_errors " QCPLUGIN_VERSION "\n"},
	};
	for (const auto &c : cases) {
		// expect_run reports failures at its own lines, which all callers share; the trace adds
		// which plugin was being run.
		SCOPED_TRACE(c.plugin);
		expect_run(run_plugin(c.plugin, {"-V"}), 0, c.expected);
	}
}

const std::string file_age = CHECK_FILE_AGE;

// A folder of the test's own, where each case makes its files with the
// size and age it names.
class CheckFileAge : public ::testing::Test {
protected:
	// One file to create before a run. A name passed to the plugin without an entry here stays
	// missing, which is how the missing-file case is made.
	struct File {
		std::string name;
		long long age; // seconds before the run; below 0 for the future
		std::size_t size;
	};

	// A fatal failure in SetUp keeps the test body from running, so no test works with a folder
	// that was not made.
	void SetUp() override { ASSERT_TRUE(directory_.made()); }

	// Makes `files` and runs the plugin with `options` and then `names`,
	// each a file of the folder; in the output "D/" stands for the folder.
	// Retries in the rare case that the clock turned a second meanwhile.
	ChildOutcome run(const std::vector<File> &files, std::vector<std::string> options,
			 const std::vector<std::string> &names) const {
		// The files go after the options, in the order given. The options are a copy, so the
		// caller's case is unchanged.
		for (const std::string &name : names) {
			options.push_back(folder_ + "/" + name);
		}
		// At most four attempts: the result of the last one is returned even if the clock turned
		// again, so the loop ends.
		for (int attempt = 0;; ++attempt) {
			// Taken before the files are made, because their ages count back from this second.
			std::time_t now = std::time(nullptr);
			for (const File &file : files) {
				std::string path = folder_ + "/" + file.name;
				// The stream is closed at the end of this statement, before the times are set. A
				// write coming later would move the time of change to the present and lose the
				// age.
				std::ofstream(path) << std::string(file.size, 'x');
				// Sets the access time and the time of change to the same whole second. An age of
				// -120 gives a time two minutes ahead.
				const timespec times[2] = {{now - file.age, 0}, {now - file.age, 0}};
				EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
			}
			ChildOutcome outcome = run_plugin(file_age, options);
			// If the second is still the same after the run, the plugin saw the same time as the
			// test and its ages are exact. Otherwise an age of 5 could be printed as 6, so the
			// files are made anew.
			if (std::time(nullptr) == now || attempt == 3) {
				// Replaces every occurrence, in the text and the performance data alike, so that
				// expected outputs need not know the random folder name. Each pass removes one,
				// and the search then starts over.
				for (std::size_t at; (at = outcome.out.find(folder_ + "/")) != std::string::npos;) {
					outcome.out.replace(at, folder_.size() + 1, "D/");
				}
				return outcome;
			}
		}
	}

	TemporaryDirectory directory_{"/tmp/qc_file_age_"};
	// Must stay below directory_: members are initialised in the order of their declaration, and
	// this one refers to the path held there.
	const std::string &folder_ = directory_.path();
};

// Each file is judged by age and by size, and the worse of the two is its state; the headline
// takes the worst of all files. In the sixth case an age of -120 lies outside 0 to 3600 and gives
// WARNING, so a time in the future is never taken for fresh.
TEST_F(CheckFileAge, JudgesAgeAndSizeOfEachFile) {
	struct Case {
		const char *what;
		std::vector<File> files;
		std::vector<std::string> options = {};
		std::vector<std::string> names;
		// The exit status follows the worst file: CRITICAL over WARNING gives 2, and a missing
		// file beside a good one gives 3.
		int status;
		// In the last case the bar and the line break of the name become blanks in the text and
		// underscores in the labels, so they can't open a performance section or a second line.
		// The labels keep "=" and the blank, and stand in single quotes.
		std::string out;
	};
	// 3 * 86400 + 7200 is 266400 s, shown as 3d 2h and beyond the one day of -c. 7300 s is shown
	// as 2h 1m, dropping 40 s. 3 << 19 is 1572864 bytes or 1.5 MiB, above 1 MiB. Files of 1024 and
	// 1025 bytes both print as 1.0 KiB, yet only the second is a WARNING: limits are compared in
	// bytes, not as displayed.
	const Case cases[] = {
		{.what = "without limits",
		 .files = {{"fresh", 5, 10}},
		 .names = {"fresh"},
		 .status = 0,
		 .out = "[OK] - ok=1, warning=0, critical=0, unknown=0\n"
			"\t\\_[OK] - D/fresh: 5s old, 10 B\n"
			"|D/fresh_age=5s;;; D/fresh_size=10B;;;0\n\n"},
		{.what = "ages against -w and -c, a limit itself still within",
		 .files = {{"fresh", 60, 1}, {"limit", 3600, 1}, {"stale", 7300, 1}, {"ancient", 3 * 86400 + 7200, 1}},
		 .options = {"-w", "1h", "--critical", "1d"},
		 .names = {"fresh", "limit", "stale", "ancient"},
		 .status = 2,
		 .out = "[CRITICAL] - ok=2, warning=1, critical=1, unknown=0\n"
			"\t\\_[OK] - D/fresh: 1m old, 1 B\n\n"
			"\t\\_[OK] - D/limit: 1h old, 1 B\n\n"
			"\t\\_[WARNING] - D/stale: 2h 1m old, 1 B\n\n"
			"\t\\_[CRITICAL] - D/ancient: 3d 2h old, 1 B\n"
			"|D/fresh_age=60s;3600;86400; D/fresh_size=1B;;;0 D/limit_age=3600s;3600;86400; D/limit_size=1B;;;0 "
			"D/stale_age=7300s;3600;86400; D/stale_size=1B;;;0 D/ancient_age=266400s;3600;86400; "
			"D/ancient_size=1B;;;0\n\n"},
		{.what = "sizes against -W and -C, a limit itself still within",
		 .files = {{"limit", 0, 1024}, {"over", 0, 1025}, {"big", 0, 3 << 19}},
		 .options = {"-W", "1K", "-C1MiB"},
		 .names = {"limit", "over", "big"},
		 .status = 2,
		 .out = "[CRITICAL] - ok=1, warning=1, critical=1, unknown=0\n"
			"\t\\_[OK] - D/limit: 0s old, 1.0 KiB\n\n"
			"\t\\_[WARNING] - D/over: 0s old, 1.0 KiB\n\n"
			"\t\\_[CRITICAL] - D/big: 0s old, 1.5 MiB\n"
			"|D/limit_age=0s;;; D/limit_size=1024B;1024;1048576;0 D/over_age=0s;;; D/over_size=1025B;1024;1048576;0 "
			"D/big_age=0s;;; D/big_size=1572864B;1024;1048576;0\n\n"},
		{.what = "the worse of age and size, either way round",
		 .files = {{"old_small", 100, 1}, {"new_large", 1, 100}},
		 .options = {"-w", "1m", "-C", "10"},
		 .names = {"old_small", "new_large"},
		 .status = 2,
		 .out = "[CRITICAL] - ok=0, warning=1, critical=1, unknown=0\n"
			"\t\\_[WARNING] - D/old_small: 1m 40s old, 1 B\n\n"
			"\t\\_[CRITICAL] - D/new_large: 1s old, 100 B\n"
			"|D/old_small_age=100s;60;; D/old_small_size=1B;;10;0 D/new_large_age=1s;60;; "
			"D/new_large_size=100B;;10;0\n\n"},
		{.what = "a missing file is unknown, the others are judged",
		 .files = {{"there", 10, 1}},
		 .options = {"-w", "90.5"},
		 .names = {"missing", "there"},
		 .status = 3,
		 .out = "[UNKNOWN] - ok=1, warning=0, critical=0, unknown=1\n"
			"\t\\_[UNKNOWN] - D/missing: No such file or directory\n\n"
			"\t\\_[OK] - D/there: 10s old, 1 B\n"
			"| D/there_age=10s;90.500000;; D/there_size=1B;;;0\n\n"},
		{.what = "a file changed in the future is outside every age limit",
		 .files = {{"future", -120, 1}},
		 .options = {"-w", "1h"},
		 .names = {"future"},
		 .status = 1,
		 .out = "[WARNING] - ok=0, warning=1, critical=0, unknown=0\n"
			"\t\\_[WARNING] - D/future: -2m old, 1 B\n"
			"|D/future_age=-120s;3600;; D/future_size=1B;;;0\n\n"},
		{.what = "a name that would forge lines and performance data",
		 .files = {{"a|b=1\n[OK] c", 0, 1}},
		 .names = {"a|b=1\n[OK] c"},
		 .status = 0,
		 .out = "[OK] - ok=1, warning=0, critical=0, unknown=0\n"
			"\t\\_[OK] - D/a b=1 [OK] c: 0s old, 1 B\n"
			"|'D/a_b=1_[OK] c_age'=0s;;; 'D/a_b=1_[OK] c_size'=1B;;;0\n\n"},
	};
	for (const Case &c : cases) {
		// All cases share one folder, so it is emptied first: a file that a case expects to be
		// missing can't be left over from an earlier one.
		for (const auto &entry : fs::directory_iterator(folder_)) {
			fs::remove(entry.path());
		}
		ChildOutcome outcome = run(c.files, c.options, c.names);
		EXPECT_EQ(outcome.exit_status, c.status) << c.what;
		EXPECT_EQ(outcome.out, c.out) << c.what;
		EXPECT_EQ(outcome.err, "") << c.what;
	}
}

// A file system that keeps a time of change anywhere in 64 bits gives an
// age that does not fit them: it is the largest age, not one in the future.
TEST(CheckFileAgeBounds, AnAgeBeyondSixtyFourBitsIsTheLargest) {
	// On Linux /dev/shm is normally a memory file system, which may keep times that a disk file
	// system would cut; where the folder can't be made, the test is skipped.
	const TemporaryDirectory directory("/dev/shm/qc_file_age_");
	if (!directory.made()) {
		GTEST_SKIP() << "no /dev/shm";
	}
	std::string path = directory.path("ancient");
	std::ofstream(path) << "";
	// This is 808 above the smallest 64-bit value. Subtracting it from the present adds
	// 9223372036854775000 to the current time, which passes the largest value,
	// 9223372036854775807, for any clock later than 807 s after the epoch.
	const long long earliest = -9223372036854775000LL;
	const timespec times[2] = {{earliest, 0}, {earliest, 0}};
	// The word struct is needed, because stat is also the name of the function called below.
	struct stat status {};
	// Setting the time can succeed although the file system stored a nearer one, so the time is
	// read back and compared.
	bool kept = utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 && stat(path.c_str(), &status) == 0 &&
		    status.st_mtime == earliest;
	ChildOutcome outcome = run_plugin(file_age, {"-w", "1h", path});
	if (!kept) {
		GTEST_SKIP() << "the file system does not keep such a time";
	}
	// The age is held at 9223372036854775807 s, which is 106751991167300 days and 55807 s, hence
	// 15h. It exceeds the hour of -w, so the file is a WARNING; an age wrapped below zero would
	// print a negative one.
	expect_run(outcome, 1,
		   "[WARNING] - ok=0, warning=1, critical=0, unknown=0\n"
		   "\t\\_[WARNING] - " + path + ": 106751991167300d 15h old, 0 B\n"
		   "|" + path + "_age=9223372036854775807s;3600;; " + path + "_size=0B;;;0\n\n");
}

// The file x is never created: the refusal of the command line comes first, so no message mentions
// it. "-5m" after -w is taken as its value, not as another option, and is then refused as
// negative. Units must match whole: "1hour" is not read as 1h with a remainder.
TEST_F(CheckFileAge, RefusesBadCommandLinesWithStatus3) {
	struct Case {
		std::vector<std::string> arguments;
		std::string out;
	};
	const Case cases[] = {
		{{"-w", "1h"}, "UNKNOWN - missing FILE... (see --help)\n"},
		{{"-w", "-5m", "x"}, "UNKNOWN - --warning: '-5m': negative (see --help)\n"},
		{{"-c", "1hour", "x"}, "UNKNOWN - --critical: '1hour': unknown unit (see --help)\n"},
		{{"--size-warning", "10Gb", "x"}, "UNKNOWN - --size-warning: '10Gb': unknown unit (see --help)\n"},
		{{"-C", "", "x"}, "UNKNOWN - --size-critical: '': empty (see --help)\n"},
	};
	for (const Case &c : cases) {
		ChildOutcome outcome = run_plugin(file_age, c.arguments);
		EXPECT_EQ(outcome.exit_status, 3) << c.out;
		EXPECT_EQ(outcome.out, c.out);
	}
}

const std::string counter_rate = CHECK_COUNTER_RATE;

// A state directory of the test's own, and the state file the plugin keeps
// there for one argument list.
class CheckCounterRate : public ::testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE(state_directory_.made()); }
	// The scratch file lies beside the state directory, not in it, so it needs its own removal.
	// For tests that never made it this does nothing, as removing an absent file is no error.
	void TearDown() override { fs::remove(scratch_file()); }

	// A file of the test's own beside the state directory, which
	// state_file_for empties.
	std::string scratch_file() const { return state_path_ + ".input"; }

	ChildOutcome run(const std::vector<std::string> &arguments) const {
		return run_plugin(counter_rate, arguments, state_path_);
	}

	// Runs the plugin once, in an emptied state directory, so that it creates
	// the state file for `arguments`, and returns that file.
	std::string state_file_for(const std::vector<std::string> &arguments) const {
		// With the directory emptied first, a regular file found after the run can only come from
		// that run.
		for (const auto &entry : fs::directory_iterator(state_path_)) {
			// Removes whole trees, since the plugin keeps its state in a subdirectory.
			fs::remove_all(entry.path());
		}
		// The output doesn't matter here; the run serves to make the plugin choose the name of its
		// state file.
		run(arguments);
		for (const auto &entry : fs::recursive_directory_iterator(state_path_)) {
			if (entry.is_regular_file()) {
				return entry.path();
			}
		}
		return "";
	}

	// The data line of a state file.
	static std::string data_line(const std::string &file) {
		std::ifstream stored(file);
		std::string header, format, version, time, data;
		// The data is the fifth line, after the header, format, version and time. The chain stops
		// at the first line that can't be read, so data stays empty for a short or absent file.
		std::getline(stored, header) && std::getline(stored, format) && std::getline(stored, version) &&
			std::getline(stored, time) && std::getline(stored, data);
		return data;
	}

	// Runs with a state file that holds the counters `entries` ("NAME=VALUE"
	// separated by blanks) of data version `version` from `age` seconds
	// before the run, retrying in the rare case that the clock turned a
	// second meanwhile. `data` replaces the whole data line when given.
	ChildOutcome run_after(const std::vector<std::string> &arguments, const std::string &entries, int age = 10,
			       int version = 2, const char *data = nullptr) const {
		// The name of the state file is the plugin's own choice for these arguments, so it is
		// learned from a real run and the content is then replaced.
		std::string file = state_file_for(arguments);
		for (int attempt = 0;; ++attempt) {
			std::time_t now = std::time(nullptr);
			// With the defaults this gives "counters 2 TIME ENTRIES", where TIME is 10 s before
			// the run. A line given as data goes in as it stands; version and entries are then
			// unused.
			std::string line = data != nullptr ? data
							   : "counters " + std::to_string(version) + " " +
								     std::to_string(now - age) + " " + entries;
			// Written anew on every attempt, because the plugin stores the current counters over
			// it when it runs. The time on the fourth line is the same as in the data line.
			std::ofstream(file) << "# VX State file\n1\n1\n" << now - age << "\n" << line << "\n";
			ChildOutcome outcome = run(arguments);
			if (std::time(nullptr) == now || attempt == 3) {
				return outcome;
			}
		}
	}

	TemporaryDirectory state_directory_{"/tmp/qc_plugin_state_"};
	const std::string &state_path_ = state_directory_.path();
};

// With no earlier counters there is nothing to subtract, so each interface is OK and no
// performance data is printed, not even rates of 0.
TEST_F(CheckCounterRate, FirstRunStoresTheCounters) {
	expect_run(run({"--file", fixtures + "/net_dev"}), 0,
		   "[OK] - ok=2, warning=0, critical=0, unknown=0\n"
		   "\t\\_[OK] - eth0: counters stored; rates start with the next run\n\n"
		   "\t\\_[OK] - lo: counters stored; rates start with the next run\n\n");
	// state_file_for empties the directory, so this is a first run again and not a second one
	// after the check above.
	std::string file = state_file_for({"--file", fixtures + "/net_dev"});
	std::string data = data_line(file);
	// A search from the end limited to position 0 matches only at the start. The time that follows
	// varies, so the line is checked at its beginning and end.
	EXPECT_EQ(data.rfind("counters 2 ", 0), 0u) << data;
	EXPECT_TRUE(data.ends_with(" eth0_rx=11000 eth0_tx=7000 lo_rx=510 lo_tx=510")) << data;
	// The state file lies in a subdirectory named after the plugin.
	EXPECT_EQ(fs::path(file).parent_path().filename(), "check_counter_rate");
}

TEST_F(CheckCounterRate, RatesAgainstThresholds) {
	// The fixture holds eth0 at 11000 and 7000, and the state is 10 s old: (11000 - 1000) / 10 is
	// 1000 B/s received and (7000 - 2000) / 10 is 500 sent. 1000 is above the warning 800 but
	// within 2000. The counters of lo are unchanged, so its rates are 0.
	const std::string data = "eth0_rx=1000 eth0_tx=2000 lo_rx=510 lo_tx=510";
	expect_run(run_after({"--file", fixtures + "/net_dev", "-w", "800", "-c", "2000"}, data), 1,
		   "[WARNING] - ok=1, warning=1, critical=0, unknown=0\n"
		   "\t\\_[WARNING] - eth0: received 1000 B/s, sent 500 B/s\n\n"
		   "\t\\_[OK] - lo: received 0 B/s, sent 0 B/s\n"
		   "|eth0_rx=1000B;800;2000;0 eth0_tx=500B;800;2000;0 lo_rx=0B;800;2000;0 lo_tx=0B;800;2000;0\n\n");
	expect_run(run_after({"--file", fixtures + "/net_dev", "-c", "900", "--interface", "eth0"}, data), 2,
		   "[CRITICAL] - ok=0, warning=0, critical=1, unknown=0\n"
		   "\t\\_[CRITICAL] - eth0: received 1000 B/s, sent 500 B/s\n"
		   "|eth0_rx=1000B;;900;0 eth0_tx=500B;;900;0\n\n");
	expect_run(run_after({"--file", fixtures + "/net_dev", "-i", "lo"}, data), 0,
		   "[OK] - ok=1, warning=0, critical=0, unknown=0\n"
		   "\t\\_[OK] - lo: received 0 B/s, sent 0 B/s\n"
		   "|lo_rx=0B;;;0 lo_tx=0B;;;0\n\n");
	// The transmit rate alone beyond the thresholds.
	expect_run(run_after({"--file", fixtures + "/net_dev", "-i", "eth0", "-w", "100", "-c", "500"},
			     "eth0_rx=10900 eth0_tx=1000"),
		   2,
		   "[CRITICAL] - ok=0, warning=0, critical=1, unknown=0\n"
		   "\t\\_[CRITICAL] - eth0: received 10 B/s, sent 600 B/s\n"
		   "|eth0_rx=10B;100;500;0 eth0_tx=600B;100;500;0\n\n");
}

TEST_F(CheckCounterRate, ResetsAndOtherDataVersionsStartAfresh) {
	const std::vector<std::string> arguments = {"--file", fixtures + "/net_dev", "-i", "eth0"};
	const std::string fresh = "[OK] - ok=1, warning=0, critical=0, unknown=0\n"
				  "\t\\_[OK] - eth0: counters stored; rates start with the next run\n\n";
	// At the default age and version these entries would give rates, so where they are used below
	// only the version or the age can cause the fresh start.
	const std::string usable = "eth0_rx=1000 eth0_tx=2000";
	// The stored 99999 is above the current 11000, as after a counter reset. A difference would be
	// negative, so the plugin starts afresh; the next line does the same for the bytes sent.
	expect_run(run_after(arguments, "eth0_rx=99999 eth0_tx=2000"), 0, fresh);
	expect_run(run_after(arguments, "eth0_rx=1000 eth0_tx=99999"), 0, fresh);
	expect_run(run_after(arguments, usable, 10, 3), 0, fresh);
	expect_run(run_after(arguments, "", 10, 2, "eth0=1000:2000;"), 0, fresh); // the layout of data version 1
	// The state is valid but holds only lo, so there is nothing to compare eth0 with.
	expect_run(run_after(arguments, "lo_rx=1 lo_tx=1"), 0, fresh);
	expect_run(run_after(arguments, "eth0_rx=1000 eth0_tx="), 0, fresh); // an entry cut off
	// No time has passed, so a rate would divide by zero; with an age of -5 below, the elapsed
	// time would be negative.
	expect_run(run_after(arguments, usable, 0), 0, fresh);               // a run in the same second
	expect_run(run_after(arguments, usable, -5), 0, fresh);              // the clock went backwards
}

// 60 interfaces keep a line of about 2 KB: every one gets its rates on the
// second run.
TEST_F(CheckCounterRate, ManyInterfacesAllGetRates) {
	std::ofstream counters(scratch_file());
	counters << "Inter-|   Receive\n face |bytes\n";
	std::string lines;
	std::string records;
	for (int i = 0; i < 60; ++i) {
		// Names run from interface100 to interface159. With three digits each, their alphabetical
		// order is also the order of the loop, so the expected lines match either way.
		std::string name = "interface" + std::to_string(100 + i);
		// The index is appended as digits, so interface107 has 10000007 received and 20000007
		// sent, and an entry mixed up with a neighbour's would not give a rate of 0.
		counters << name << ": 1000000" << i << " 0 0 0 0 0 0 0 2000000" << i << " 0 0 0 0 0 0 0\n";
		lines += "\t\\_[OK] - " + name + ": received 0 B/s, sent 0 B/s\n" + (i < 59 ? "\n" : "");
		records += (i > 0 ? " " : "") + name + "_rx=0B;;;0 " + name + "_tx=0B;;;0";
	}
	// Closing flushes the text; the plugin would otherwise read an incomplete file.
	counters.close();
	const std::vector<std::string> arguments = {"--file", scratch_file()};
	std::string data = data_line(state_file_for(arguments));
	// Checks the test's own premise: with a shorter line it would say nothing about long state
	// lines.
	ASSERT_GT(data.size(), 1023u);
	// Skips three words, "counters", the version and the time, by finding the third blank;
	// run_after puts its own in front of the rest.
	std::string entries = data.substr(data.find(' ', data.find(' ', data.find(' ') + 1) + 1) + 1);
	// The same counters are stored as from 10 s ago, so all 60 interfaces must show rates of 0.
	// One lost from the line would say "counters stored" instead.
	expect_run(run_after(arguments, entries), 0,
		   "[OK] - ok=60, warning=0, critical=0, unknown=0\n" + lines + "|" + records + "\n\n");
}

TEST_F(CheckCounterRate, UnknownInterfacesAndBadInput) {
	// Interfaces named with --interface are reported in the order given: wlan0 comes before lo.
	// The missing one makes the result UNKNOWN, but lo is still handled.
	expect_run(run({"--file", fixtures + "/net_dev", "--interface", "wlan0", "--interface", "lo"}), 3,
		   "[UNKNOWN] - ok=1, warning=0, critical=0, unknown=1\n"
		   "\t\\_[UNKNOWN] - wlan0: no such interface in " + fixtures + "/net_dev\n\n"
		   "\t\\_[OK] - lo: counters stored; rates start with the next run\n\n");
	struct Case {
		std::vector<std::string> arguments;
		std::string out;
	};
	// Here a fault replaces the whole report with a single UNKNOWN line, unlike a missing
	// interface above. The limit in the /dev/zero message is 8 * 1024 * 1024 = 8388608 bytes.
	const Case cases[] = {
		{{"--file", fixtures + "/missing"}, "UNKNOWN - cannot read " + fixtures + "/missing: No such file or directory\n"},
		{{"--file", fixtures + "/net_dev_malformed"}, "UNKNOWN - " + fixtures + "/net_dev_malformed line 3 holds no counters\n"},
		{{"--file", fixtures + "/loadavg"}, "UNKNOWN - " + fixtures + "/loadavg lists no interfaces\n"},
		// Read up to 8 MiB, and not on until the memory is gone.
		{{"--file", "/dev/zero"}, "UNKNOWN - cannot read /dev/zero: it holds more than 8388608 bytes\n"},
		{{"--file", fixtures}, "UNKNOWN - cannot read " + fixtures + ": Is a directory\n"},
		{{"-w", "fast"}, "UNKNOWN - --warning: 'fast': a bound is not a number (see --help)\n"},
		{{"--interface"}, "UNKNOWN - --interface: missing argument (see --help)\n"},
	};
	for (const Case &c : cases) {
		ChildOutcome outcome = run(c.arguments);
		EXPECT_EQ(outcome.exit_status, 3) << c.out;
		EXPECT_EQ(outcome.out, c.out);
	}
	// This plugin prints "(qcplugin)" between its name and the version, which the others tested
	// here do not.
	EXPECT_EQ(run({"-V"}).out, "check_counter_rate (qcplugin) " QCPLUGIN_VERSION "\n");
}

// Each option's line says once that it repeats and what its default is.
TEST_F(CheckCounterRate, Help) {
	expect_run(run({"-h"}), 0,
		   "Usage: check_counter_rate [OPTION]...\n"
		   "\n"
		   "Reports the bytes per second that each network interface received and sent since\n"
		   "the previous run, whose counters it keeps between runs; -w and -c judge these\n"
		   "rates. The first run, or one after a counter went backwards, stores the counters\n"
		   "and reports OK; rates start with the next run.\n"
		   "\n"
		   "Options:\n"
		   "  -w, --warning RANGE   WARNING when a value lies outside RANGE\n"
		   "  -c, --critical RANGE  CRITICAL when a value lies outside RANGE\n"
		   "  -i, --interface NAME  check NAME instead of every interface (repeatable)\n"
		   "  -f, --file PATH       read the counters from PATH (default: /proc/net/dev)\n"
		   "  -t, --timeout SECONDS[:STATE]\n"
		   "                        stop after SECONDS, ending with STATE (default:\n"
		   "                        10:CRITICAL)\n"
		   "      --extra-opts[=SECTION][@FILE]\n"
		   "                        read more options from SECTION of FILE (default:\n"
		   "                        check_counter_rate@/etc/qcplugin/plugins.ini)\n"
		   "  -v, --verbose         report more detail (repeatable)\n"
		   "  -h, --help            print this help and exit\n"
		   "  -V, --version         print the name and version and exit\n"
		   "\n"
		   "A RANGE is 10 (0 to 10), 10: (10 or more), ~:10 (up to 10) or 10:20; after @ a\n"
		   "value alerts inside it instead of outside.\n");
}

} // namespace
