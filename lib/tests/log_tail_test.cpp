// A log changed between runs the ways logs change (appends, a line written
// in parts, rotation, truncation, overlong lines, a file written anew under
// its inode, another device number, late writes to the rotated file, a
// backlog, another owner), each run in a process of its own as a plugin's:
// every run must hand over exactly the lines that are new to it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "internal/log_tail_budget.h"
#include <qcplugin/log_tail.h>
#include <qcplugin/utils_base.h>

namespace {

namespace fs = std::filesystem;
using qc::testing::run_in_child;
using qc::testing::run_until_exit;
using qc::testing::without_line_numbers;

const std::string scratch = "/tmp/qc_log_tail_test_" + std::to_string(getpid());

struct Tail {
	std::string log;
	std::string rotated;
	std::string state;
	bool with_rotated = false;
	unsigned int flags = 0;
	bool commit = true;
	int take = -1; // lines handed over before the plugin stops; -1 for all
	std::uint64_t budget = qc::default_log_tail_budget;
	bool shifted_device = false; // the filesystem came back under another device number
};

void open_context(const Tail &tail) {
	static char name[] = "check_tail";
	static char *argv[] = {name, nullptr};
	setenv("QC_STATE_PATH", tail.state.c_str(), 1);
	vx_init("check_tail", 1, argv);
	vx_enable_state("tail", 1);
}

// Prints each line handed over, "[cut]" before a cut one, a line feed after,
// and then the backlog when there is one.
void print_lines(qc_log_tail *log, int take) {
	qc_log_line line{};
	for (int taken = 0; taken != take && qc_log_tail_next(log, &line); ++taken) {
		std::printf("%s%.*s\n", line.cut ? "[cut]" : "", static_cast<int>(line.length), line.text);
	}
	if (unsigned long long backlog = qc_log_tail_backlog(log); backlog != 0) {
		std::printf("[backlog %llu]\n", backlog);
	}
}

// One run of a plugin over the tail: the lines it was handed, or the failure.
std::string run(const Tail &tail) {
	return run_in_child([&] {
		       open_context(tail);
		       qc::set_log_tail_budget(tail.budget);
		       if (tail.shifted_device) {
			       setenv("QC_TEST_DEVICE_SHIFT", "1", 1);
		       }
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
	bool needs_root = false; // to give files to another user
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
void shifted_device(Tail &t) { t.shifted_device = true; }
void no_follow(Tail &t) { t.flags |= QC_LOG_TAIL_NO_FOLLOW; }

const std::string longest(QC_LOG_TAIL_MAX_LINE, 'x');

// Lines `from` to `to` (not included) of a log of numbered 1000-byte lines.
std::string numbered(int from, int to) {
	std::string lines;
	for (int i = from; i < to; ++i) {
		std::string line = "line " + std::to_string(i) + " ";
		lines += line + std::string(999 - line.size(), '.') + "\n";
	}
	return lines;
}

// One run reads what a chunk holds and stops (the library reads 64 KiB and
// one byte at a time).
void small_budget(Tail &t) { t.budget = 65536; }

constexpr uid_t other_user = 65534;

void give_to(const std::string &path, uid_t user) { ASSERT_EQ(lchown(path.c_str(), user, 0), 0) << path; }

// The log made a symbolic link to `target`, a file beside it.
void link_log_to(const Tail &t, const std::string &target) {
	fs::remove(t.log);
	fs::create_symlink(target, t.log);
}

// The state as a tail of an earlier version stored it, after `offset` bytes
// of the log: "DEVICE INODE OFFSET INSIDE".
std::function<void(const Tail &)> storing_first_form(unsigned long long offset) {
	return [offset](const Tail &t) {
		struct stat status {};
		ASSERT_EQ(stat(t.log.c_str(), &status), 0);
		const std::string line = std::to_string(status.st_dev) + " " + std::to_string(status.st_ino) + " " +
					 std::to_string(offset) + " 0";
		run_in_child([&] {
			open_context(t);
			vx_state_write_string(0, line.c_str());
			vx_cleanup();
			return 0;
		});
	};
}

const std::string owner_changed_to_other = "failed: its owner changed from user 0 to user 65534 since the last run\n";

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
	{"ALogWrittenAnewUnderItsInodeIsReadWhole",
	 {{appending("ERROR old\nx\n"), "ERROR old\nx\n", whole_first},
	  {[](const Tail &t) { replace(t.log, "ERROR new\nsecond\nthird\n"); }, "ERROR new\nsecond\nthird\n"},
	  {appending("fourth\n"), "fourth\n"}}},
	{"AnotherDeviceNumberIsTheSameLog",
	 {{appending("a\n"), "a\n", whole_first},
	  {appending("b\n"), "b\n", shifted_device},
	  {appending("c\n"), "c\n", shifted_device},
	  {appending("d\n"), "d\n"}}},
	{"AnotherDeviceNumberAfterARotation",
	 {{appending("a\n"), "a\n", whole_first},
	  {rotating("b\n", "c\n"), "b\nc\n",
	   [](Tail &t) {
		   t.with_rotated = true;
		   t.shifted_device = true;
	   }}}},
	{"LateWritesToTheRotatedFileAreRead",
	 {{appending("a\n"), "a\n", whole_first},
	  {rotating("b\n", "c\n"), "b\nc\n", with_rotated},
	  {[](const Tail &t) {
		   append(t.rotated, "late\n");
		   append(t.log, "d\n");
	   },
	   "late\nd\n", with_rotated},
	  {[](const Tail &t) { append(t.rotated, "later\n"); }, "later\n", with_rotated},
	  {rotating("e\n", "f\n"), "e\nf\n", with_rotated}}},
	{"ABacklogIsReadOverTheNextRuns",
	 {{appending("old\n"), ""},
	  {appending(numbered(0, 200)), numbered(0, 65) + "[backlog 135000]\n", small_budget},
	  {appending(""), numbered(65, 130) + "[backlog 70000]\n", small_budget},
	  {appending(""), numbered(130, 195) + "[backlog 5000]\n", small_budget},
	  {appending(""), numbered(195, 200), small_budget}}},
	{"AHoleInTheLogIsPassedOverUnread",
	 {{appending("a\n"), "a\n", whole_first},
	  {[](const Tail &t) {
		   fs::resize_file(t.log, fs::file_size(t.log) + (std::uintmax_t{1} << 40));
		   append(t.log, "rest of the hole\nb\n");
	   },
	   "[cut]\nb\n"}}},
	{"AStateLineOfTheFirstFormIsReadOn",
	 {{appending("a\nb\n"), "a\nb\n", whole_first},
	  {[](const Tail &t) {
		   append(t.log, "c\n");
		   storing_first_form(2)(t);
	   },
	   "b\nc\n"},
	  {appending("d\n"), "d\n"}}},
	{"AnOwnerChangeStopsTheRun",
	 {{appending("a\n"), "a\n", whole_first},
	  {[](const Tail &t) {
		   append(t.log, "b\n");
		   give_to(t.log, other_user);
	   },
	   owner_changed_to_other},
	  {appending("c\n"), owner_changed_to_other}},
	 true},
	{"ARotationMayChangeTheOwner",
	 {{appending("a\n"), "a\n", whole_first},
	  {[](const Tail &t) {
		   rotating("b\n", "c\n")(t);
		   give_to(t.log, other_user);
	   },
	   "b\nc\n", with_rotated},
	  {appending("d\n"), "d\n", with_rotated}},
	 true},
	{"ALinkSwappedToAnotherUsersFileIsNotRead",
	 {{[](const Tail &t) {
		   replace(t.log + ".real", "a\n");
		   give_to(t.log + ".real", other_user);
		   link_log_to(t, "app.log.real");
	   },
	   "a\n", whole_first},
	  {[](const Tail &t) {
		   replace(t.log + ".secret", "password\n");
		   link_log_to(t, "app.log.secret");
	   },
	   "failed: its owner changed from user 65534 to user 0 since the last run\n"}},
	 true},
	{"NoFollowRefusesALinkedLog",
	 {{[](const Tail &t) {
		   replace(t.log + ".real", "a\n");
		   link_log_to(t, "app.log.real");
	   },
	   "failed: a symbolic link\n", no_follow}}},
	{"NoFollowPassesOverALinkedRotatedFile",
	 {{appending("a\n"), "a\n", whole_first},
	  {[](const Tail &t) {
		   append(t.log, "b\n");
		   fs::rename(t.log, t.log + ".old");
		   fs::create_symlink("app.log.old", t.rotated);
		   replace(t.log, "c\n");
	   },
	   "c\n",
	   [](Tail &t) {
		   t.with_rotated = true;
		   t.flags = QC_LOG_TAIL_NO_FOLLOW;
	   }}}},
	{"AMissingLogIsAFailure", {{[](const Tail &) {}, "failed: No such file or directory\n"}}},
	{"ADirectoryIsNoLog",
	 {{[](const Tail &t) { fs::create_directory(t.log); }, "failed: not a regular file\n"}}},
};

class LogTail : public ::testing::TestWithParam<Case> {
protected:
	void TearDown() override { fs::remove_all(scratch); }
};

TEST_P(LogTail, HandsOverWhatIsNew) {
	if (GetParam().needs_root && geteuid() != 0) {
		GTEST_SKIP() << "needs root to give files to another user";
	}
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

// What stands at KEY.lock when a tail opens: a lock file that is not the
// effective user's own regular file is refused, and nothing is made or
// locked through a symbolic link planted there.
TEST(LogTailLock, RefusesALockFileOfAnotherKind) {
	struct Case {
		const char *what;
		std::function<void(const std::string &lock, const std::string &target)> plant;
		std::string message; // after "log_tail.cpp - qc_log_tail_open #N: "
		bool target_planted = false; // else the target must not be made through the link
		bool needs_root = false;
	};
	const std::string dir = scratch + "/lock";
	const std::string euid = std::to_string(geteuid());
	const std::string lock = dir + "/state/" + euid + "/check_tail/tail.lock";
	const std::string target = dir + "/target";
	const Case cases[] = {
		{.what = "a symbolic link to a file of the user",
		 .plant =
			 [](const std::string &at, const std::string &to) {
				 replace(to, "");
				 fs::create_symlink(to, at);
			 },
		 .message = "cannot open lock file " + lock + ": Too many levels of symbolic links",
		 .target_planted = true},
		{.what = "a symbolic link to no file",
		 .plant = [](const std::string &at, const std::string &to) { fs::create_symlink(to, at); },
		 .message = "cannot open lock file " + lock + ": Too many levels of symbolic links"},
		{.what = "a regular file of another user",
		 .plant =
			 [](const std::string &at, const std::string &) {
				 replace(at, "");
				 give_to(at, other_user);
			 },
		 .message = "lock file " + lock + " is not a regular file of the effective user",
		 .needs_root = true},
	};
	fs::create_directories(dir);
	Tail tail{.log = dir + "/app.log", .rotated = "", .state = dir + "/state"};
	append(tail.log, "a\n");
	ASSERT_EQ(run(tail), "");
	for (const Case &c : cases) {
		if (c.needs_root && geteuid() != 0) {
			continue;
		}
		fs::remove(lock);
		fs::remove(target);
		c.plant(lock, target);
		auto outcome = run_until_exit([&] {
			open_context(tail);
			qc_log_tail_close(qc_log_tail_open(tail.log.c_str(), nullptr, 0, nullptr));
		});
		EXPECT_EQ(outcome.exit_status, 3) << c.what;
		EXPECT_EQ(without_line_numbers(outcome.out), "log_tail.cpp - qc_log_tail_open #N: " + c.message) << c.what;
		EXPECT_EQ(fs::exists(target), c.target_planted) << c.what;
	}
	fs::remove_all(scratch);
}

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
