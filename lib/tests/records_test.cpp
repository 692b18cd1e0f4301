// Records made in one call, thresholds put into them and judged, and the
// release of older ranges and pairs.
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <qcplugin/range_release.h>
#include <qcplugin/record_thresholds.h>
#include <qcplugin/records.h>
#include "texts.h"
#include <qcplugin/utils_base.h>

namespace {

using qc::testing::taken;

// The type follows from the constructor and shows in the text: doubles get six decimals, integers
// are written in full down to LLONG_MIN. A null unit leaves nothing after the number.
TEST(Records, ConstructorsMakeTypedValuesAndRecords) {
	EXPECT_EQ(taken(pd_to_string(qc_pd_record("load1", qc_pd_double(0.42), nullptr))), "load1=0.420000;;;");
	EXPECT_EQ(taken(pd_to_string(qc_pd_record("used", qc_pd_int(LLONG_MIN), "B"))), "used=-9223372036854775808B;;;");
	qc_perfdata_value nan = qc_pd_double(std::nan(""));
	EXPECT_EQ(nan.type, PD_TYPE_DOUBLE);
	// NaN is unequal to itself, so it has to be recognised by isnan rather than compared.
	EXPECT_TRUE(std::isnan(nan.pd_double));
	qc_perfdata record = qc_pd_record("x", qc_pd_int(1), nullptr);
	// A new record has no ranges or bounds, which is why the texts above end in empty fields.
	EXPECT_FALSE(record.warn_present || record.crit_present || record.min_present || record.max_present);
}

TEST(Records, BothBoundsAreSetInOneCall) {
	qc_perfdata record = qc_pd_record("used", qc_pd_double(81.5), "%");
	// The range counts only together with its flag, so the two are set as a pair.
	record.warn_present = true;
	record.warn = parse_qc_range_string("80");
	// Minimum and maximum keep their own types, here an integer 0 and a double 100.5, and the
	// warning range is carried over. The empty field between them is the critical range.
	const qc_perfdata bounded = qc_perfdata_bound(record, qc_pd_int(0), qc_pd_double(100.5));
	EXPECT_EQ(taken(pd_to_string(bounded)), "used=81.500000%;80;;0;100.500000");
	EXPECT_FALSE(record.min_present || record.max_present); // a copy: the record given stays
	// Replaces bounds set before, each with its own type.
	EXPECT_EQ(taken(pd_to_string(qc_perfdata_bound(bounded, qc_pd_double(-1), qc_pd_int(-1)))), "used=81.500000%;80;;-1.000000;-1");
}

// Shared by the newer and the older list, so both kinds of pair are held to the same form of
// result: a returned state and the record's text.
struct ApplyCase {
	const char *what;
	qc_perfdata_value value;
	const char *warning; // NULL: not set
	const char *critical;
	qc_state_enum state;
	const char *record_text;
};

// Each record starts with ranges present, so that a side not set is seen to
// be taken away.
qc_perfdata record_with_old_ranges(qc_perfdata_value value) {
	// The old range is 99, a number that appears in none of the cases, so any that is left behind
	// shows in the text.
	qc_perfdata record = qc_pd_record("x", value, nullptr);
	record.warn_present = record.crit_present = true;
	record.warn = record.crit = parse_qc_range_string("99");
	return record;
}

// The row with "@0:5" expects "@5" in the text, because a zero start is left out before an upper
// bound.
const ApplyCase newer_cases[] = {
	{.what = "inside both", .value = qc_pd_int(5), .warning = "10", .critical = "20", .state = STATE_OK,
	 .record_text = "x=5;10;20;"},
	{.what = "a double beyond warning", .value = qc_pd_double(15.5), .warning = "10", .critical = "20",
	 .state = STATE_WARNING, .record_text = "x=15.500000;10;20;"},
	{.what = "beyond critical", .value = qc_pd_int(25), .warning = "10", .critical = "20", .state = STATE_CRITICAL,
	 .record_text = "x=25;10;20;"},
	{.what = "critical alone, alerting inside", .value = qc_pd_int(3), .warning = nullptr, .critical = "@0:5",
	 .state = STATE_CRITICAL, .record_text = "x=3;;@5;"},
	{.what = "no side set", .value = qc_pd_int(1000), .warning = nullptr, .critical = nullptr, .state = STATE_OK,
	 .record_text = "x=1000;;;"},
};

// One call does two things, and both are checked: the returned state, and the record with the
// pair's ranges in place of the old ones.
TEST(ApplyThresholds, PutsThePairIntoTheRecordAndJudgesItsValue) {
	for (const ApplyCase &c : newer_cases) {
		qc_range warning = c.warning != nullptr ? parse_qc_range_string(c.warning) : qc_range{};
		qc_range critical = c.critical != nullptr ? parse_qc_range_string(c.critical) : qc_range{};
		// Points at the two locals above, which have to outlive the call.
		qc_thresholds pair{c.warning != nullptr ? &warning : nullptr, c.critical != nullptr ? &critical : nullptr};
		qc_perfdata record = record_with_old_ranges(c.value);
		EXPECT_EQ(qc_pd_apply_thresholds(&record, &pair), c.state) << c.what;
		EXPECT_EQ(taken(pd_to_string(record)), c.record_text) << c.what;
	}
}

// Older bounds are doubles, so the conversion picks a type: 10 is whole and written as an integer,
// 1.5 keeps its decimals, and 1e20 stays a double because it is beyond the 9223372036854775807
// that long long can hold.
const ApplyCase older_cases[] = {
	{.what = "whole bounds written as integers", .value = qc_pd_double(15.5), .warning = "10", .critical = "20",
	 .state = STATE_WARNING, .record_text = "x=15.500000;10;20;"},
	{.what = "fractional and open bounds", .value = qc_pd_int(2), .warning = "~:1.5", .critical = "@-3:",
	 .state = STATE_CRITICAL, .record_text = "x=2;~:1.500000;@-3:;"},
	{.what = "a bound beyond long long", .value = qc_pd_int(LLONG_MAX), .warning = "1e20", .critical = nullptr,
	 .state = STATE_OK, .record_text = "x=9223372036854775807;100000000000000000000.000000;;"},
	{.what = "no side set", .value = qc_pd_int(7), .warning = nullptr, .critical = nullptr, .state = STATE_OK,
	 .record_text = "x=7;;;"},
};

TEST(ApplyThresholds, ConvertsAnOlderPair) {
	for (const ApplyCase &c : older_cases) {
		thresholds *pair = nullptr;
		// Ends the process on a refused text, so the rows have to hold valid ranges.
		set_thresholds(&pair, c.warning, c.critical);
		qc_perfdata record = record_with_old_ranges(c.value);
		EXPECT_EQ(qc_pd_apply_older_thresholds(&record, pair), c.state) << c.what;
		EXPECT_EQ(taken(pd_to_string(record)), c.record_text) << c.what;
		thresholds_free(pair);
	}
}

// The converted ranges judge as the older ones do, at and around their bounds.
TEST(ApplyThresholds, AnOlderPairJudgesAsGetStatus) {
	// "-2.5:-1e3" is refused, as -1000 is below -2.5. The other seven ranges, with and without a
	// critical side, meet 14 values each: 196 comparisons.
	const char *ranges[] = {"10", "10:20", "@10:20", "~:10", "10:", "1.5:2.5", "@~:-1", "-2.5:-1e3"};
	const double values[] = {-1e300, -2.5, -1, 0, 1.5, 2.5, 9.999, 10, 10.5, 20, 20.01, 1e300,
				 std::numeric_limits<double>::infinity(), std::nan("")};
	for (const char *warning : ranges) {
		// The cast gives both list elements the type const char *; without it the list's type
		// could not be deduced.
		for (const char *critical : {static_cast<const char *>(nullptr), "@15:16"}) {
			thresholds *pair = nullptr;
			if (_set_thresholds(&pair, warning, critical) != 0) {
				// Nothing to release, since a refused text leaves the pair null.
				continue; // an end below its start is no range
			}
			for (double value : values) {
				qc_perfdata record = qc_pd_record("x", qc_pd_double(value), nullptr);
				// get_status on the unconverted pair is the reference, so no expected states are
				// written down, and infinity and NaN are covered as well.
				EXPECT_EQ(qc_pd_apply_older_thresholds(&record, pair), get_status(value, pair))
					<< warning << " " << (critical != nullptr ? critical : "-") << " at " << value;
			}
			thresholds_free(pair);
		}
	}
}

// Under LeakSanitizer a text or range left behind fails this test.
TEST(RangeRelease, ReleasesWhatTheParsersMake) {
	// Releases the range and the text it holds, the two blocks that are otherwise freed one by
	// one.
	range_free(parse_range_string("@10:20"));
	range_free(nullptr);
	thresholds *both = nullptr;
	set_thresholds(&both, "10", "20");
	thresholds_free(both);
	// One side is null here, which thresholds_free has to accept, as it does a null pair.
	thresholds *critical_only = nullptr;
	set_thresholds(&critical_only, nullptr, "~:5");
	thresholds_free(critical_only);
	thresholds_free(nullptr);
}

} // namespace
