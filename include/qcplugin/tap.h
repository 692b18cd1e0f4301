/* A producer of the Test Anything Protocol: the plan and one result line per
 * test on standard output, diagnostics ("# " lines) on standard error, a
 * summary at process exit, and the exit status of the test program.
 *
 * Declare one plan before reporting anything, report the tests, and return
 * exit_status() from main. Single-threaded. */
#ifndef QCPLUGIN_TAP_H
#define QCPLUGIN_TAP_H

#include <qcplugin/compiler.h>

/* The producer's own names of QC_PRINTF and QC_NORETURN, kept for test
 * programs that use them. */
#define TAP_PRINTF(format_index, first_arg) QC_PRINTF(format_index, first_arg)
#define TAP_NORETURN QC_NORETURN

#ifdef __cplusplus
extern "C" {
#endif

/* Declares `tests` tests and prints "1..tests". The first plan call registers
 * the exit handler and makes standard output unbuffered. A second plan, or a
 * plan of 0, ends the process with status 255 after a message on standard
 * error. Returns 0. */
QC_API int plan_tests(unsigned int tests);

/* Declares that the number of tests is not known; the plan line is printed
 * at exit. A second plan ends the process as plan_tests does. Returns 0. */
QC_API int plan_no_plan(void);

/* Prints "1..0", " # Skip reason" when `reason` is not NULL, and a newline,
 * then ends the process with status 0. */
QC_API QC_NORETURN void plan_skip_all(const char *reason);

/* Writes "# ", the formatted message and a newline to standard error, as
 * they stand. Returns 0. */
QC_API unsigned int diag(const char *fmt, ...) QC_PRINTF(1, 2);

/* A step that a test program may call too (the forms ok and ok1 below call
 * it); the leading underscore marks it as a step.
 *
 * Reports one test: "ok N" or "not ok N", then " - " and the name formatted
 * from `test_name` (NULL for none) with every "#" escaped, then " # TODO
 * reason" inside a TODO block. A failure adds a diagnostic naming `file`,
 * `func` and `line`. A name of digits and blanks only draws a warning.
 * Returns 1 when `ok` is non-zero, else 0. */
QC_API unsigned int _gen_result(int ok, const char *func, const char *file, unsigned int line, const char *test_name, ...)
	QC_PRINTF(5, 6);

/* Reports `n` skipped tests, "ok N # skip reason" each. Returns 1. */
QC_API int skip(unsigned int n, const char *fmt, ...) QC_PRINTF(2, 3);

/* Opens (or re-opens with a new reason) a block of tests expected to fail:
 * their results carry " # TODO reason" and their failures do not count. */
QC_API void todo_start(const char *fmt, ...) QC_PRINTF(1, 2);

/* Closes the TODO block and releases its reason. */
QC_API void todo_end(void);

/* The exit status for main: the failures, plus the planned tests that did
 * not run; or the surplus when more tests ran than were planned. Capped at
 * 254, since the system keeps only the low eight bits of a status. */
QC_API int exit_status(void);

/* Convenience forms that fill in the calling function, file and line. */
#define ok(e, ...) _gen_result((e) ? 1 : 0, __func__, __FILE__, __LINE__, __VA_ARGS__)
#define ok1(e) _gen_result((e) ? 1 : 0, __func__, __FILE__, __LINE__, "%s", #e)
#define pass(...) ok(1, __VA_ARGS__)
#define fail(...) ok(0, __VA_ARGS__)

#ifdef __cplusplus
}
#endif

#endif
