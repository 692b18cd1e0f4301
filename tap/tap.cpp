// The TAP producer: counts of the run, result lines, plan and exit summary.
// Before the public header: its macros ok() and fail() would rewrite the
// members of the same names in the standard headers that this one includes
// (which is why the includes are kept out of clang-format's order).
// clang-format off
#include "internal/malloc_owned.h"

#include <qcplugin/tap.h>

#include "internal/exit_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>
// clang-format on

namespace {

int no_plan = 0;
int skip_all = 0;
int have_plan = 0;
unsigned int test_count = 0;
unsigned int e_tests = 0;
unsigned int failures = 0;
char *todo_msg = nullptr;
const char *const todo_msg_fixed = "libtap malloc issue";
int todo = 0;
int test_died = 0;

// The formatted text, owned; empty when there is no format or formatting
// failed.
qc::MallocOwned<char> format_text(const char *format, va_list args) {
	char *text = nullptr;
	if (format != nullptr && vasprintf(&text, format, args) < 0) {
		text = nullptr;
	}
	return qc::MallocOwned<char>(text);
}

void tap_init() {
	static bool run_once = false;
	if (run_once) {
		return;
	}
	run_once = true;
	std::atexit(_cleanup);
	// Result lines and diagnostics reach a shared pipe in the order written.
	std::setbuf(stdout, nullptr);
}

void expected_tests(unsigned int tests) {
	std::printf("1..%u\n", tests);
	e_tests = tests;
}

[[noreturn]] void plan_error(const char *message) {
	std::fputs(message, stderr);
	test_died = 1;
	std::exit(255);
}

// Empty, or made of decimal digits and white space only, judged by the
// classes of the "C" locale whatever the locale of the program.
bool looks_like_a_number(std::string_view name) {
	return name.find_first_not_of("0123456789 \t\n\v\f\r") == std::string_view::npos;
}

// Writes the name with a backslash before every "#", so that no part of it
// reads as a directive; under the stream's lock, so it is not torn.
void print_escaped_name(const char *name) {
	flockfile(stdout);
	for (const char *c = name; *c != '\0'; ++c) {
		if (*c == '#') {
			putc_unlocked('\\', stdout);
		}
		putc_unlocked(*c, stdout);
	}
	funlockfile(stdout);
}

} // namespace

extern "C" {

int plan_tests(unsigned int tests) {
	tap_init();
	if (have_plan != 0) {
		plan_error("You tried to plan twice!\n");
	}
	if (tests == 0) {
		plan_error("You said to run 0 tests!  You've got to run something.\n");
	}
	have_plan = 1;
	expected_tests(tests);
	return 0;
}

int plan_no_plan(void) {
	tap_init();
	if (have_plan != 0) {
		plan_error("You tried to plan twice!\n");
	}
	have_plan = 1;
	no_plan = 1;
	return 0;
}

void plan_skip_all(const char *reason) {
	tap_init();
	skip_all = 1;
	std::fputs("1..0", stdout);
	if (reason != nullptr) {
		std::printf(" # Skip %s", reason);
	}
	std::fputc('\n', stdout);
	std::exit(0);
}

unsigned int diag(const char *fmt, ...) {
	std::fputs("# ", stderr);
	va_list args;
	va_start(args, fmt);
	std::vfprintf(stderr, fmt, args);
	va_end(args);
	std::fputc('\n', stderr);
	return 0;
}

unsigned int _gen_result(int ok, const char *func, const char *file, unsigned int line, const char *test_name, ...) {
	++test_count;
	va_list args;
	va_start(args, test_name);
	qc::MallocOwned<char> formatted = format_text(test_name, args);
	va_end(args);
	const char *name = formatted.get();
	if (name != nullptr && looks_like_a_number(name)) {
		diag("    You named your test '%s'.  You shouldn't use numbers for your test names.", name);
		diag("    Very confusing.");
	}
	if (ok == 0) {
		std::fputs("not ", stdout);
		++failures;
	}
	std::printf("ok %u", test_count);
	if (test_name != nullptr) {
		std::fputs(" - ", stdout);
		print_escaped_name(name != nullptr ? name : todo_msg_fixed);
	}
	if (todo != 0) {
		std::printf(" # TODO %s", todo_msg != nullptr ? todo_msg : todo_msg_fixed);
		if (ok == 0) {
			--failures;
		}
	}
	std::fputc('\n', stdout);
	if (ok == 0) {
		diag("    Failed %stest (%s:%s() at line %u)", todo != 0 ? "(TODO) " : "", file, func, line);
	}
	return ok != 0 ? 1 : 0;
}

int skip(unsigned int n, const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	qc::MallocOwned<char> reason = format_text(fmt, args);
	va_end(args);
	const char *shown = reason.get() != nullptr ? reason.get() : "libtap():malloc() failed";
	while (n-- > 0) {
		++test_count;
		std::printf("ok %u # skip %s\n", test_count, shown);
	}
	return 1;
}

void todo_start(const char *fmt, ...) {
	std::free(todo_msg);
	todo_msg = nullptr;
	va_list args;
	va_start(args, fmt);
	if (vasprintf(&todo_msg, fmt, args) < 0) {
		todo_msg = nullptr;
	}
	va_end(args);
	todo = 1;
}

void todo_end(void) {
	todo = 0;
	std::free(todo_msg);
	todo_msg = nullptr;
}

int exit_status(void) {
	unsigned int status = 0;
	if (no_plan != 0 || have_plan == 0) {
		status = failures;
	} else if (e_tests < test_count) {
		status = test_count - e_tests;
	} else {
		status = failures + e_tests - test_count;
	}
	// 256 failures would otherwise exit as 0: a failed run reported as passed.
	constexpr unsigned int largest_status = 254;
	return static_cast<int>(status > largest_status ? largest_status : status);
}

void _cleanup(void) {
	if (no_plan == 0 && have_plan == 0 && skip_all == 0) {
		diag("Looks like your test died before it could output anything.");
		return;
	}
	if (test_died != 0) {
		diag("Looks like your test died just after %u.", test_count);
		return;
	}
	if (skip_all == 0 && (no_plan != 0 || have_plan == 0)) {
		std::printf("1..%u\n", test_count);
	}
	if (have_plan != 0 && no_plan == 0 && e_tests < test_count) {
		diag("Looks like you planned %u tests but ran %u extra.", e_tests, test_count - e_tests);
		return;
	}
	if ((have_plan != 0 || no_plan == 0) && e_tests > test_count) {
		diag("Looks like you planned %u tests but only ran %u.", e_tests, test_count);
		return;
	}
	if (failures != 0) {
		diag("Looks like you failed %u tests of %u.", failures, test_count);
	}
}

} // extern "C"
