// Numbers under a locale with a decimal comma: a plugin that sets its locale
// for translated messages still writes and reads numbers with ".", and its
// own formatting keeps the comma. The build makes de_DE.UTF-8 in the folder
// that LOCPATH names; messages come from a catalogue in CATALOGUE_DIR.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <libintl.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "texts.h"
#include "values.h"

#include "child_process.h"
#include "temporary_directory.h"
#include <qcplugin/output.h>
#include "tree_builders.h"
#include <qcplugin/utils_base.h>

namespace {

using qc::testing::check_of;
using qc::testing::double_value;
using qc::testing::rendered;
using qc::testing::run_in_child;
using qc::testing::run_until_exit;
using qc::testing::taken;
using qc::testing::with_records;
using qc::testing::with_state;

// What the program itself writes for 1.5 with "%.1f".
std::string program_format() {
	// snprintf follows LC_NUMERIC: this gives "1,5" under the German locale and "1.5" under "C".
	char text[16];
	std::snprintf(text, sizeof text, "%.1f", 1.5);
	return text;
}

// The locale belongs to the whole process, so it is set before each test and put back after it.
class GermanNumbers : public ::testing::Test {
protected:
	void SetUp() override {
		// setlocale returns null and changes nothing when the locale cannot be loaded; the test is
		// then skipped, not failed.
		if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
			const char *folder = std::getenv("LOCPATH");
			GTEST_SKIP() << "the locale de_DE.UTF-8 is missing: localedef could not make it in LOCPATH="
				     << (folder != nullptr ? folder : "(unset)")
				     << " (it needs the definitions of Debian's locales package)";
		}
		// With a decimal point here, the tests would pass without testing anything, so a failure
		// stops the test before its body.
		ASSERT_EQ(program_format(), "1,5") << "de_DE.UTF-8 should write a decimal comma";
	}
	void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(GermanNumbers, RecordsAndRangesAreWrittenWithAPoint) {
	qc_perfdata load = perfdata_init();
	load.label = "load";
	load = qc_set_pd_value_double(load, 1.25);
	load.warn_present = true;
	load.warn = parse_qc_range_string("1.0:2.0");
	load.crit_present = true;
	load.crit = parse_qc_range_string("@~:2.5");
	load.min_present = true;
	load.min = double_value(0.0);
	load.max_present = true;
	// Large enough to show that neither an exponent nor grouping marks are written.
	load.max = double_value(1e20);
	qc_check check = check_of({with_records(with_state("load is fine", STATE_OK), {load})});
	EXPECT_EQ(rendered(check), "[OK] - ok=1, warning=0, critical=0, unknown=0\n\t\\_[OK] - load is fine\n"
				   "|load=1.250000;1.000000:2.000000;@~:2.500000;0.000000;"
				   "100000000000000000000.000000\n");
	EXPECT_EQ(taken(pd_value_to_string(double_value(-0.5))), "-0.500000");
	EXPECT_EQ(taken(qc_range_to_string(parse_qc_range_string("@0.5:"))), "@0.500000:");
	// Checked after the library has written its numbers: a locale it had switched and not put back
	// would show here as "1.5".
	EXPECT_EQ(program_format(), "1,5") << "the program's own numbers keep its locale";
}

TEST_F(GermanNumbers, ThresholdsArePrintedWithAPoint) {
	auto outcome = run_in_child([] {
		thresholds *older = nullptr;
		set_thresholds(&older, "1.5:2.5", "~:0.25");
		print_thresholds("load", older);
		// The texts, the ranges and the pair are separate allocations, freed from the inside out
		// because each pointer is read from its owner.
		for (range *r : {older->warning, older->critical}) {
			std::free(r->text);
			std::free(r);
		}
		std::free(older);
		qc_range warning = parse_qc_range_string("1.5:2.5");
		qc_range critical = parse_qc_range_string("~:-0.25");
		// Holds pointers to the two local ranges, which must outlive it; nothing here is freed.
		qc_thresholds newer = {&warning, &critical};
		qc_print_thresholds("load", &newer);
		std::fputs(program_format().c_str(), stdout);
		return 0;
	});
	EXPECT_EQ(outcome.exit_status, 0);
	// The two printers differ: for a range without a lower bound the older writes start=0 and the
	// newer start=-inf, and only the newer pads to six decimals. The closing "1,5" is the
	// program's own number, still with its comma.
	EXPECT_EQ(outcome.out, "load - Warning: start=1.5 end=2.5; Critical: start=0 end=0.25\n"
			       "load - Warning: start=1.500000 end=2.500000; Critical: start=-inf end=-0.250000; \n"
			       "1,5");
}

TEST_F(GermanNumbers, RangeTextsAreReadWithAPoint) {
	struct Case {
		const char *text;
		double start;
		double end;
	};
	// "1,5" is no number text for the C library: its number ends at the comma.
	const Case cases[] = {{.text = "1.5:2.5", .start = 1.5, .end = 2.5}, {.text = "1,5:2,5", .start = 1, .end = 2}};
	// Both parsers must agree. For "1,5:2,5" each reads 1 up to the comma, goes on after the colon
	// and reads 2; a parser that followed the locale would get 1.5 and 2.5 instead.
	for (const Case &c : cases) {
		range *older = parse_range_string(c.text);
		ASSERT_NE(older, nullptr) << c.text;
		EXPECT_EQ(older->start, c.start) << c.text;
		EXPECT_EQ(older->end, c.end) << c.text;
		std::free(older->text);
		std::free(older);
		qc_range newer = parse_qc_range_string(c.text);
		// The type is asserted first because it says which member holds the number; even the whole
		// numbers 1 and 2 must arrive as doubles.
		ASSERT_EQ(newer.start.type, PD_TYPE_DOUBLE) << c.text;
		ASSERT_EQ(newer.end.type, PD_TYPE_DOUBLE) << c.text;
		EXPECT_EQ(newer.start.pd_double, c.start) << c.text;
		EXPECT_EQ(newer.end.pd_double, c.end) << c.text;
	}
	EXPECT_TRUE(is_integer("-2147483648"));
	EXPECT_FALSE(is_integer("1,5"));
	EXPECT_FALSE(is_integer("1.5"));
}

TEST_F(GermanNumbers, TheStateFileTimeIsWrittenAndReadAsDigits) {
	const qc::testing::StatePrefix prefix("/tmp/qc_locale_test_");
	ASSERT_TRUE(prefix.made());
	char program[] = "check_locale";
	char *argv[] = {program, nullptr};
	vx_init("check_locale", 1, argv);
	// The 2 given here is expected as the third line of the file.
	vx_enable_state("times", 2);
	vx_state_write_string(1234567890, "load=1.5");
	// The path comes from this_varnel, so the file is read before vx_cleanup.
	std::ifstream file(this_varnel->state->_filename);
	std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	EXPECT_EQ(content, "# VX State file\n1\n2\n1234567890\nload=1.5\n");
	state_data *data = vx_state_read();
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(data->time, 1234567890);
	vx_cleanup();
}

// The counterpart to the tests above: numbers ignore the locale, but translated messages must not.
TEST_F(GermanNumbers, MessagesStillFollowTheLocale) {
	auto outcome = run_until_exit([] {
		unsetenv("LANGUAGE"); // it would choose the catalogue instead of the locale
		// "messages" is gettext's default domain, in use as long as no textdomain call picks
		// another.
		bindtextdomain("messages", CATALOGUE_DIR);
		// Writes a number before the message is looked up, so that a locale left switched by the
		// number code would show as an untranslated message.
		std::free(pd_value_to_string(double_value(1.5)));
		thresholds *pair = nullptr;
		// The start lies above the end, so set_thresholds refuses the range, prints the message
		// and ends the process with status 3. That is why the body runs in a child and needs no
		// return.
		set_thresholds(&pair, "2.5:1.5", nullptr);
	});
	EXPECT_EQ(outcome.exit_status, 3);
	EXPECT_EQ(outcome.out, "Bereichsformat falsch");
}

} // namespace
