/*
 * Makes a directory and removes it on destruction; an empty path_ marks failure and skips both
 * removal and setting QC_STATE_PATH.
 */
#include "temporary_directory.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace qc::testing {

TemporaryDirectory::TemporaryDirectory(const std::string &stem) {
	std::vector<char> pattern(stem.begin(), stem.end());
	// mkdtemp overwrites the six X in place, so it needs a writable, NUL-terminated buffer.
	pattern.insert(pattern.end(), {'X', 'X', 'X', 'X', 'X', 'X', '\0'});
	if (mkdtemp(pattern.data()) != nullptr) {
		path_ = pattern.data();
	}
}

TemporaryDirectory::~TemporaryDirectory() {
	if (made()) {
		// A destructor must not throw: a directory left behind fails the
		// test instead.
		std::error_code error;
		std::filesystem::remove_all(path_, error);
		EXPECT_FALSE(error) << "cannot remove " << path_ << ": " << error.message();
	}
}

StatePrefix::StatePrefix(const std::string &stem) : TemporaryDirectory(stem) {
	if (made()) {
		setenv("QC_STATE_PATH", path().c_str(), 1);
	}
}

// Runs before the base destructor, so the variable goes before the directory.
StatePrefix::~StatePrefix() { unsetenv("QC_STATE_PATH"); }

} // namespace qc::testing
