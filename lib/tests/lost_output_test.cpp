// A result that cannot be written to standard output is no result: qc_exit
// and die end with UNKNOWN and one line on standard error instead of the
// state they were given.
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include <qcplugin/output.h>
#include "tree_builders.h"
#include <qcplugin/utils_base.h>

namespace {

using qc::testing::check_of;
using qc::testing::run_until_exit;
using qc::testing::with_state;

struct Ending {
	const char *what;
	int buffering; // _IOFBF: the failure shows at the flush; _IONBF: at the write
	std::function<void()> body;
	int status; // when the output is written
};

// Longer than any stdio buffer, so the write fails before the flush.
const std::string long_output(1 << 16, 'x');

const Ending endings[] = {
	{.what = "qc_exit with an OK check",
	 .buffering = _IOFBF,
	 .body = [] { qc_exit(check_of({with_state("fine", STATE_OK)})); },
	 .status = STATE_OK},
	{.what = "qc_exit with a text longer than the buffer",
	 .buffering = _IOFBF,
	 .body = [] { qc_exit(check_of({with_state(long_output.c_str(), STATE_OK)})); },
	 .status = STATE_OK},
	{.what = "die with status 0", .buffering = _IOFBF, .body = [] { die(STATE_OK, "all is well"); }, .status = STATE_OK},
	{.what = "die on unbuffered output, as under the TAP producer",
	 .buffering = _IONBF,
	 .body = [] { die(STATE_CRITICAL, "%s", "load=7"); },
	 .status = STATE_CRITICAL},
};

struct Target {
	const char *what;
	std::function<void()> redirect; // applied to the child's standard output
	const char *expected_stderr;
};

const Target targets[] = {
	{.what = "a full disk",
	 .redirect =
		 [] {
			 int full = open("/dev/full", O_WRONLY);
			 dup2(full, STDOUT_FILENO);
			 close(full);
		 },
	 .expected_stderr = "Cannot write to standard output: No space left on device\n"},
	{.what = "a closed descriptor",
	 .redirect = [] { close(STDOUT_FILENO); },
	 .expected_stderr = "Cannot write to standard output: Bad file descriptor\n"},
	{.what = "a pipe whose reader has gone",
	 .redirect =
		 [] {
			 int ends[2];
			 if (pipe(ends) == 0) {
				 close(ends[0]);
				 dup2(ends[1], STDOUT_FILENO);
				 close(ends[1]);
			 }
		 },
	 .expected_stderr = "Cannot write to standard output: Broken pipe\n"},
};

TEST(LostOutput, EndsUnknownWithOneLineOnStandardError) {
	for (const Ending &ending : endings) {
		for (const Target &target : targets) {
			auto outcome = run_until_exit([&] {
				std::setvbuf(stdout, nullptr, ending.buffering, BUFSIZ);
				target.redirect();
				ending.body();
			});
			EXPECT_EQ(outcome.exit_status, STATE_UNKNOWN) << ending.what << " to " << target.what;
			EXPECT_EQ(outcome.err, target.expected_stderr) << ending.what << " to " << target.what;
		}
	}
}

TEST(LostOutput, WrittenOutputEndsWithTheGivenStatus) {
	for (const Ending &ending : endings) {
		auto outcome = run_until_exit([&] {
			std::setvbuf(stdout, nullptr, ending.buffering, BUFSIZ);
			ending.body();
		});
		EXPECT_EQ(outcome.exit_status, ending.status) << ending.what;
		EXPECT_FALSE(outcome.out.empty()) << ending.what;
		EXPECT_EQ(outcome.err, "") << ending.what;
	}
}

} // namespace
