// Runs a piece of code in a child process and captures what it printed and
// how it ended, for behaviour that ends the process.
#ifndef QCPLUGIN_TESTS_CHILD_PROCESS_H
#define QCPLUGIN_TESTS_CHILD_PROCESS_H

#include <functional>
#include <string>
#include <string_view>

namespace qc::testing {

struct ChildOutcome {
	int exit_status = -1; // -1 when the child was killed by a signal
	int signal = 0;
	std::string out;
	std::string err;
};

// Forks; the child runs `body` with its standard output and error sent to
// files and ends through exit with the value that `body` returns, so at-exit
// handlers run as in a real program.
ChildOutcome run_in_child(const std::function<int()> &body);

// As run_in_child, for a body that is meant to end the process itself; if it
// returns, the child exits with 0.
ChildOutcome run_until_exit(const std::function<void()> &body);

// `text` with each run of digits between `before` and `after` written as N.
std::string with_numbers_as_n(const std::string &text, std::string_view before, std::string_view after);

// `text` with every "#<digits>:" of a failure message replaced by "#N:", so
// expectations do not depend on source line numbers.
std::string without_line_numbers(const std::string &text);

// In a child that armed the real timer for at most a second: fires it at
// once, so the test need not wait the second out. A timer that is not armed
// so is not fired, and the child sleeps on until the test sees it late.
void fire_timer_armed_for_a_second();

} // namespace qc::testing

#endif
