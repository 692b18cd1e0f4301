// check_log_errors run as a monitoring system runs it, on a log the test
// changes between runs, with its whole output and exit status checked.
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"

namespace {

namespace fs = std::filesystem;
using qc::testing::ChildOutcome;
using qc::testing::run_in_child;

const std::string program = CHECK_LOG_ERRORS;

class CheckLogErrors : public ::testing::Test {
protected:
	void SetUp() override {
		char pattern[] = "/tmp/qc_check_log_errors_XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		dir_ = pattern;
		log_ = dir_ + "/app.log";
		std::ofstream(log_) << "ERROR before the first run\n";
	}
	void TearDown() override { fs::remove_all(dir_); }

	ChildOutcome run(std::vector<std::string> arguments) const {
		arguments.insert(arguments.begin(), program);
		return run_in_child([&] {
			setenv("QC_STATE_PATH", (dir_ + "/state").c_str(), 1);
			std::vector<char *> argv;
			for (std::string &argument : arguments) {
				argv.push_back(argument.data());
			}
			argv.push_back(nullptr);
			execv(program.c_str(), argv.data());
			return 127;
		});
	}
	void append(const std::string &text) const { std::ofstream(log_, std::ios::app) << text; }

	std::string dir_;
	std::string log_;
};

const char *const state_names[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// "[STATE] - M of N new lines match in LOG", the subcheck and the records.
std::string result(int status, int matching, int lines, const std::string &log, const std::string &last,
		   const std::string &limits) {
	const std::string state = state_names[status];
	return "[" + state + "] - " + std::to_string(matching) + " of " + std::to_string(lines) + " new lines match in " +
	       log + "\n\t\\_[" + state + "] - " + (last.empty() ? "no new matching line" : "last matching line: " + last) +
	       "\n|matches=" + std::to_string(matching) + ";" + limits + ";0 lines=" + std::to_string(lines) + ";;;0 backlog=0B;;;0\n\n";
}

std::string first_line(const ChildOutcome &outcome) { return outcome.out.substr(0, outcome.out.find('\n')); }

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
		{"", 0, 0, 0, ""}, // the first run starts at the end
		{"ERROR one\nfine\n", 1, 1, 2, "ERROR one"},
		{"ERROR two\nERROR three\nERROR unended", 2, 2, 2, "ERROR three"},
		{"\n", 1, 1, 1, "ERROR unended"},
		{"", 0, 0, 0, ""},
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
	const Case cases[] = {
		{"ERROR x|y\x01z\nfine\n", "ERROR x y z"},
		{"ERROR  " + accents + "\n", "ERROR  " + accents.substr(0, 192) + "..."},
		{"ERROR " + std::string(70000, 'x') + "\n", "ERROR " + std::string(194, 'x') + "..."},
	};
	for (const Case &c : cases) {
		std::ofstream(log_, std::ios::trunc) << c.log;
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
	std::ofstream(log_, std::ios::trunc) << std::string("x\0ERROR 42\nfine\n", 16);
	const std::vector<std::string> matchers[] = {{"--match", "ERROR"}, {"--regex", "ERROR [0-9]+$"}};
	for (const std::vector<std::string> &matcher : matchers) {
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
	ASSERT_EQ(run(match).exit_status, 0);
	std::string lock;
	for (const auto &entry : fs::recursive_directory_iterator(dir_ + "/state")) {
		if (entry.path().extension() == ".lock") {
			lock = entry.path();
		}
	}
	ASSERT_FALSE(lock.empty());
	int held = open(lock.c_str(), O_RDWR | O_CLOEXEC);
	ASSERT_EQ(flock(held, LOCK_EX), 0);
	append("ERROR a\nERROR b\n");
	ChildOutcome outcomes[2];
	std::thread runs[2];
	for (int i = 0; i < 2; ++i) {
		runs[i] = std::thread([&, i] { outcomes[i] = run(match); });
	}
	usleep(300000);
	append("ERROR c\n");
	close(held);
	for (std::thread &r : runs) {
		r.join();
	}
	std::vector<std::string> lines = {first_line(outcomes[0]), first_line(outcomes[1])};
	std::sort(lines.begin(), lines.end());
	EXPECT_EQ(lines, (std::vector<std::string>{"[OK] - 0 of 0 new lines match in " + log_,
						   "[OK] - 3 of 3 new lines match in " + log_}));
}

} // namespace
