// Runs a check under a locale whose decimal point is a comma, for readers
// that must not depend on LC_NUMERIC.
#ifndef QCPLUGIN_TESTS_DECIMAL_COMMA_H
#define QCPLUGIN_TESTS_DECIMAL_COMMA_H

#include <clocale>
#include <functional>

#include <gtest/gtest.h>

#include "child_process.h"

// Runs `check` in a child process under de_DE.UTF-8 and expects it to hold;
// skips the test when that locale is not available.
#define QC_EXPECT_UNDER_DECIMAL_COMMA(check)                                                                    \
	do {                                                                                                   \
		constexpr int locale_missing = 77;                                                            \
		auto outcome_ = ::qc::testing::run_in_child([&] {                                            \
			if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {                                \
				return locale_missing;                                                         \
			}                                                                                      \
			return (check)() ? 0 : 1;                                                              \
		});                                                                                            \
		if (outcome_.exit_status == locale_missing) {                                                 \
			GTEST_SKIP() << "the locale de_DE.UTF-8 is not available here";                       \
		}                                                                                              \
		EXPECT_EQ(outcome_.exit_status, 0) << "the check failed under de_DE.UTF-8";                   \
	} while (false)

#endif
