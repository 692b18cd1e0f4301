// The messages of the base utilities are looked up in the message catalogue:
// with a catalogue bound for the default text domain, die prints the
// translation.
#include <clocale>
#include <libintl.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include <qcplugin/utils_base.h>

namespace {

using qc::testing::run_until_exit;

// The build compiles catalogue/de.po into CATALOGUE_DIR/C.UTF-8/LC_MESSAGES.
void use_test_catalogue() {
	ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
	bindtextdomain("messages", CATALOGUE_DIR);
}

TEST(Catalogue, SetThresholdsPrintsTheTranslation) {
	auto outcome = run_until_exit([] {
		use_test_catalogue();
		thresholds *pair = nullptr;
		set_thresholds(&pair, "20:10", nullptr);
	});
	EXPECT_EQ(outcome.exit_status, 3);
	EXPECT_EQ(outcome.out, "Bereichsformat falsch");
}

TEST(Catalogue, ContextMessagesAreTranslatedToo) {
	auto outcome = run_until_exit([] {
		use_test_catalogue();
		vx_set_args(0, nullptr);
	});
	EXPECT_EQ(outcome.exit_status, 3);
	EXPECT_EQ(outcome.out, "Dazu muss zuerst vx_init aufgerufen werden");
}

TEST(Catalogue, UntranslatedWithoutACatalogue) {
	auto outcome = run_until_exit([] {
		thresholds *pair = nullptr;
		set_thresholds(&pair, "20:10", nullptr);
	});
	EXPECT_EQ(outcome.out, "Range format incorrect");
}

} // namespace
