// The timer and the result never mix: a timer that fires while the result is
// written ends the run without a timeout line in it, one that fires after it
// keeps the result's state, and a reader that stalls or leaves cannot hold
// the plugin past its timeout or kill it without a word.
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "internal/timeout_timer.h"
#include "tree_builders.h"
#include <qcplugin/output.h>
#include <qcplugin/timeout.h>
#include <qcplugin/utils_base.h>

namespace {

using qc::testing::check_of;
using qc::testing::ChildOutcome;
using qc::testing::run_until_exit;
using qc::testing::with_state;

// Far longer than any timer here.
void idle() {
	for (int i = 0; i < 100; ++i) {
		usleep(100000);
	}
}

// More than a pipe holds, so a reader that does not read stalls the write.
const std::string long_output(1 << 18, 'x');

// A pipe whose reader reads nothing until the child has ended, and what it
// then holds.
class StalledReader {
public:
	StalledReader() {
		if (pipe(ends_) != 0) {
			ADD_FAILURE() << "no pipe";
		}
	}
	~StalledReader() {
		close(ends_[0]);
		close(ends_[1]);
	}
	StalledReader(const StalledReader &) = delete;
	StalledReader &operator=(const StalledReader &) = delete;

	// In the child: standard output goes into the pipe.
	void become_stdout() const { dup2(ends_[1], STDOUT_FILENO); }

	// In the child: the pipe is full before anything else is written.
	void fill() const {
		fcntl(ends_[1], F_SETFL, O_NONBLOCK);
		while (write(ends_[1], long_output.data(), 4096) > 0) {
		}
		fcntl(ends_[1], F_SETFL, 0);
	}

	std::string held() const {
		fcntl(ends_[0], F_SETFL, O_NONBLOCK);
		std::string text;
		char chunk[4096];
		ssize_t got = 0;
		while ((got = read(ends_[0], chunk, sizeof chunk)) > 0) {
			text.append(chunk, static_cast<std::size_t>(got));
		}
		return text;
	}

private:
	int ends_[2] = {-1, -1};
};

struct Timed {
	ChildOutcome outcome;
	double seconds;
};

Timed run_timed(const std::function<void()> &body) {
	auto start = std::chrono::steady_clock::now();
	ChildOutcome outcome = run_until_exit(body);
	std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
	return {outcome, taken.count()};
}

TEST(OutputTimer, FiringWhileTheResultIsWrittenAddsNoLineAndEndsUnknown) {
	StalledReader reader;
	Timed run = run_timed([&reader] {
		vx_init("check_many", 0, nullptr);
		reader.become_stdout();
		qc::arm_timeout(1, 100000);
		qc_exit(check_of({with_state(long_output.c_str(), STATE_OK)}));
	});
	std::string held = reader.held();
	EXPECT_EQ(run.outcome.exit_status, STATE_UNKNOWN);
	EXPECT_EQ(held.find("timed out"), std::string::npos);
	EXPECT_EQ(held.rfind("[OK] ", 0), 0u) << held.substr(0, 40);
	EXPECT_LT(run.seconds, 5.0) << "a stalled reader held the plugin";
}

TEST(OutputTimer, FiringAfterTheResultKeepsItsStateAndAddsNothing) {
	Timed run = run_timed([] {
		vx_init("check_slow_store", 0, nullptr);
		qc::arm_timeout(1, 50000);
		int status = qc_output_write(check_of({with_state("disk full", STATE_CRITICAL)}));
		std::fprintf(stderr, "status %d\n", status);
		idle(); // storing what was handled, say, on a slow disk
	});
	EXPECT_EQ(run.outcome.out, "[CRITICAL] - ok=0, warning=0, critical=1, unknown=0\n\t\\_[CRITICAL] - disk full\n\n");
	EXPECT_EQ(run.outcome.err, "status 2\n");
	EXPECT_EQ(run.outcome.exit_status, STATE_CRITICAL);
	EXPECT_LT(run.seconds, 5.0);
}

TEST(OutputTimer, AFatalEndAfterTheResultSpeaksOnStandardError) {
	ChildOutcome outcome = run_until_exit([] {
		vx_init("check_store", 0, nullptr);
		int status = qc_output_write(check_of({with_state("all fine", STATE_OK)}));
		die(status, "Cannot rename state temp file");
	});
	EXPECT_EQ(outcome.out, "[OK] - ok=1, warning=0, critical=0, unknown=0\n\t\\_[OK] - all fine\n\n");
	EXPECT_EQ(outcome.err, "Cannot rename state temp file\n");
	EXPECT_EQ(outcome.exit_status, STATE_UNKNOWN);
}

// The timeout line itself is bounded too: when output the plugin wrote
// earlier fills the pipe, the line's write gives up after a grace period.
TEST(OutputTimer, ATimeoutLineThatCannotBeWrittenStillEndsTheRun) {
	StalledReader reader;
	Timed run = run_timed([&reader] {
		vx_init("check_chatty", 0, nullptr);
		reader.become_stdout();
		reader.fill();
		qc::arm_timeout(1, 20000);
		idle();
	});
	EXPECT_EQ(run.outcome.exit_status, STATE_CRITICAL);
	EXPECT_LT(run.seconds, 5.0) << "a stalled reader held the timeout line";
}

} // namespace
