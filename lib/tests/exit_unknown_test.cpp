// qc_exit_unknown: one line that outside text cannot break, and status 3.
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include <qcplugin/output.h>

namespace {

using qc::testing::run_until_exit;

// Calls qc_exit_unknown in a child process for several paths and compares status and output. Each
// line break, tab, pipe or control character in the path becomes one blank, so "\n\t" gives two,
// while the backslash stays. An empty path still gives a complete line.
TEST(ExitUnknown, EndsUnknownWithOneSafeLine) {
	struct Case {
		const char *what;
		const char *path; // quoted by the message
		std::string out;
	};
	const Case cases[] = {
		{.what = "a plain path", .path = "/var/log/app.log", .out = "UNKNOWN - cannot read /var/log/app.log: gone\n"},
		{.what = "a path that would add a record and a line",
		 .path = "/tmp/a|x=1\n\t\\_[OK] - b\r\x7f",
		 .out = "UNKNOWN - cannot read /tmp/a x=1  \\_[OK] - b  : gone\n"},
		{.what = "an empty path", .path = "", .out = "UNKNOWN - cannot read : gone\n"},
	};
	for (const Case &c : cases) {
		auto outcome = run_until_exit([&] { qc_exit_unknown("cannot read %s: %s", c.path, "gone"); });
		EXPECT_EQ(outcome.exit_status, 3) << c.what;
		EXPECT_EQ(outcome.out, c.out) << c.what;
	}
}

} // namespace
