/* A small TAP program for the standard consumer `prove`: with "pass" its
 * run passes (a TODO failure and skips included); with "fail" one test fails
 * whose name only looks like a TODO directive. */
#include <string.h>

#include <qcplugin/tap.h>

int main(int argc, char **argv) {
	int failing = argc > 1 && strcmp(argv[1], "fail") == 0;
	plan_tests(6);
	ok(1, "plain pass");
	todo_start("not written yet");
	ok(0, "expected to fail");
	todo_end();
	skip(2, "no %s here", "network");
	ok(!failing, "looks # TODO but is not");
	ok(1, "%d%% done", 100);
	return exit_status();
}
