// The form qc_exit writes, chosen by QC_OUTPUT_FORMAT: the exit status is
// the check's state in each, and a value it does not know is ignored.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "texts.h"
#include "tree_builders.h"
#include <qcplugin/output.h>

namespace {

using qc::testing::check_of;
using qc::testing::int_record;
using qc::testing::run_until_exit;
using qc::testing::taken;
using qc::testing::with_records;
using qc::testing::with_state;

struct FormCase {
	const char *format; // nullptr: unset
	const char *limit;  // nullptr: unset
	std::string expected;
};

TEST(OutputForm, IsChosenByTheEnvironment) {
	qc_check check = check_of({with_records(with_state("disk /var", STATE_CRITICAL), {int_record("used", 90, "%")}),
				   with_state("disk /", STATE_OK)});
	std::string text = taken(qc_fmt_output(check)) + "\n";
	std::string json = taken(qc_output_json(check)) + "\n";
	std::string metrics = taken(qc_output_openmetrics(check)) + "\n";
	const FormCase cases[] = {
		{nullptr, nullptr, text},
		{"text", nullptr, text},
		{"json", nullptr, json},
		{"openmetrics", nullptr, metrics},
		// A limit cuts the text layouts only: a cut document is no document.
		{"json", "40", json},
		{"openmetrics", "40", metrics},
		{"text", "40", taken(qc_fmt_output_limited(check, 39)) + "\n"},
		{"", nullptr, text},
		{"JSON", nullptr, text},
		{"json ", nullptr, text},
		{"prometheus", nullptr, text},
	};
	for (const FormCase &c : cases) {
		auto outcome = run_until_exit([&c, &check] {
			auto set = [](const char *name, const char *value) {
				if (value == nullptr) {
					unsetenv(name);
				} else {
					setenv(name, value, 1);
				}
			};
			set("QC_OUTPUT_FORMAT", c.format);
			set("QC_OUTPUT_LIMIT", c.limit);
			qc_exit(check);
		});
		std::string shown = c.format == nullptr ? "(unset)" : c.format;
		EXPECT_EQ(outcome.out, c.expected) << shown;
		EXPECT_EQ(outcome.exit_status, STATE_CRITICAL) << shown;
	}
}

} // namespace
