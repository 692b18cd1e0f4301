// The time limit of a run, in child processes: the exact line, the status,
// and that the process ends safely whatever it was doing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <csignal>
#include <string>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child_process.h"
#ifdef QC_FAILING_ALLOCATOR
#include "failing_allocator.h"
#endif
#include "internal/timeout_timer.h"
#include <qcplugin/options.h>
#include <qcplugin/timeout.h>
#include <qcplugin/utils_base.h>

namespace {

using qc::testing::ChildOutcome;
using qc::testing::run_until_exit;

// Waits far longer than any timer in these tests.
void idle() {
	for (int i = 0; i < 100; ++i) {
		usleep(100000);
	}
}

struct TimeoutCase {
	const char *what;
	std::function<void()> setup; // runs in the child before the timer is armed
	const char *expected_stdout;
	int expected_status;
};

const std::string long_stage(300, 's');

const TimeoutCase cases[] = {
	{"named plugin without stage", [] { vx_init("check_sleepy", 0, nullptr); },
	 "CRITICAL - check_sleepy timed out after 7 s\n", STATE_CRITICAL},
	{"stage and timeout state",
	 [] {
		 vx_init("check_sleepy", 0, nullptr);
		 timeout_state = STATE_UNKNOWN;
		 qc_timeout_stage("reading /proc/net/dev");
	 },
	 "UNKNOWN - check_sleepy timed out after 7 s while reading /proc/net/dev\n", STATE_UNKNOWN},
	{"stage cleared",
	 [] {
		 vx_init("check_sleepy", 0, nullptr);
		 qc_timeout_stage("connecting");
		 qc_timeout_stage(nullptr);
	 },
	 "CRITICAL - check_sleepy timed out after 7 s\n", STATE_CRITICAL},
	{"line breaks and bars in stage and name",
	 [] {
		 vx_init("check\nsleepy", 0, nullptr);
		 qc_timeout_stage("reading a\r\nb|c=1\t\x7f");
	 },
	 "CRITICAL - check_sleepy timed out after 7 s while reading a__b_c=1__\n", STATE_CRITICAL},
	{"long stage cut at 200 bytes",
	 [] {
		 vx_init("check_sleepy", 0, nullptr);
		 qc_timeout_stage(long_stage.c_str());
	 },
	 "", STATE_CRITICAL}, // expected text built in the test below
	{"without context the program name", [] { timeout_state = STATE_WARNING; },
	 "WARNING - timeout_test timed out after 7 s\n", STATE_WARNING},
	{"output still buffered is dropped",
	 [] {
		 vx_init("check_sleepy", 0, nullptr);
		 std::printf("OK - half a line");
	 },
	 "CRITICAL - check_sleepy timed out after 7 s\n", STATE_CRITICAL},
};

class TimeoutLine : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(TimeoutLine, EndsWithTheLineAndTheTimeoutState) {
	const TimeoutCase &c = GetParam();
	std::string expected = c.expected_stdout;
	if (expected.empty()) {
		expected = "CRITICAL - check_sleepy timed out after 7 s while " + long_stage.substr(0, 200) + "\n";
	}
	ChildOutcome outcome = run_until_exit([&c] {
		c.setup();
		qc::arm_timeout(7, 2000);
		idle();
	});
	EXPECT_EQ(outcome.out, expected);
	EXPECT_EQ(outcome.err, "");
	EXPECT_EQ(outcome.exit_status, c.expected_status);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeoutLine, ::testing::ValuesIn(cases), qc::testing::case_name<TimeoutCase>);

// The line is composed in rooms of fixed size: the longest name and stage
// with the widest number of seconds and the longest state a timeout may
// have fill them, and longer ones are cut.
TEST(Timeout, TheFullestLineIsWholeAndLongerPartsAreCut) {
	const std::string long_name(300, 'n');
	ChildOutcome outcome = run_until_exit([&long_name] {
		vx_init(long_name.c_str(), 0, nullptr);
		qc_timeout_stage(long_stage.c_str());
		qc::arm_timeout(4294967295U, 2000);
		idle();
	});
	EXPECT_EQ(outcome.out, "CRITICAL - " + long_name.substr(0, 200) + " timed out after 4294967295 s while " +
				       long_stage.substr(0, 200) + "\n");
	EXPECT_EQ(outcome.exit_status, STATE_CRITICAL);
}

TEST(Timeout, ZeroDisarms) {
	ChildOutcome outcome = run_until_exit([] {
		qc::arm_timeout(1, 2000);
		qc_timeout_start(0);
		usleep(20000);
	});
	EXPECT_EQ(outcome.out, "");
	EXPECT_EQ(outcome.exit_status, 0);
}

TEST(Timeout, ArmingAgainReplacesTheTimer) {
	ChildOutcome outcome = run_until_exit([] {
		vx_init("check_sleepy", 0, nullptr);
		qc::arm_timeout(1, 2000);
		qc::arm_timeout(2, 30000);
		idle();
	});
	EXPECT_EQ(outcome.out, "CRITICAL - check_sleepy timed out after 2 s\n");
}

// Seconds beyond 4294 are more than 2^32 microseconds: a timer computed in
// 32 bits would fire within the first second (4295 s after 32 ms). The
// timer is read back at once, without waiting for it.
TEST(Timeout, LongTimeoutsArmTheTimerWithTheirSeconds) {
	struct Row {
		const char *what;
		unsigned int seconds;
		bool through_option; // -t SECONDS, else qc_timeout_start(SECONDS)
	};
	const Row rows[] = {
		{"qc_timeout_start past 2^32 microseconds", 4295, false},
		{"-t past 2^32 microseconds", 4295, true},
		{"qc_timeout_start with the most seconds", 4294967295U, false},
		{"-t with the most seconds", 4294967295U, true},
	};
	for (const Row &row : rows) {
		ChildOutcome outcome = run_until_exit([&row] {
			std::string seconds = std::to_string(row.seconds);
			if (row.through_option) {
				const qc_command_line line = {.name = "check_long", .standard = QC_OPTIONS_TIMEOUT};
				char program[] = "check_long";
				char option[] = "-t";
				char *argv[] = {program, option, seconds.data(), nullptr};
				qc_options_free(qc_options_parse(&line, 3, argv));
			} else {
				qc_timeout_start(row.seconds);
			}
			itimerval left{};
			getitimer(ITIMER_REAL, &left);
			qc_timeout_start(0);
			std::printf("%lld", static_cast<long long>(left.it_value.tv_sec));
		});
		EXPECT_EQ(outcome.exit_status, 0) << row.what << ": " << outcome.out;
		// Read a moment after arming: a whole second less, or the full one.
		const long long left = std::atoll(outcome.out.c_str());
		EXPECT_GE(left, static_cast<long long>(row.seconds) - 1) << row.what << ": " << outcome.out;
		EXPECT_LE(left, static_cast<long long>(row.seconds)) << row.what << ": " << outcome.out;
	}
}

// The whole-second timer, as a plugin arms it: it ends the run after one
// second, well before the plugin would have finished.
TEST(Timeout, OneSecondEndsTheRunWithinTheDeadline) {
	for (const char *stage : {static_cast<const char *>(nullptr), "waiting for the peer"}) {
		auto started = std::chrono::steady_clock::now();
		ChildOutcome outcome = run_until_exit([stage] {
			vx_init("check_sleepy", 0, nullptr);
			qc_timeout_stage(stage);
			qc_timeout_start(1);
			idle();
		});
		std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
		std::string expected = "CRITICAL - check_sleepy timed out after 1 s";
		expected += stage != nullptr ? std::string(" while ") + stage + "\n" : "\n";
		EXPECT_EQ(outcome.out, expected);
		EXPECT_EQ(outcome.exit_status, STATE_CRITICAL);
		EXPECT_GE(took.count(), 1.0);
		EXPECT_LT(took.count(), 3.0);
	}
}

// Runs `body(run)` for every run in its own child process, a few at a time.
// A batch whose children have not all ended after `deadline` is ended and no
// further batch starts: a handler that is not safe may deadlock the
// allocator instead of corrupting it. Standard output goes to a pipe; the
// few bytes a run writes fit into it.
std::vector<ChildOutcome> run_children(int runs, const std::function<void(int)> &body,
				       std::chrono::milliseconds deadline) {
	constexpr int at_once = 8;
	std::vector<ChildOutcome> outcomes;
	std::fflush(nullptr);
	bool hung = false;
	for (int first = 0; first < runs && !hung; first += at_once) {
		std::vector<std::pair<pid_t, int>> children;
		for (int run = first; run < runs && run < first + at_once; ++run) {
			int out[2];
			if (pipe(out) != 0) {
				ADD_FAILURE() << "pipe failed";
				return outcomes;
			}
			pid_t pid = fork();
			if (pid == 0) {
				dup2(out[1], STDOUT_FILENO);
				close(out[0]);
				close(out[1]);
				body(run);
				_exit(0);
			}
			close(out[1]);
			children.emplace_back(pid, out[0]);
		}
		auto give_up = std::chrono::steady_clock::now() + deadline;
		for (auto [pid, out] : children) {
			ChildOutcome &outcome = outcomes.emplace_back();
			int status = 0;
			while (waitpid(pid, &status, WNOHANG) == 0) {
				if (std::chrono::steady_clock::now() > give_up) {
					hung = true;
					kill(pid, SIGKILL);
					waitpid(pid, &status, 0);
					break;
				}
				usleep(200);
			}
			if (WIFEXITED(status)) {
				outcome.exit_status = WEXITSTATUS(status);
			} else if (WIFSIGNALED(status)) {
				outcome.signal = WTERMSIG(status);
			}
			char chunk[512];
			ssize_t got = 0;
			while ((got = read(out, chunk, sizeof chunk)) > 0) {
				outcome.out.append(chunk, static_cast<std::size_t>(got));
			}
			close(out);
		}
	}
	return outcomes;
}

// Allocates and releases blocks of sizes from a few bytes to some ten
// kilobytes, forever, so the allocator's lists are in the middle of a change
// most of the time.
[[noreturn]] void churn_the_heap() {
	char *blocks[16] = {};
	std::uint32_t seed = 12345;
	for (std::size_t round = 0;; ++round) {
		seed = seed * 1103515245 + 12345;
		std::size_t slot = round % 16;
		std::free(blocks[slot]);
		blocks[slot] = static_cast<char *>(std::malloc(16 + seed % 60000));
		char *&grown = blocks[(slot + 5) % 16];
		grown = static_cast<char *>(std::realloc(grown, 16 + (seed >> 8) % 3000));
		char *&text = blocks[(slot + 9) % 16];
		std::free(text);
		xasprintf(&text, "round %zu", round);
	}
}

// The handler must be safe wherever it interrupts the plugin: here inside
// malloc, realloc and free, at a different moment in every run. glibc seldom
// shows the damage of a handler that allocates or frees there (die, say), so
// where the test allocator is linked it ends such a run at once.
TEST(Timeout, TimingOutWhileAllocatingNeverCorrupts) {
	std::vector<ChildOutcome> outcomes = run_children(
		500,
		[](int run) {
#ifdef QC_FAILING_ALLOCATOR
			qc::testing::refuse_reentry();
#endif
			vx_init("check_busy", 0, nullptr);
			qc_timeout_stage("allocating");
			qc::arm_timeout(1, 300 + static_cast<std::uint64_t>(run % 17) * 97);
			churn_the_heap();
		},
		std::chrono::seconds(5));
	ASSERT_EQ(outcomes.size(), 500u) << "a run hung";
	for (std::size_t run = 0; run < outcomes.size(); ++run) {
		const ChildOutcome &outcome = outcomes[run];
		ASSERT_EQ(outcome.out, "CRITICAL - check_busy timed out after 1 s while allocating\n") << "run " << run;
		ASSERT_EQ(outcome.exit_status, STATE_CRITICAL) << "run " << run << ", signal " << outcome.signal;
	}
}

} // namespace
