// Names parameterised test cases after their `what` text.
#ifndef QCPLUGIN_TESTS_CASE_NAME_H
#define QCPLUGIN_TESTS_CASE_NAME_H

#include <cctype>
#include <string>

#include <gtest/gtest.h>

namespace qc::testing {

// `what` with every character that a test name may not hold made "_".
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case> &info) {
	std::string name;
	for (const char *c = info.param.what; *c != '\0'; ++c) {
		name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
	}
	return name;
}

} // namespace qc::testing

#endif
