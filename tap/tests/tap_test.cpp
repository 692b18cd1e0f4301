// The TAP producer, run in child processes so that its exit handler and exit
// statuses are seen as a test harness sees them.
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include <qcplugin/tap.h>

#include "internal/exit_report.h"

namespace {

using qc::testing::ChildOutcome;
using qc::testing::run_in_child;
using qc::testing::run_until_exit;

// Compares both streams whole, so one stray or missing line fails the test. EXPECT rather than
// ASSERT lets a wrong status still show the text that came with it.
void expect_streams(const ChildOutcome &outcome, int status, const std::string &out, const std::string &err) {
	EXPECT_EQ(outcome.exit_status, status);
	EXPECT_EQ(outcome.out, out);
	EXPECT_EQ(outcome.err, err);
}

// The empty stderr matters as much as the status: when the count matches and nothing failed, the
// exit handler has to stay silent.
TEST(Plan, DeclaredCountAndCleanRun) {
	auto outcome = run_in_child([] {
		plan_tests(2);
		ok(1, "first");
		ok(1, "second");
		return exit_status();
	});
	expect_streams(outcome, 0, "1..2\nok 1 - first\nok 2 - second\n", "");
}

// The second planning call ends the process itself, so these bodies return no status. The number
// after "just after" is the count of results so far: 1 where `ok` ran first, 0 in the other two.
TEST(Plan, PlanningTwiceEndsWith255) {
	auto second_plan_tests = run_until_exit([] {
		plan_tests(3);
		ok(1, "ran");
		plan_tests(3);
	});
	expect_streams(second_plan_tests, 255, "1..3\nok 1 - ran\n",
		       "You tried to plan twice!\n# Looks like your test died just after 1.\n");
	auto then_no_plan = run_until_exit([] {
		plan_tests(3);
		plan_no_plan();
	});
	expect_streams(then_no_plan, 255, "1..3\n", "You tried to plan twice!\n# Looks like your test died just after 0.\n");
	auto no_plan_twice = run_until_exit([] {
		plan_no_plan();
		plan_no_plan();
	});
	// Stdout is empty because the run dies before the closing plan line that `plan_no_plan` defers
	// to the end.
	expect_streams(no_plan_twice, 255, "", "You tried to plan twice!\n# Looks like your test died just after 0.\n");
}

// A zero plan is refused before any plan line is printed, which is why the summary says the test
// died before output instead of "just after 0".
TEST(Plan, ZeroTestsEndsWith255) {
	auto outcome = run_until_exit([] { plan_tests(0); });
	expect_streams(outcome, 255, "",
		       "You said to run 0 tests!  You've got to run something.\n"
		       "# Looks like your test died before it could output anything.\n");
}

TEST(Plan, SkipAllWithAndWithoutReason) {
	expect_streams(run_until_exit([] { plan_skip_all(nullptr); }), 0, "1..0\n", "");
	// The reason is plain text, not a format: `%s` has no argument here and must come out
	// unchanged.
	expect_streams(run_until_exit([] { plan_skip_all("no network %s"); }), 0, "1..0 # Skip no network %s\n", "");
	auto after_plan = run_until_exit([] {
		plan_tests(5);
		plan_skip_all("changed my mind");
	});
	EXPECT_EQ(after_plan.exit_status, 0);
	EXPECT_EQ(after_plan.out, "1..5\n1..0 # Skip changed my mind\n");
}

// Without a declared count the plan line can only follow the results, so `1..3` comes last and
// takes its number from the tests that ran.
TEST(Plan, NoPlanPrintsThePlanLineAtExit) {
	auto outcome = run_in_child([] {
		plan_no_plan();
		ok(1, "a");
		ok(0, "b");
		ok(1, "c");
		return exit_status();
	});
	EXPECT_EQ(outcome.exit_status, 1);
	EXPECT_EQ(outcome.out, "ok 1 - a\nnot ok 2 - b\nok 3 - c\n1..3\n");
}

TEST(Results, NamesDiagnosticsAndNumbering) {
	auto outcome = run_in_child([] {
		plan_tests(6);
		_gen_result(1, "group", "file.c", 12, "Main state should be warning");
		_gen_result(0, "group", "file.c", 13, "formatted %d", 2);
		// A null name drops the " - " separator too, leaving just "ok 3".
		_gen_result(1, "group", "file.c", 14, nullptr);
		// A `#` in a name is escaped so that a consumer can't read it as the start of a directive;
		// `diag` text below keeps its `#` as it is.
		_gen_result(1, "group", "file.c", 15, "Testing the default state logic #2");
		// Digits and spaces alone draw the naming warning on stderr, yet the result still counts
		// as a pass.
		_gen_result(1, "group", "file.c", 16, "12 34");
		_gen_result(1, "group", "file.c", 17, "%s", "");
		// The "# " prefix is put once in front of the whole message, not on each line, and a final
		// newline is added.
		diag("heading #2 stays\nas it is");
		return exit_status();
	});
	expect_streams(outcome, 1,
		       "1..6\n"
		       "ok 1 - Main state should be warning\n"
		       "not ok 2 - formatted 2\n"
		       "ok 3\n"
		       "ok 4 - Testing the default state logic \\#2\n"
		       "ok 5 - 12 34\n"
		       "ok 6 - \n",
		       "#     Failed test (file.c:group() at line 13)\n"
		       "#     You named your test '12 34'.  You shouldn't use numbers for your test names.\n"
		       "#     Very confusing.\n"
		       "#     You named your test ''.  You shouldn't use numbers for your test names.\n"
		       "#     Very confusing.\n"
		       "# heading #2 stays\nas it is\n"
		       "# Looks like you failed 1 tests of 6.\n");
}

TEST(Results, ReturnValueIsTheOutcome) {
	auto outcome = run_in_child([] {
		plan_tests(2);
		unsigned int passed = _gen_result(7, "f", "x.c", 1, "a");
		unsigned int failed = _gen_result(0, "f", "x.c", 2, "b");
		// 99 marks a wrong return value and can't be mistaken for the 1 that `exit_status` gives
		// for the single failure.
		return passed == 1 && failed == 0 ? exit_status() : 99;
	});
	EXPECT_EQ(outcome.exit_status, 1) << "one failure, and the return values were right";
}

TEST(Todo, FailuresInsideDoNotCount) {
	auto outcome = run_in_child([] {
		plan_tests(4);
		todo_start("not yet %s", "done");
		_gen_result(0, "f", "x.c", 8, "broken");
		ok(1, "fixed early");
		_gen_result(0, "f", "x.c", 9, nullptr);
		todo_end();
		ok(1, "after");
		return exit_status();
	});
	expect_streams(outcome, 0,
		       "1..4\n"
		       "not ok 1 - broken # TODO not yet done\n"
		       "ok 2 - fixed early # TODO not yet done\n"
		       "not ok 3 # TODO not yet done\n"
		       "ok 4 - after\n",
		       "#     Failed (TODO) test (x.c:f() at line 8)\n#     Failed (TODO) test (x.c:f() at line 9)\n");
}

TEST(Skip, CountsTowardsThePlan) {
	auto outcome = run_in_child([] {
		plan_tests(6);
		ok(1, "a");
		ok(1, "b");
		ok(1, "c");
		// Each skipped test takes a number and prints its own line: 3 passes, 2 skips and 1 pass
		// fill the plan of 6. A count of 0 prints nothing.
		skip(2, "no %s", "disk");
		skip(0, "nothing");
		ok(1, "f");
		return exit_status();
	});
	expect_streams(outcome, 0, "1..6\nok 1 - a\nok 2 - b\nok 3 - c\nok 4 # skip no disk\nok 5 # skip no disk\nok 6 - f\n",
		       "");
}

// Runs `planned` planned tests of which `ran` are reported and `failed` fail.
ChildOutcome run_counts(unsigned planned, unsigned ran, unsigned failed) {
	return run_in_child([=] {
		plan_tests(planned);
		for (unsigned i = 0; i < ran; ++i) {
			// The first `failed` tests are the failing ones: with `failed` = 2, i = 0 and 1 give
			// false and the rest pass.
			_gen_result(i >= failed, "f", "x.c", i, nullptr);
		}
		return exit_status();
	});
}

// Missing tests add to the failures: 19 planned, 17 ran, 1 failed gives 2 + 1 = 3. With surplus
// tests only the surplus counts, so 2 extra gives 2 even with 5 failures. Results above 254 are
// held at 254, which keeps them apart from the 255 of a run that died.
TEST(ExitStatus, FailuresMissingAndSurplusTests) {
	struct Case {
		unsigned planned;
		unsigned ran;
		unsigned failed;
		int status;
		const char *summary;
	};
	const Case cases[] = {
		{.planned = 19, .ran = 19, .failed = 0, .status = 0, .summary = ""},
		{.planned = 19, .ran = 19, .failed = 2, .status = 2,
		 .summary = "# Looks like you failed 2 tests of 19.\n"},
		{.planned = 19, .ran = 17, .failed = 0, .status = 2,
		 .summary = "# Looks like you planned 19 tests but only ran 17.\n"},
		{.planned = 19, .ran = 17, .failed = 1, .status = 3,
		 .summary = "# Looks like you planned 19 tests but only ran 17.\n"},
		{.planned = 19, .ran = 21, .failed = 0, .status = 2,
		 .summary = "# Looks like you planned 19 tests but ran 2 extra.\n"},
		{.planned = 19, .ran = 21, .failed = 5, .status = 2,
		 .summary = "# Looks like you planned 19 tests but ran 2 extra.\n"},
		{.planned = 1, .ran = 1, .failed = 1, .status = 1, .summary = "# Looks like you failed 1 tests of 1.\n"},
		// The system keeps eight bits: 256 failures must not read as a pass.
		{.planned = 300, .ran = 300, .failed = 256, .status = 254,
		 .summary = "# Looks like you failed 256 tests of 300.\n"},
		{.planned = 300, .ran = 300, .failed = 254, .status = 254,
		 .summary = "# Looks like you failed 254 tests of 300.\n"},
		{.planned = 300, .ran = 300, .failed = 253, .status = 253,
		 .summary = "# Looks like you failed 253 tests of 300.\n"},
	};
	for (const Case &c : cases) {
		auto outcome = run_counts(c.planned, c.ran, c.failed);
		EXPECT_EQ(outcome.exit_status, c.status) << c.planned << "/" << c.ran << "/" << c.failed;
		std::string diagnostics = outcome.err;
		// Per-test failure lines come before the summary and are cut off. When there is no summary
		// the start is the string's size, giving an empty string, since `substr(npos)` would
		// throw.
		std::string summary = diagnostics.substr(diagnostics.find("# Looks") == std::string::npos
								 ? diagnostics.size()
								 : diagnostics.find("# Looks"));
		EXPECT_EQ(summary, c.summary) << c.planned << "/" << c.ran << "/" << c.failed;
	}
}

TEST(ExitStatus, WithoutAPlanItIsTheFailures) {
	auto outcome = run_in_child([] {
		ok(0, "a");
		ok(0, "b");
		return exit_status();
	});
	EXPECT_EQ(outcome.exit_status, 2);
	EXPECT_EQ(outcome.out, "not ok 1 - a\nnot ok 2 - b\n") << "no plan: no exit handler, no plan line";
}

TEST(Cleanup, DiedBeforeOutputtingAnything) {
	auto outcome = run_in_child([] {
		// Called directly because without a plan no exit handler is registered to do it.
		_cleanup();
		return 0;
	});
	EXPECT_EQ(outcome.err, "# Looks like your test died before it could output anything.\n");
}

// `std::exit` runs the exit handler, which reports the shortfall but leaves the program's own
// status 3 in place of one derived from the 18 missing tests.
TEST(Cleanup, AProgramEndedEarlyReportsTheTestsThatRan) {
	auto outcome = run_until_exit([] {
		plan_tests(19);
		ok(1, "one");
		std::exit(3);
	});
	expect_streams(outcome, 3, "1..19\nok 1 - one\n", "# Looks like you planned 19 tests but only ran 1.\n");
}

// What a child that runs `body` and then aborts leaves on a pipe as its
// standard output, as a harness reading it sees it: abort flushes nothing.
std::string stdout_on_a_pipe_after_abort(const std::function<void()> &body) {
	int ends[2];
	if (pipe(ends) != 0) {
		// ASSERT macros need a void function, so the failure is recorded by hand before returning.
		ADD_FAILURE() << "no pipe";
		return {};
	}
	// Text still buffered in the parent would be copied by `fork` and could reach the pipe at the
	// child's first flush.
	std::fflush(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		dup2(ends[1], STDOUT_FILENO);
		close(ends[0]);
		close(ends[1]);
		body();
		std::abort();
	}
	// The parent must drop its own write end, or `read` would never see end of file and the loop
	// would hang.
	close(ends[1]);
	std::string out;
	char chunk[256];
	ssize_t got = 0;
	// Drained before `waitpid`, since a child blocked on a full pipe would never finish.
	while ((got = read(ends[0], chunk, sizeof chunk)) > 0) {
		out.append(chunk, static_cast<std::size_t>(got));
	}
	close(ends[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	// Death by SIGABRT proves the body didn't exit normally, which would have flushed the output
	// and hidden a missing flush.
	EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "status " << status;
	return out;
}

// Stdout on a pipe is fully buffered by default, so these lines survive the abort only if the
// producer pushes each one out itself.
TEST(Output, EachResultReachesThePipeAsItIsMade) {
	std::string out = stdout_on_a_pipe_after_abort([] {
		plan_tests(3);
		ok(1, "first");
		ok(1, "second");
	});
	EXPECT_EQ(out, "1..3\nok 1 - first\nok 2 - second\n");
}

} // namespace
