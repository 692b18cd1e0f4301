// A log changed between runs the ways logs change (appends, a line written
// in parts, rotation, truncation, overlong lines), each run in a process of
// its own as a plugin's: every run must hand over exactly the lines that are
// new to it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include <qcplugin/log_tail.h>
#include <qcplugin/utils_base.h>

namespace {

namespace fs = std::filesystem;
using qc::testing::run_in_child;

const std::string scratch = "/tmp/qc_log_tail_test_" + std::to_string(getpid());

struct Tail {
	std::string log;
	std::string rotated;
	std::string state;
	bool with_rotated = false;
	unsigned int flags = 0;
	bool commit = true;
	int take = -1; // lines handed over before the plugin stops; -1 for all
};

void open_context(const Tail &tail) {
	static char name[] = "check_tail";
	static char *argv[] = {name, nullptr};
	setenv("QC_STATE_PATH", tail.state.c_str(), 1);
	vx_init("check_tail", 1, argv);
	vx_enable_state("tail", 1);
}

// Prints each line handed over, "[cut]" before a cut one, a line feed after.
void print_lines(qc_log_tail *log, int take) {
	qc_log_line line{};
	for (int taken = 0; taken != take && qc_log_tail_next(log, &line); ++taken) {
		std::printf("%s%.*s\n", line.cut ? "[cut]" : "", static_cast<int>(line.length), line.text);
	}
}

// One run of a plugin over the tail: the lines it was handed, or the failure.
std::string run(const Tail &tail) {
	return run_in_child([&] {
		       open_context(tail);
		       const char *failure = nullptr;
		       qc_log_tail *log = qc_log_tail_open(tail.log.c_str(), tail.with_rotated ? tail.rotated.c_str() : nullptr,
							   tail.flags, &failure);
		       if (log == nullptr) {
			       std::printf("failed: %s\n", failure);
			       return 0;
		       }
		       print_lines(log, tail.take);
		       if (tail.commit) {
			       qc_log_tail_commit(log);
		       }
		       qc_log_tail_close(log);
		       vx_cleanup();
		       return 0;
	       })
		.out;
}

void append(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::app) << text; }
void replace(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::trunc) << text; }

// A change to the log before a run, the run's settings, and what it hands over.
struct Step {
	std::function<void(const Tail &)> change;
	std::string handed;
	std::function<void(Tail &)> settings = [](Tail &) {};
};

struct Case {
	const char *name;
	std::vector<Step> steps;
};

std::function<void(const Tail &)> appending(std::string text) {
	return [text](const Tail &t) { append(t.log, text); };
}

// The log renamed to the rotated name and a new log begun with `text`.
std::function<void(const Tail &)> rotating(std::string unread, std::string text) {
	return [unread, text](const Tail &t) {
		append(t.log, unread);
		fs::rename(t.log, t.rotated);
		replace(t.log, text);
	};
}

void with_rotated(Tail &t) { t.with_rotated = true; }
void whole_first(Tail &t) { t.flags = QC_LOG_TAIL_WHOLE_FIRST; }

const std::string longest(QC_LOG_TAIL_MAX_LINE, 'x');

const Case cases[] = {
	{"AppendsAreHandedOverOnce",
	 {{appending("old\n"), ""}, {appending("a\nb\n"), "a\nb\n"}, {appending("c\n"), "c\n"}, {appending(""), ""}}},
	{"ALineWrittenInPartsWaitsForItsEnd",
	 {{appending("old\npar"), ""}, {appending("t"), ""}, {appending("ial\nnext"), "partial\n"}, {appending("\n"), "next\n"}}},
	{"TheWholeFileOnRequestOnTheFirstRunOnly",
	 {{appending("a\nb\n"), "a\nb\n", whole_first}, {appending("c\n"), "c\n", whole_first}}},
	{"AnEmptyLogAndEmptyLines", {{appending(""), "", whole_first}, {appending("\n\nx\n"), "\n\nx\n"}}},
	{"TruncationStartsAgain", {{appending("a\nbb\n"), "a\nbb\n", whole_first}, {[](const Tail &t) { replace(t.log, "c\n"); }, "c\n"}}},
	{"RotationWithoutTheRotatedFileReadsTheNewLog",
	 {{appending("a\n"), "a\n", whole_first}, {rotating("lost\n", "c\n"), "c\n"}}},
	{"RotationFinishesTheRotatedFileFirst",
	 {{appending("a\n"), "a\n", whole_first},
	  {rotating("b\nunended", "c\n"), "b\nunended\nc\n", with_rotated},
	  {appending("d\n"), "d\n", with_rotated}}},
	{"ARotatedFileOfAnotherIdentityIsPassedOver",
	 {{appending("a\n"), "a\n", whole_first},
	  {[](const Tail &t) {
		   rotating("lost\n", "")(t);
		   fs::rename(t.rotated, t.rotated + ".2");
		   rotating("other\n", "c\n")(t);
	   },
	   "c\n", with_rotated}}},
	{"LinesNotHandledAreHandedOverAgain",
	 {{appending("old\n"), ""},
	  {appending("a\nb\n"), "a\nb\n", [](Tail &t) { t.commit = false; }},
	  {appending("c\n"), "a\n", [](Tail &t) { t.take = 1; }},
	  {appending(""), "b\nc\n"}}},
	{"StoppingInsideTheRotatedFileGoesOnThere",
	 {{appending("a\n"), "a\n", whole_first},
	  {rotating("b\nc\n", "d\n"), "b\n",
	   [](Tail &t) {
		   t.with_rotated = true;
		   t.take = 1;
	   }},
	  {appending(""), "c\nd\n", with_rotated}}},
	{"OverlongLinesAreCutAndCountedOnce",
	 {{appending(longest + "\n" + longest + "yz\nshort\n"), longest + "\n[cut]" + longest + "\nshort\n", whole_first},
	  {appending(longest + "12345"), "[cut]" + longest + "\n"},
	  {appending("67\nafter\n"), "after\n"}}},
	{"AFirstRunInsideAnOverlongLineSkipsItsRest",
	 {{appending("a\n" + longest + longest), ""}, {appending("rest\nb\n"), "b\n"}}},
	{"AMissingLogIsAFailure", {{[](const Tail &) {}, "failed: No such file or directory\n"}}},
	{"ADirectoryIsNoLog",
	 {{[](const Tail &t) { fs::create_directory(t.log); }, "failed: not a regular file\n"}}},
};

class LogTail : public ::testing::TestWithParam<Case> {
protected:
	void TearDown() override { fs::remove_all(scratch); }
};

TEST_P(LogTail, HandsOverWhatIsNew) {
	const std::string dir = scratch + "/" + GetParam().name;
	fs::create_directories(dir);
	Tail tail{.log = dir + "/app.log", .rotated = dir + "/app.log.1", .state = dir + "/state"};
	int number = 0;
	for (const Step &step : GetParam().steps) {
		Tail settings = tail;
		step.settings(settings);
		step.change(settings);
		EXPECT_EQ(run(settings), step.handed) << "run " << ++number;
	}
}

INSTANTIATE_TEST_SUITE_P(Table, LogTail, ::testing::ValuesIn(cases),
			 [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// One run that reads all lines and stores its place, its lines marked with
// `mark`; `holding` is written once it holds the tail.
void read_all(const Tail &tail, const char *mark, int holding) {
	open_context(tail);
	qc_log_tail *log = qc_log_tail_open(tail.log.c_str(), nullptr, 0, nullptr);
	if (holding >= 0) {
		EXPECT_EQ(write(holding, "!", 1), 1);
		// The other run starts now, and would see the same lines unless it
		// waits for this one.
		usleep(300000);
	}
	qc_log_line line{};
	while (qc_log_tail_next(log, &line)) {
		std::printf("%s %s\n", mark, line.text);
	}
	std::fflush(stdout);
	qc_log_tail_commit(log);
	qc_log_tail_close(log);
	vx_cleanup();
}

// A second run that starts while the first holds the tail waits, then reads
// on from where the first stopped: no line is handed to both.
TEST(LogTailRuns, ARunThatStartsDuringAnotherWaitsAndReadsOn) {
	const std::string dir = scratch + "/concurrent";
	fs::create_directories(dir);
	Tail tail{.log = dir + "/app.log", .rotated = "", .state = dir + "/state"};
	append(tail.log, "old\n");
	EXPECT_EQ(run(tail), "");
	append(tail.log, "a\nb\n");
	auto outcome = run_in_child([&] {
		int holding[2];
		if (pipe(holding) != 0) {
			return 1;
		}
		pid_t first = fork();
		if (first == 0) {
			close(holding[0]);
			read_all(tail, "first", holding[1]);
			_exit(0);
		}
		close(holding[1]);
		char held = 0;
		if (read(holding[0], &held, 1) != 1) {
			return 1;
		}
		append(tail.log, "c\n");
		read_all(tail, "second", -1);
		int status = 0;
		waitpid(first, &status, 0);
		return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
	});
	EXPECT_EQ(outcome.exit_status, 0);
	// The first run read to the size the log had when it opened it.
	EXPECT_EQ(outcome.out, "first a\nfirst b\nsecond c\n");
	fs::remove_all(scratch);
}

} // namespace
