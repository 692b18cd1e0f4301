// A check as metrics for Prometheus: families by unit, labels escaped and
// UTF-8, every series once, states as numbers.
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "texts.h"
#include "tree_builders.h"
#include <qcplugin/context.h>
#include <qcplugin/output.h>

namespace {

using qc::testing::check_of;
using qc::testing::int_record;
using qc::testing::run_in_child;
using qc::testing::taken;
using qc::testing::with_children;
using qc::testing::with_default;
using qc::testing::with_records;
using qc::testing::with_state;

std::string metrics_of(const qc_check &check) { return taken(qc_output_openmetrics(check)); }

qc_perfdata double_record(const char *label, double value, const char *uom = nullptr) {
	qc_perfdata record = perfdata_init();
	record.label = label;
	record.uom = uom;
	// The value is in the record that this call returns, so that one has to be passed on.
	return qc_set_pd_value_double(record, value);
}

// The program's name labels the samples while no plugin name is set.
constexpr const char *plugin = "plugin=\"render_openmetrics_test\"";

TEST(Metrics, FamiliesByUnitWithHelpTypeAndUnit) {
	// The tree covers each family once. "disks" has a default state of OK but follows its CRITICAL
	// child, so path 2 shows 2, as does the check itself. Values are not converted: 2 KB stays 2
	// in the family without a unit, with KB in a label, and 7 percent stays 7 and does not become
	// 0.07.
	qc_check check = check_of({
		with_records(with_state("eth0", STATE_WARNING),
			     {int_record("rx", 1500, "B"), double_record("latency", 0.25, "s"), int_record("used", 7, "%")}),
		with_children(with_default("disks", STATE_OK),
			      {with_records(with_state("sda", STATE_CRITICAL), {int_record("queue", 3), int_record("size", 2, "KB")})}),
	});
	std::string p = plugin;
	// Samples are grouped by family and not by subcheck, so the records of path 2.1 come before
	// those of path 1. The text ends with "# EOF" without a newline.
	EXPECT_EQ(metrics_of(check),
		  "# HELP qcplugin_check_state State of the check: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN, 4 DEPENDENT.\n"
		  "# TYPE qcplugin_check_state gauge\n"
		  "qcplugin_check_state{" + p + "} 2\n"
		  "# HELP qcplugin_subcheck_state State of a subcheck, by its path of positions in the tree (1.2: the second child of the first).\n"
		  "# TYPE qcplugin_subcheck_state gauge\n"
		  "qcplugin_subcheck_state{" + p + ",subcheck=\"1\"} 1\n"
		  "qcplugin_subcheck_state{" + p + ",subcheck=\"2\"} 2\n"
		  "qcplugin_subcheck_state{" + p + ",subcheck=\"2.1\"} 2\n"
		  "# HELP qcplugin_perfdata Performance data record without a unit, or with the unit in the label uom.\n"
		  "# TYPE qcplugin_perfdata gauge\n"
		  "qcplugin_perfdata{" + p + ",subcheck=\"2.1\",label=\"queue\"} 3\n"
		  "qcplugin_perfdata{" + p + ",subcheck=\"2.1\",label=\"size\",uom=\"KB\"} 2\n"
		  "# HELP qcplugin_perfdata_bytes Performance data record in bytes (unit B).\n"
		  "# TYPE qcplugin_perfdata_bytes gauge\n"
		  "# UNIT qcplugin_perfdata_bytes bytes\n"
		  "qcplugin_perfdata_bytes{" + p + ",subcheck=\"1\",label=\"rx\"} 1500\n"
		  "# HELP qcplugin_perfdata_seconds Performance data record in seconds (unit s).\n"
		  "# TYPE qcplugin_perfdata_seconds gauge\n"
		  "# UNIT qcplugin_perfdata_seconds seconds\n"
		  "qcplugin_perfdata_seconds{" + p + ",subcheck=\"1\",label=\"latency\"} 0.25\n"
		  "# HELP qcplugin_perfdata_percent Performance data record in percent (unit %).\n"
		  "# TYPE qcplugin_perfdata_percent gauge\n"
		  "# UNIT qcplugin_perfdata_percent percent\n"
		  "qcplugin_perfdata_percent{" + p + ",subcheck=\"1\",label=\"used\"} 7\n"
		  "# EOF");
}

// The sample lines of the record families, without the plugin label.
std::string record_samples(const qc_check &check) {
	std::string text = metrics_of(check);
	std::string samples;
	// The comma belongs to the removed part, so {plugin="...",subcheck="1"} becomes
	// {subcheck="1"}.
	std::string label = std::string(plugin) + ",";
	for (std::size_t at = 0; at < text.size();) {
		std::size_t end = text.find('\n', at);
		// The last line has no newline, so the end of the text closes it; elsewhere the newline is
		// kept with its line. Splitting at newlines works because those inside label values are
		// written as a backslash and an n.
		end = end == std::string::npos ? text.size() : end + 1;
		std::string line = text.substr(at, end - at);
		at = end;
		// Finding the prefix at position 0 selects samples: HELP, TYPE and UNIT lines start with
		// "#", and the state families have other names.
		if (line.rfind("qcplugin_perfdata", 0) == 0) {
			// Each of these samples must carry the plugin label with another label after it.
			// Otherwise find gives npos and erase throws std::out_of_range, which fails the test.
			line.erase(line.find(label), label.size());
			samples += line;
		}
	}
	return samples;
}

struct SampleCase {
	const char *what;
	qc_check check;
	const char *expected;
};

TEST(Metrics, RecordSamples) {
	constexpr double inf = std::numeric_limits<double>::infinity();
	// The record label holds the position among all records of the subcheck, counted from 1. Of
	// the five "load" records the third gets record="3" although it is just the second of its
	// series; the second is in the bytes family and the fourth has its own uom, so neither needs
	// one. Labels are compared after replacement: caf\xe9 and caf\xe8 end as the same text, so the
	// second gets record="2". The sum 0.1 + 0.2 needs 17 digits, since 0.3 would read back as
	// another double.
	const SampleCase cases[] = {
		{"label values escaped, bytes that are no UTF-8 replaced",
		 check_of({with_records(with_state("s", STATE_OK), {int_record("C:\\ \"x\"\n|\t\x01", 1), int_record("caf\xe9", 2, "\xff")})}),
		 "qcplugin_perfdata{subcheck=\"1\",label=\"C:\\\\ \\\"x\\\"\\n|\t\x01\"} 1\n"
		 "qcplugin_perfdata{subcheck=\"1\",label=\"caf\xef\xbf\xbd\",uom=\"\xef\xbf\xbd\"} 2\n"},
		{"the same label in two subchecks: told apart by the path",
		 check_of({with_records(with_state("a", STATE_OK), {int_record("load", 1)}), with_records(with_state("b", STATE_OK), {int_record("load", 2)})}),
		 "qcplugin_perfdata{subcheck=\"1\",label=\"load\"} 1\nqcplugin_perfdata{subcheck=\"2\",label=\"load\"} 2\n"},
		{"the same label twice in one subcheck: the second by its position",
		 check_of({with_records(with_state("a", STATE_OK),
					{int_record("load", 1), int_record("load", 2, "B"), int_record("load", 3), int_record("load", 4, "c"), int_record("load", 5)})}),
		 "qcplugin_perfdata{subcheck=\"1\",label=\"load\"} 1\n"
		 "qcplugin_perfdata{subcheck=\"1\",label=\"load\",record=\"3\"} 3\n"
		 "qcplugin_perfdata{subcheck=\"1\",label=\"load\",uom=\"c\"} 4\n"
		 "qcplugin_perfdata{subcheck=\"1\",label=\"load\",record=\"5\"} 5\n"
		 "qcplugin_perfdata_bytes{subcheck=\"1\",label=\"load\"} 2\n"},
		{"labels that differ only in bytes that are no UTF-8 are told apart",
		 check_of({with_records(with_state("a", STATE_OK), {int_record("caf\xe9", 1), int_record("caf\xe8", 2)})}),
		 "qcplugin_perfdata{subcheck=\"1\",label=\"caf\xef\xbf\xbd\"} 1\n"
		 "qcplugin_perfdata{subcheck=\"1\",label=\"caf\xef\xbf\xbd\",record=\"2\"} 2\n"},
		{"numbers: exact integers, doubles that read back, NaN and the infinities",
		 check_of({with_records(with_state("a", STATE_OK),
					{int_record("i", LLONG_MIN), double_record("d", 0.1 + 0.2), double_record("n", std::nan("")),
					 double_record("p", inf), double_record("m", -inf)})}),
		 "qcplugin_perfdata{subcheck=\"1\",label=\"i\"} -9223372036854775808\n"
		 "qcplugin_perfdata{subcheck=\"1\",label=\"d\"} 0.30000000000000004\n"
		 "qcplugin_perfdata{subcheck=\"1\",label=\"n\"} NaN\n"
		 "qcplugin_perfdata{subcheck=\"1\",label=\"p\"} +Inf\n"
		 "qcplugin_perfdata{subcheck=\"1\",label=\"m\"} -Inf\n"},
	};
	for (const SampleCase &c : cases) {
		EXPECT_EQ(record_samples(c.check), c.expected) << c.what;
	}
}

// Linear in the records of one subcheck, and never a series twice.
TEST(Metrics, ManyRecordsOfOneLabelAreEachTheirOwnSeries) {
	qc_subcheck subcheck = with_state("many", STATE_OK);
	// Two labels take turns, so each has 10000 records. The first of each has no record label, and
	// from i = 2, written as record="3", all of them need one.
	for (int i = 0; i < 20000; ++i) {
		qc_add_perfdata_to_subcheck(&subcheck, int_record(i % 2 == 0 ? "even" : "odd", i));
	}
	std::string text = metrics_of(check_of({subcheck}));
	std::set<std::string> series;
	std::size_t samples = 0;
	// The brace in the search keeps to the family without a unit, and the newline to starts of
	// lines. Stepping on by one after a hit keeps the search from finding it again.
	for (std::size_t at = 0; (at = text.find("\nqcplugin_perfdata{", at)) != std::string::npos; ++at) {
		// The value is cut off at the closing brace, so two samples with equal labels count as one
		// series even if their numbers differ. Neither label holds a brace that would end the cut
		// early.
		series.insert(text.substr(at, text.find('}', at) - at));
		++samples;
	}
	EXPECT_EQ(samples, 20000U);
	EXPECT_EQ(series.size(), 20000U);
}

TEST(Metrics, StatesAsNumbersAndThePluginsName) {
	// The name set by vx_init would stay for the whole process and change the plugin label the
	// other tests expect, so it is set in a child.
	auto outcome = run_in_child([] {
		char name[] = "check_\"odd\"\n";
		char *argv[] = {name, nullptr};
		vx_init(name, 1, argv);
		// A state outside the enum is written as 3, UNKNOWN. The check shows 4, so DEPENDENT
		// outranks UNKNOWN here.
		qc_check check = check_of({with_state("a", static_cast<qc_state_enum>(7)), with_state("b", STATE_DEPENDENT)});
		std::string text = metrics_of(check);
		// Without records no perfdata family is written, not even its HELP line, so the text up to
		// the end mark holds the states alone.
		std::fputs(text.substr(0, text.find("# EOF")).c_str(), stdout);
		return 0;
	});
	std::string p = "plugin=\"check_\\\"odd\\\"\\n\"";
	EXPECT_EQ(outcome.out,
		  "# HELP qcplugin_check_state State of the check: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN, 4 DEPENDENT.\n"
		  "# TYPE qcplugin_check_state gauge\n"
		  "qcplugin_check_state{" + p + "} 4\n"
		  "# HELP qcplugin_subcheck_state State of a subcheck, by its path of positions in the tree (1.2: the second child of the first).\n"
		  "# TYPE qcplugin_subcheck_state gauge\n"
		  "qcplugin_subcheck_state{" + p + ",subcheck=\"1\"} 3\n"
		  "qcplugin_subcheck_state{" + p + ",subcheck=\"2\"} 4\n");
}

TEST(Metrics, RefuseWhatTheTextLayoutsRefuse) {
	qc_check bad_format = check_of({with_state("a", STATE_OK)});
	// The metrics have no layouts, yet the format is still checked, as it is for the texts.
	bad_format.format = static_cast<qc_output_format>(3);
	const std::pair<qc_check, const char *> cases[] = {
		{bad_format, "Invalid format"},
		{check_of({with_records(with_state("a", STATE_OK), {int_record(nullptr, 1)})}), "render_openmetrics.cpp - qc_output_openmetrics #N: label is NULL"},
	};
	for (const auto &[check, message] : cases) {
		// The call is expected to end the process, so std::free is reached only if nothing was
		// refused; the exit status then gives that away.
		auto outcome = qc::testing::run_until_exit([&check = check] { std::free(qc_output_openmetrics(check)); });
		// The message names a source line, which moves with each edit of the renderer; the
		// comparison replaces it by N.
		EXPECT_EQ(qc::testing::without_line_numbers(outcome.out), message);
		EXPECT_EQ(outcome.exit_status, STATE_UNKNOWN) << message;
	}
}

} // namespace
