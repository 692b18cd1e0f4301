/*
 * Runs a test body in a forked child and reports how it ended and what it printed, with helpers
 * that make such output comparable between runs. Output goes through temporary files that the
 * parent reads only after the child has ended, so no pipe can fill up and block it.
 */
#include "child_process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qc::testing {

namespace {

std::string read_all(std::FILE *file) {
	std::string text;
	std::rewind(file);
	char chunk[4096];
	std::size_t got = 0;
	while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
		text.append(chunk, got);
	}
	std::fclose(file);
	return text;
}

} // namespace

ChildOutcome run_in_child(const std::function<int()> &body) {
	std::FILE *out = std::tmpfile();
	std::FILE *err = std::tmpfile();
	// Empties the stdio buffers before the fork; otherwise the child would inherit pending text
	// and write it a second time.
	std::fflush(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		dup2(fileno(out), STDOUT_FILENO);
		dup2(fileno(err), STDERR_FILENO);
		// exit() flushes the child's buffered output into the files and keeps the child from
		// returning into the test runner.
		std::exit(body());
	}
	ChildOutcome outcome;
	int status = 0;
	waitpid(pid, &status, 0);
	if (WIFEXITED(status)) {
		outcome.exit_status = WEXITSTATUS(status);
	} else if (WIFSIGNALED(status)) {
		outcome.signal = WTERMSIG(status);
	}
	outcome.out = read_all(out);
	outcome.err = read_all(err);
	return outcome;
}

ChildOutcome run_until_exit(const std::function<void()> &body) {
	return run_in_child([&body] {
		body();
		return 0;
	});
}

std::string with_numbers_as_n(const std::string &text, std::string_view before, std::string_view after) {
	std::string result;
	result.reserve(text.size());
	std::size_t done = 0;
	for (std::size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
		std::size_t digits_end = std::min(text.find_first_not_of("0123456789", at + before.size()), text.size());
		bool has_digits = digits_end != at + before.size();
		// With "#" and ":" around the number, "a#12:b#x" becomes "a#N:b#x": the second "#" has no
		// digits and is left alone.
		if (at < done || !has_digits || text.compare(digits_end, after.size(), after) != 0) {
			continue;
		}
		result.append(text, done, at + before.size() - done).append("N");
		done = digits_end;
	}
	return result.append(text, done);
}

std::string without_line_numbers(const std::string &text) {
	return with_numbers_as_n(text, "#", ":");
}

void fire_timer_armed_for_a_second() {
	itimerval left{};
	getitimer(ITIMER_REAL, &left);
	const long long microseconds = left.it_value.tv_sec * 1000000LL + left.it_value.tv_usec;
	// Zero means that no timer is running. A longer timer is not cut short, so the caller just
	// sleeps.
	if (microseconds > 0 && microseconds <= 1000000) {
		std::raise(SIGALRM);
	}
	sleep(5);
}

} // namespace qc::testing
