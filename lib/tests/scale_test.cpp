// Trees far deeper and wider than any plugin makes: state computation and
// rendering must neither recurse nor lose track. (Speed is measured by the
// benchmarks, not here.)
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "texts.h"

#include <qcplugin/output.h>
#include "tree_builders.h"

namespace {

using qc::testing::int_record;
using qc::testing::rendered;
using qc::testing::with_default;
using qc::testing::with_records;
using qc::testing::with_state;

constexpr int million = 1000000;

bool starts_with(const std::string &text, const std::string &prefix) { return text.rfind(prefix, 0) == 0; }

bool ends_with(const std::string &text, const std::string &suffix) {
	return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A chain of `depth` subchecks: default OK all the way down to a CRITICAL
// leaf that holds the only record.
qc_check deep_chain(int depth) {
	qc_subcheck current = with_records(with_state("leaf", STATE_CRITICAL), {int_record("deep", 1)});
	for (int level = 1; level < depth; ++level) {
		qc_subcheck parent = with_default("level", STATE_OK);
		qc_add_subcheck_to_subcheck(&parent, current);
		current = parent;
	}
	qc_check check = qc_check_init();
	qc_add_subcheck_to_check(&check, current);
	return check;
}

TEST(Scale, AMillionNestedSubchecks) {
	qc_check check = deep_chain(million);
	EXPECT_EQ(qc_compute_check_state(check), STATE_CRITICAL) << "the leaf's state reaches the top";
	check.format = SUMMARY_ONLY;
	EXPECT_EQ(rendered(check), "CRITICAL: ok=0, warning=0, critical=1, unknown=0");
	check.format = CLASSIC_FORMAT;
	EXPECT_EQ(rendered(check), "CRITICAL: ok=0, warning=0, critical=1, unknown=0 - level|deep=1;;;\n");
}

// Every line of a chain far deeper than the walks keep inline shows the
// leaf's state, which reaches each level from below.
TEST(Scale, ADeepChainInTheMultiLineLayout) {
	constexpr int depth = 2000;
	std::string text = rendered(deep_chain(depth));
	EXPECT_TRUE(starts_with(text, "[CRITICAL] - ok=0, warning=0, critical=1, unknown=0\n\t\\_[CRITICAL] - level\n"
				      "\t\t\\_[CRITICAL] - level\n"));
	EXPECT_TRUE(ends_with(text, "\t\\_[CRITICAL] - level\n" + std::string(depth, '\t') + "\\_[CRITICAL] - leaf\n|deep=1;;;\n"));
	EXPECT_EQ(text.find("[OK]"), std::string::npos);
}

TEST(Scale, AMillionTopLevelSubchecksWithRecords) {
	qc_check check = qc_check_init();
	for (int i = 0; i < million; ++i) {
		qc_add_subcheck_to_check(&check, with_records(with_state("s", STATE_OK), {int_record("r", i)}));
	}
	const std::string counts = "ok=1000000, warning=0, critical=0, unknown=0";
	check.format = SUMMARY_ONLY;
	EXPECT_EQ(rendered(check), "OK: " + counts);

	check.format = CLASSIC_FORMAT;
	std::string classic = rendered(check);
	EXPECT_TRUE(starts_with(classic, "OK: " + counts + " - s - s - s"));
	EXPECT_NE(classic.find(" - s|r=0;;; r=1;;; "), std::string::npos);
	EXPECT_TRUE(ends_with(classic, " r=999998;;; r=999999;;;\n"));

	check.format = ICINGA2_FORMAT;
	std::string multi_line = rendered(check);
	EXPECT_TRUE(starts_with(multi_line, "[OK] - " + counts + "\n\t\\_[OK] - s\n\n\t\\_[OK] - s\n"));
	EXPECT_NE(multi_line.find("\t\\_[OK] - s\n|r=0;;; r=1;;; "), std::string::npos);
	EXPECT_TRUE(ends_with(multi_line, " r=999998;;; r=999999;;;\n"));
}

} // namespace
