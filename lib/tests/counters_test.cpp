// Rates of counters between runs, on real state files in a temporary
// directory chosen through QC_STATE_PATH.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temporary_directory.h"
#include <qcplugin/counters.h>
#include <qcplugin/retention.h>
#include <qcplugin/utils_base.h>

namespace {

namespace fs = std::filesystem;

// Feeds stored lines and new readings to qc_counters_update, then checks the reason and rate
// written into the counters and the line left in the state file. Fixture tests get a temporary
// directory and a plugin context of their own. The helpers use the same key as the update, so a
// test can plant what an earlier run would have left and read back what the next one would see.
// Times are passed in as numbers, so nothing waits for a clock. Where a test updates several
// times, each step relies on the line stored by the one before.
char program[] = "check_test";
char *plugin_argv[] = {program, nullptr};
constexpr const char *key = "counters";

class Counters : public ::testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(prefix_.made());
		vx_init("check_test", 1, plugin_argv);
	}
	void TearDown() override { vx_cleanup(); }

	// Stores `line` as the data line of the counters' key.
	static void store(const char *line) {
		// The 1 given here stays the same when a row asks for data version 2. That version stands
		// inside the line, as its second word, so stored_line can read the line back whichever
		// version the update was given.
		vx_enable_state(key, 1);
		vx_state_write_string(0, line);
	}

	// The data line the counters' key holds now.
	static std::string stored_line() {
		vx_enable_state(key, 1);
		state_data *data = vx_state_read();
		// Without a state there is no line to return; "(none)" equals none of the expected lines.
		return data != nullptr ? static_cast<const char *>(data->data) : "(none)";
	}

	qc::testing::StatePrefix prefix_{"/tmp/qc_counters_test_"};
};

// One counter "c" against a stored line, or none.
struct Row {
	const char *what;
	const char *stored; // nullptr: no state file
	std::uint64_t value;
	qc_counter_width width = QC_COUNTER_NO_WRAP;
	// With this default a line stored at 100 is 10 seconds old. Rows whose reason is not
	// QC_RATE_OK leave increase, elapsed and rate at 0, which demands that no figures come with a
	// refusal.
	time_t time = 110;
	int data_version = 1;
	qc_rate_reason reason;
	std::uint64_t increase = 0;
	std::uint64_t elapsed = 0;
	double rate = 0;
};

constexpr std::uint64_t max64 = UINT64_MAX;

// The wraps count the step through zero. In 32 bits, 4294967040 is 256 short of 2^32, and 0x100
// adds another 256: 512 in 2 seconds, or 256 a second. In 64 bits, 18446744073709551606 is 10
// short of 2^64, so a new value of 10 gives 20 in 5 seconds. A stored 4294967296 does not fit 32
// bits, so a lower value after it is a reset and no wrap. From the stored time -100 to 110 it is
// 210 seconds, and 420 / 210 is 2.
const Row rows[] = {
	{.what = "growth", .stored = "counters 1 100 c=1000", .value = 3000, .reason = QC_RATE_OK, .increase = 2000,
	 .elapsed = 10, .rate = 200},
	{.what = "unchanged", .stored = "counters 1 100 c=7", .value = 7, .reason = QC_RATE_OK, .elapsed = 10},
	// Rates that do not divide evenly keep their fraction.
	{.what = "a third", .stored = "counters 1 107 c=0", .value = 1000, .reason = QC_RATE_OK, .increase = 1000,
	 .elapsed = 3, .rate = 1000.0 / 3},
	{.what = "below one a second", .stored = "counters 1 108 c=41", .value = 42, .reason = QC_RATE_OK, .increase = 1,
	 .elapsed = 2, .rate = 0.5},
	{.what = "the whole 64 bits in one second", .stored = "counters 1 109 c=0", .value = max64, .reason = QC_RATE_OK,
	 .increase = max64, .elapsed = 1, .rate = static_cast<double>(max64)},
	{.what = "first run", .stored = nullptr, .value = 5, .reason = QC_RATE_NO_PREVIOUS},
	{.what = "a new name", .stored = "counters 1 100 d=5", .value = 5, .reason = QC_RATE_NO_PREVIOUS},
	{.what = "a name that only starts alike", .stored = "counters 1 100 cc=5", .value = 5, .reason = QC_RATE_NO_PREVIOUS},
	{.what = "reset", .stored = "counters 1 100 c=5000", .value = 10, .reason = QC_RATE_RESET},
	{.what = "reset of a 64-bit value declared 32 bits wide", .stored = "counters 1 100 c=4294967296", .value = 5,
	 .width = QC_COUNTER_32_BIT, .reason = QC_RATE_RESET},
	{.what = "32-bit wrap", .stored = "counters 1 108 c=4294967040", .value = 0x100, .width = QC_COUNTER_32_BIT,
	 .reason = QC_RATE_OK, .increase = 0x200, .elapsed = 2, .rate = 256},
	{.what = "32-bit wrap from the last value", .stored = "counters 1 109 c=4294967295", .value = 0,
	 .width = QC_COUNTER_32_BIT, .reason = QC_RATE_OK, .increase = 1, .elapsed = 1, .rate = 1},
	{.what = "64-bit wrap", .stored = "counters 1 105 c=18446744073709551606", .value = 10, .width = QC_COUNTER_64_BIT,
	 .reason = QC_RATE_OK, .increase = 20, .elapsed = 5, .rate = 4},
	{.what = "same second", .stored = "counters 1 110 c=1000", .value = 2000, .reason = QC_RATE_NO_TIME},
	{.what = "clock went backwards", .stored = "counters 1 111 c=1000", .value = 2000, .reason = QC_RATE_CLOCK_BACKWARDS},
	{.what = "another data version", .stored = "counters 1 100 c=1000", .value = 2000, .data_version = 2,
	 .reason = QC_RATE_OTHER_VERSION},
	{.what = "another layout", .stored = "c=1000", .value = 2000, .reason = QC_RATE_OTHER_VERSION},
	{.what = "a value beyond 64 bits", .stored = "counters 1 100 c=18446744073709551616", .value = 5,
	 .reason = QC_RATE_NO_PREVIOUS},
	{.what = "a value with a sign", .stored = "counters 1 100 c=-5", .value = 5, .reason = QC_RATE_NO_PREVIOUS},
	{.what = "a broken entry before", .stored = "counters 1 100 b=x c=1000", .value = 1010, .reason = QC_RATE_OK,
	 .increase = 10, .elapsed = 10, .rate = 1},
	{.what = "a negative stored time", .stored = "counters 1 -100 c=0", .value = 420, .reason = QC_RATE_OK,
	 .increase = 420, .elapsed = 210, .rate = 2},
};

TEST_F(Counters, RateOrReasonAgainstTheStoredReading) {
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		if (row.stored != nullptr) {
			store(row.stored);
		} else {
			// Drops the state the previous row left; without this the first-run row would find a
			// reading.
			fs::remove_all(prefix_.path());
		}
		// The reason and the rate start with values that no row expects, so an update that leaves
		// either of them unwritten fails the row.
		qc_counter counter{.name = "c", .value = row.value, .width = row.width, .reason = QC_RATE_DUPLICATE, .rate = -1};
		qc_counters_update(key, row.data_version, row.time, &counter, 1);
		EXPECT_EQ(counter.reason, row.reason) << qc_rate_reason_text(counter.reason);
		EXPECT_EQ(counter.increase, row.increase);
		EXPECT_EQ(counter.elapsed, row.elapsed);
		EXPECT_EQ(counter.rate, row.rate);
		// Whatever the reason, this reading is what the next run compares with.
		EXPECT_EQ(stored_line(), "counters " + std::to_string(row.data_version) + " " + std::to_string(row.time) +
						 " c=" + std::to_string(row.value));
	}
}

// Names of any bytes are stored on one line, each matched only by itself on
// the next run, whatever order the plugin hands them in.
TEST_F(Counters, AnyNameFindsItsOwnReading) {
	// "%41" and "A" stand together because an escape that left the percent sign alone would make
	// them one name. The control characters need the explicit length of 5 only to match the
	// string's size.
	const std::vector<std::string> names = {
		"eth0", "", "#lo", "a b", "x=y", "a;b", "p|q", "back\\slash", std::string("\n\t\r\x01\x7f", 5),
		"%41", "A", "50%", "%", "=", " ", "ünï", std::string(300, 'n'),
	};
	auto run = [&](time_t time, std::uint64_t base, bool reversed) {
		std::vector<qc_counter> counters(names.size());
		for (std::size_t i = 0; i < names.size(); ++i) {
			std::size_t at = reversed ? names.size() - 1 - i : i;
			// The value follows the name and not its place in the array, and neighbouring names
			// lie 100 apart. Between base 5 and base 15 a name matched to itself grows by exactly
			// 10; any mix-up is off by a multiple of 100.
			counters[at] = {.name = names[i].c_str(), .value = base + 100 * i};
		}
		qc_counters_update(key, 1, time, counters.data(), counters.size());
		return counters;
	};
	run(1000, 5, false);
	std::string line = stored_line();
	EXPECT_EQ(line.find('\n'), std::string::npos);
	EXPECT_NE(line.find(" %2541=905 "), std::string::npos) << line;
	EXPECT_NE(line.find(" %0A%09%0D%01%7F="), std::string::npos) << line;
	EXPECT_NE(line.find(" =105 "), std::string::npos) << "the empty name: " << line;
	std::vector<qc_counter> counters = run(1010, 15, true);
	for (std::size_t i = 0; i < names.size(); ++i) {
		const qc_counter &counter = counters[names.size() - 1 - i];
		EXPECT_EQ(counter.reason, QC_RATE_OK) << '"' << names[i] << '"';
		EXPECT_EQ(counter.increase, 10u) << '"' << names[i] << '"';
	}
}

// The store holds this run's names only; a name given twice counts once.
TEST_F(Counters, VanishedNamesAreDroppedAndDuplicatesCountOnce) {
	auto run = [](time_t time, std::vector<qc_counter> counters) {
		qc_counters_update(key, 1, time, counters.data(), counters.size());
		return counters;
	};
	run(100, {{.name = "a", .value = 1}, {.name = "b", .value = 2}, {.name = "c", .value = 3}});
	// The first b counts, 12 - 2 = 10, while the second gets QC_RATE_DUPLICATE and its 99 is not
	// stored. The stored line has b before d although d was handed in first.
	auto second = run(110, {{.name = "d", .value = 4}, {.name = "b", .value = 12}, {.name = "b", .value = 99}});
	EXPECT_EQ(second[0].reason, QC_RATE_NO_PREVIOUS);
	EXPECT_EQ(second[1].reason, QC_RATE_OK);
	EXPECT_EQ(second[1].increase, 10u);
	EXPECT_EQ(second[2].reason, QC_RATE_DUPLICATE);
	EXPECT_EQ(stored_line(), "counters 1 110 b=12 d=4");
	auto third = run(120, {{.name = "a", .value = 5}, {.name = "d", .value = 6}});
	EXPECT_EQ(third[0].reason, QC_RATE_NO_PREVIOUS) << "a vanished on the second run";
	EXPECT_EQ(third[1].reason, QC_RATE_OK);
	// An update without counters still writes the version and time, and so drops the names stored
	// before.
	run(130, {});
	EXPECT_EQ(stored_line(), "counters 1 130");
}

TEST(CounterReasons, EachHasAText) {
	struct ReasonText {
		qc_rate_reason reason;
		const char *text;
	};
	static constexpr ReasonText cases[] = {
		{QC_RATE_OK, "a rate"},
		{QC_RATE_NO_PREVIOUS, "no previous reading"},
		{QC_RATE_RESET, "the counter went backwards"},
		{QC_RATE_NO_TIME, "no time has passed"},
		{QC_RATE_CLOCK_BACKWARDS, "the clock went backwards"},
		{QC_RATE_OTHER_VERSION, "the stored readings are of another data version"},
		{QC_RATE_DUPLICATE, "the name is given twice"},
		{static_cast<qc_rate_reason>(7), "unknown reason"},
	};
	for (const ReasonText &c : cases) {
		EXPECT_STREQ(qc_rate_reason_text(c.reason), c.text) << "reason " << c.reason;
	}
}

} // namespace
