// check_log_errors run as a monitoring system runs it, on a log the test
// changes between runs, with its whole output and exit status checked.
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child_process.h"
#include "program_run.h"
#include "temporary_directory.h"

namespace {

namespace fs = std::filesystem;
using qc::testing::ChildOutcome;
using qc::testing::run_program;

const std::string program = CHECK_LOG_ERRORS;
// The same plugin with stand-ins for syncs, reads, device numbers and the
// budget, steered by QC_TEST_* variables (lib/tests/support/log_stand_ins.cpp).
const std::string stand_ins = CHECK_LOG_ERRORS_STAND_INS;

class CheckLogErrors : public ::testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(scratch_.made());
		log_ = dir_ + "/app.log";
		std::ofstream(log_) << "ERROR before the first run\n";
	}

	// Runs the plugin with its state kept in the test's directory, then
	// `environment` set.
	ChildOutcome run(const std::vector<std::string> &arguments, std::vector<std::string> environment = {},
			 const std::string &plugin = program) const {
		environment.insert(environment.begin(), "QC_STATE_PATH=" + dir_ + "/state");
		return run_program(plugin, arguments, environment);
	}
	void append(const std::string &text) const { std::ofstream(log_, std::ios::app) << text; }

	qc::testing::TemporaryDirectory scratch_{"/tmp/qc_check_log_errors_"};
	const std::string &dir_ = scratch_.path();
	std::string log_;
};

// Indexed by the exit status of the plugin.
const char *const state_names[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// "[STATE] - M of N new lines match in LOG", the subcheck and the records.
std::string result(int status, int matching, int lines, const std::string &log, const std::string &last,
		   const std::string &limits) {
	const std::string state = state_names[status];
	return "[" + state + "] - " + std::to_string(matching) + " of " + std::to_string(lines) + " new lines match in " +
	       log + "\n\t\\_[" + state + "] - " + (last.empty() ? "no new matching line" : "last matching line: " + last) +
	       "\n|matches=" + std::to_string(matching) + ";" + limits + ";0 lines=" + std::to_string(lines) +
	       ";;;0 backlog=0B;;;0\n\n";
}

std::string first_line(const ChildOutcome &outcome) { return outcome.out.substr(0, outcome.out.find('\n')); }

// The value of the performance-data record `label` ("matches", "backlog"),
// or -1 when the output holds none (a run that ended without a result).
long long record(const ChildOutcome &outcome, const std::string &label) {
	std::size_t at = outcome.out.find(" " + label + "=");
	at = at != std::string::npos ? at : outcome.out.find("|" + label + "=");
	return at != std::string::npos ? std::stoll(outcome.out.substr(at + label.size() + 2)) : -1;
}

TEST_F(CheckLogErrors, CountsNewMatchesAgainstThresholds) {
	const std::vector<std::string> match = {"--file", log_, "--match", "ERROR", "-w", "0", "-c", "1"};
	struct Step {
		std::string appended;
		int status;
		int matching;
		int lines;
		std::string last;
	};
	const Step steps[] = {
		{.appended = "", .status = 0, .matching = 0, .lines = 0, .last = ""}, // the first run starts at the end
		{.appended = "ERROR one\nfine\n", .status = 1, .matching = 1, .lines = 2, .last = "ERROR one"},
		{.appended = "ERROR two\nERROR three\nERROR unended", .status = 2, .matching = 2, .lines = 2,
		 .last = "ERROR three"},
		{.appended = "\n", .status = 1, .matching = 1, .lines = 1, .last = "ERROR unended"},
		{.appended = "", .status = 0, .matching = 0, .lines = 0, .last = ""},
	};
	int number = 0;
	for (const Step &step : steps) {
		append(step.appended);
		ChildOutcome outcome = run(match);
		EXPECT_EQ(outcome.exit_status, step.status) << "run " << ++number;
		EXPECT_EQ(outcome.out, result(step.status, step.matching, step.lines, log_, step.last, "0;1")) << "run " << number;
		EXPECT_EQ(outcome.err, "");
	}
}

// What happens to logs and the machines they are on, each an event between
// runs of one command line: the matches counted over all runs must be the
// matching lines the log gained, none missed and, where the log is known,
// none counted twice.
struct EventRun {
	std::function<void(const std::string &log)> change;
	std::vector<std::string> environment; // QC_TEST_* settings of the stand-ins
	int status;
	long long matches;    // -1 where timing decides how the runs share them
	bool backlog = false; // the run leaves bytes for the next one
};

struct Event {
	const char *what;
	std::vector<std::string> arguments; // after --file LOG --match ERROR
	std::vector<EventRun> runs;         // the first, before any change, starts at the log's end
	long long truth;                    // matching lines the log gained after the first run
	long long again = 0;                // of them handed over a second time, since storing failed
};

void nothing(const std::string &) {}

void add(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::app) << text; }

// Numbered lines of 100 bytes, every tenth an ERROR: 200 KiB and more hold
// several chunks of the tail.
std::string burst(int lines) {
	std::string text;
	for (int i = 0; i < lines; ++i) {
		std::string line = (i % 10 == 0 ? "ERROR " : "INFO ") + std::to_string(i) + " ";
		text += line + std::string(99 - line.size(), '.') + "\n";
	}
	return text;
}

const std::vector<std::string> small_budget = {"QC_TEST_LOG_TAIL_BUDGET=65536"};
// Ten chunks take 1.5 s to read: more than -t 1 gives a run.
const std::vector<std::string> slow_reads = {"QC_TEST_READ_DELAY_MS=150"};

const Event events[] = {
	{.what = "a log written anew under its inode",
	 .arguments = {},
	 .runs = {{.change = nothing, .environment = {}, .status = 0, .matches = 0},
		  {.change = [](const std::string &log) { std::ofstream(log, std::ios::trunc) << burst(120); },
		   .environment = {}, .status = 0, .matches = 12}},
	 .truth = 12},
	{.what = "the filesystem back under another device number",
	 .arguments = {},
	 .runs = {{.change = nothing, .environment = {}, .status = 0, .matches = 0},
		  {.change = [](const std::string &log) { add(log, "ERROR a\nfine\n"); },
		   .environment = {"QC_TEST_DEVICE_SHIFT=7"}, .status = 0, .matches = 1},
		  {.change = [](const std::string &log) { add(log, "ERROR b\n"); },
		   .environment = {"QC_TEST_DEVICE_SHIFT=7"}, .status = 0, .matches = 1}},
	 .truth = 2},
	{.what = "writes to the rotated file before the application reopens its log",
	 .arguments = {"--rotated", "ROTATED"},
	 .runs = {{.change = nothing, .environment = {}, .status = 0, .matches = 0},
		  {.change = [](const std::string &log) {
			   add(log, "ERROR 1\n");
			   fs::rename(log, log + ".1");
			   std::ofstream(log) << "ERROR 2\n";
		   },
		   .environment = {}, .status = 0, .matches = 2},
		  {.change = [](const std::string &log) {
			   add(log + ".1", "ERROR late\n");
			   add(log, "fine\n");
		   },
		   .environment = {}, .status = 0, .matches = 1},
		  {.change = [](const std::string &log) { add(log + ".1", "ERROR later\n"); },
		   .environment = {}, .status = 0, .matches = 1}},
	 .truth = 4},
	{.what = "a burst larger than what a run reads",
	 .arguments = {},
	 .runs = {{.change = nothing, .environment = small_budget, .status = 0, .matches = 0},
		  {.change = [](const std::string &log) { add(log, burst(2000)); },
		   .environment = small_budget, .status = 0, .matches = -1, .backlog = true},
		  {.change = nothing, .environment = small_budget, .status = 0, .matches = -1, .backlog = true},
		  {.change = nothing, .environment = small_budget, .status = 0, .matches = -1, .backlog = true},
		  {.change = nothing, .environment = small_budget, .status = 0, .matches = -1}},
	 .truth = 200},
	{.what = "a terabyte hole made by the log's owner",
	 .arguments = {"-t", "1"},
	 .runs = {{.change = nothing, .environment = {}, .status = 0, .matches = 0},
		  {.change = [](const std::string &log) {
			   fs::resize_file(log, fs::file_size(log) + (std::uintmax_t{1} << 40));
			   add(log, "\nERROR after the hole\n");
		   },
		   .environment = {}, .status = 0, .matches = 1}},
	 .truth = 1},
	{.what = "a burst slower to read than the timeout allows",
	 .arguments = {"-t", "1"},
	 .runs = {{.change = nothing, .environment = {}, .status = 0, .matches = 0},
		  {.change = [](const std::string &log) { add(log, burst(6500)); },
		   .environment = slow_reads, .status = 0, .matches = -1, .backlog = true},
		  {.change = nothing, .environment = {}, .status = 0, .matches = -1}},
	 .truth = 650},
	{.what = "the timeout during the directory sync after the result",
	 .arguments = {"-w", "0", "-t", "1"},
	 .runs = {{.change = nothing, .environment = {}, .status = 0, .matches = 0},
		  {.change = [](const std::string &log) { add(log, "ERROR disk full\n"); },
		   .environment = {"QC_TEST_DIRECTORY_SYNC_DELAY_MS=1500"}, .status = 1, .matches = 1},
		  {.change = nothing, .environment = {}, .status = 0, .matches = 0}},
	 .truth = 1},
	{.what = "the timeout during the state file's sync after the result",
	 .arguments = {"-w", "0", "-t", "1"},
	 .runs = {{.change = nothing, .environment = {}, .status = 0, .matches = 0},
		  {.change = [](const std::string &log) { add(log, "ERROR disk full\n"); },
		   .environment = {"QC_TEST_FILE_SYNC_DELAY_MS=1500"}, .status = 1, .matches = 1},
		  {.change = nothing, .environment = {}, .status = 1, .matches = 1}},
	 .truth = 1,
	 .again = 1},
};

class CheckLogErrorsEvents : public CheckLogErrors, public ::testing::WithParamInterface<Event> {};

TEST_P(CheckLogErrorsEvents, CountEachMatchingLineOnce) {
	const Event &event = GetParam();
	std::vector<std::string> arguments = {"--file", log_, "--match", "ERROR"};
	for (const std::string &argument : event.arguments) {
		arguments.push_back(argument == "ROTATED" ? log_ + ".1" : argument);
	}
	long long counted = 0;
	int number = 0;
	for (const EventRun &step : event.runs) {
		step.change(log_);
		ChildOutcome outcome = run(arguments, step.environment, stand_ins);
		long long matches = record(outcome, "matches");
		long long backlog = record(outcome, "backlog");
		EXPECT_EQ(outcome.exit_status, step.status) << "run " << ++number << ": " << outcome.out;
		if (step.matches >= 0) {
			EXPECT_EQ(matches, step.matches) << "run " << number;
		}
		EXPECT_EQ(backlog > 0, step.backlog) << "run " << number << ": " << outcome.out;
		if (backlog > 0) {
			EXPECT_NE(first_line(outcome).find("; " + std::to_string(backlog) + " bytes left for the next run"),
				  std::string::npos)
				<< first_line(outcome);
		}
		counted += matches > 0 ? matches : 0;
	}
	EXPECT_EQ(counted, event.truth + event.again);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckLogErrorsEvents, ::testing::ValuesIn(events), qc::testing::case_name<Event>);

// A log reached through a link that the owner of the log's directory points
// at a file the monitoring user may read: the file is not read, and the run
// says why; --no-follow refuses the link outright.
TEST_F(CheckLogErrors, ALinkPointedAtAnotherUsersFileIsNotRead) {
	if (geteuid() != 0) {
		GTEST_SKIP() << "needs root to give the log to another user";
	}
	const std::string logs = dir_ + "/logs";
	const std::string link = logs + "/app.log";
	fs::create_directory(logs);
	std::ofstream(logs + "/app-1.log") << "ERROR boot\n";
	ASSERT_EQ(chown(logs.c_str(), 65534, 65534), 0);
	ASSERT_EQ(chown((logs + "/app-1.log").c_str(), 65534, 65534), 0);
	fs::create_symlink("app-1.log", link);
	const std::vector<std::string> arguments = {"--file", link, "--match", "password"};
	EXPECT_EQ(run(arguments).exit_status, 0);

	const std::string secret = dir_ + "/secret";
	std::ofstream(secret) << "root:password=hunter2\n";
	fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
	fs::remove(link);
	fs::create_symlink(secret, link);
	ChildOutcome swapped = run(arguments);
	EXPECT_EQ(swapped.out,
		  "UNKNOWN - cannot read " + link + ": its owner changed from user 65534 to user 0 since the last run\n");
	EXPECT_EQ(swapped.exit_status, 3);

	std::vector<std::string> refused = arguments;
	refused.push_back("--no-follow");
	ChildOutcome outright = run(refused);
	EXPECT_EQ(outright.out, "UNKNOWN - cannot read " + link + ": a symbolic link\n");
	EXPECT_EQ(outright.exit_status, 3);
}

// Two sets of arguments follow the same log, one naming the rotated file.
TEST_F(CheckLogErrors, RotationAndTruncationStartAgain) {
	const std::vector<std::string> plain = {"--file", log_, "--regex", "^E[A-Z]+ [0-9]+$", "--all"};
	std::vector<std::string> rotated = plain;
	rotated.insert(rotated.end(), {"--rotated", log_ + ".1"});
	struct Step {
		std::string change;
		std::string plain;
		std::string rotated;
	};
	// After the rotation the plain run sees only the new file, where "WARN 4" does not match: 1 of
	// 2. The other run first reads the two lines added before the rename, of which "ERROR 1"
	// matches: 2 of 4.
	const Step steps[] = {
		{"", "0 of 1", "0 of 1"},
		{"rotate", "1 of 2", "2 of 4"},
		{"truncate", "1 of 1", "1 of 1"},
	};
	for (const Step &step : steps) {
		if (step.change == "rotate") {
			append("ERROR 1\nwarning\n");
			fs::rename(log_, log_ + ".1");
			std::ofstream(log_) << "ERROR 3\nWARN 4\n";
		} else if (step.change == "truncate") {
			// The 8 bytes written here are fewer than the 15 already read, so the log now ends
			// before the stored place.
			std::ofstream(log_, std::ios::trunc) << "ERROR 5\n";
		}
		EXPECT_EQ(first_line(run(plain)), "[OK] - " + step.plain + " new lines match in " + log_) << step.change;
		EXPECT_EQ(first_line(run(rotated)), "[OK] - " + step.rotated + " new lines match in " + log_) << step.change;
	}
}

// The last matching line is outside text: it cannot add lines or
// performance data, and a long one is shown cut on a character's start.
TEST_F(CheckLogErrors, ShowsTheLastMatchSafelyAndShort) {
	struct Case {
		std::string log;
		std::string shown;
	};
	std::string accents;
	for (int i = 0; i < 150; ++i) {
		accents += "\xc3\xa9";
	}
	// The second case has 7 bytes before its two-byte characters, so a cut at 200 would split one;
	// it moves back to 199, which leaves 192 bytes of accents. In the third, 6 + 194 bytes fill
	// the 200 exactly.
	const Case cases[] = {
		{"ERROR x|y\x01z\nfine\n", "ERROR x y z"},
		{"ERROR  " + accents + "\n", "ERROR  " + accents.substr(0, 192) + "..."},
		{"ERROR " + std::string(70000, 'x') + "\n", "ERROR " + std::string(194, 'x') + "..."},
	};
	for (const Case &c : cases) {
		std::ofstream(log_, std::ios::trunc) << c.log;
		// Without stored state each case is a first run again, in which --all counts the whole
		// log.
		fs::remove_all(dir_ + "/state");
		ChildOutcome outcome = run({"--file", log_, "--match", "ERROR", "--all"});
		EXPECT_EQ(outcome.out.substr(0, outcome.out.find("\n|")),
			  first_line(outcome) + "\n\t\\_[OK] - last matching line: " + c.shown);
		EXPECT_EQ(outcome.exit_status, 0);
	}
}

// A NUL byte that a writer of the log puts before the text must hide it
// from neither --match nor --regex, nor from what the output shows.
TEST_F(CheckLogErrors, ANulByteInALineHidesNothing) {
	// The length is given because the NUL would otherwise end the string after "x".
	std::ofstream(log_, std::ios::trunc) << std::string("x\0ERROR 42\nfine\n", 16);
	const std::vector<std::string> matchers[] = {{"--match", "ERROR"}, {"--regex", "ERROR [0-9]+$"}};
	for (const std::vector<std::string> &matcher : matchers) {
		// The two matchers are different sets of arguments, so the second run is a first run too
		// and reads the same two lines.
		std::vector<std::string> arguments = {"--file", log_, "--all", "-w", "0"};
		arguments.insert(arguments.end(), matcher.begin(), matcher.end());
		ChildOutcome outcome = run(arguments);
		EXPECT_EQ(outcome.out, result(1, 1, 2, log_, "x ERROR 42", "0;")) << matcher[0];
		EXPECT_EQ(outcome.exit_status, 1) << matcher[0];
	}
}

TEST_F(CheckLogErrors, RefusesBadArgumentsWithStatus3) {
	struct Case {
		std::vector<std::string> arguments;
		std::string out;
	};
	// The bar and the newline in the arguments must come out as blanks, or they could start
	// performance data or another line. The reason for the bad expression is in the C library's
	// own words.
	const Case cases[] = {
		{{"--file", log_, "--regex", "a(|\n"}, "UNKNOWN - --regex: 'a(  ': Unmatched ( or \\( (see --help)\n"},
		{{"--file", log_, "--regex", "a", "--match", "b"}, "UNKNOWN - give one of --match and --regex (see --help)\n"},
		{{"--file", log_}, "UNKNOWN - give one of --match and --regex (see --help)\n"},
		{{"--match", "x"}, "UNKNOWN - --file: required, but not given (see --help)\n"},
		{{"--file", dir_ + "/missing|\n", "-m", "x"},
		 "UNKNOWN - cannot read " + dir_ + "/missing  : No such file or directory\n"},
		{{"--file", dir_, "-m", "x"}, "UNKNOWN - cannot read " + dir_ + ": not a regular file\n"},
	};
	for (const Case &c : cases) {
		ChildOutcome outcome = run(c.arguments);
		EXPECT_EQ(outcome.exit_status, 3) << c.out;
		EXPECT_EQ(outcome.out, c.out);
	}
}

// Two runs that start while a third holds the log's state: each waits, and
// the lines are counted by one of them only.
TEST_F(CheckLogErrors, RunsAtOnceCountEachLineOnce) {
	const std::vector<std::string> match = {"--file", log_, "--match", "ERROR"};
	// This run stores the log's end as the place to go on from and creates the lock file that is
	// looked for below.
	ASSERT_EQ(run(match).exit_status, 0);
	std::string lock;
	for (const auto &entry : fs::recursive_directory_iterator(dir_ + "/state")) {
		if (entry.path().extension() == ".lock") {
			lock = entry.path();
		}
	}
	ASSERT_FALSE(lock.empty());
	// O_CLOEXEC keeps the descriptor out of the started programs. If they inherited it,
	// close(held) would not release the lock and both would wait for it without end.
	int held = open(lock.c_str(), O_RDWR | O_CLOEXEC);
	ASSERT_EQ(flock(held, LOCK_EX), 0);
	append("ERROR a\nERROR b\n");
	ChildOutcome outcomes[2];
	std::thread runs[2];
	for (int i = 0; i < 2; ++i) {
		runs[i] = std::thread([&, i] { outcomes[i] = run(match); });
	}
	// Gives both runs time to reach the lock. A slower one does not fail the test, since the
	// expected counts are the same.
	usleep(300000);
	// Added before the lock is released, so the run that gets it first must find three lines, not
	// the two that were there when it started.
	append("ERROR c\n");
	close(held);
	for (std::thread &r : runs) {
		r.join();
	}
	std::vector<std::string> lines = {first_line(outcomes[0]), first_line(outcomes[1])};
	// Either run may get the lock first, so the results are compared in sorted order.
	std::sort(lines.begin(), lines.end());
	EXPECT_EQ(lines, (std::vector<std::string>{"[OK] - 0 of 0 new lines match in " + log_,
						   "[OK] - 3 of 3 new lines match in " + log_}));
}

} // namespace
