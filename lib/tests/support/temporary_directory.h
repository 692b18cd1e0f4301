// Directories of a test's own, made for it and removed after, and the state
// prefix a test's plugin code keeps its state files under.
#ifndef QCPLUGIN_TESTS_TEMPORARY_DIRECTORY_H
#define QCPLUGIN_TESTS_TEMPORARY_DIRECTORY_H

#include <string>

namespace qc::testing {

// A directory made as `stem` followed by six random characters (mkdtemp),
// removed with everything in it when the object goes (a test fails when it
// cannot be).
class TemporaryDirectory {
public:
	explicit TemporaryDirectory(const std::string &stem);
	~TemporaryDirectory();
	TemporaryDirectory(const TemporaryDirectory &) = delete;
	TemporaryDirectory &operator=(const TemporaryDirectory &) = delete;

	// Whether the directory was made; a test asserts it before using it.
	bool made() const { return !path_.empty(); }

	// The directory's path; empty when it could not be made.
	const std::string &path() const { return path_; }

	// The path of `name` (a file or a directory, made or not) in the directory.
	std::string path(const std::string &name) const { return path_ + "/" + name; }

private:
	std::string path_;
};

// A temporary directory that QC_STATE_PATH names while it lives, so that
// the plugin code a test runs in its own process keeps its state there;
// QC_STATE_PATH is unset when it goes.
class StatePrefix : public TemporaryDirectory {
public:
	explicit StatePrefix(const std::string &stem);
	~StatePrefix();
	StatePrefix(const StatePrefix &) = delete;
	StatePrefix &operator=(const StatePrefix &) = delete;
};

} // namespace qc::testing

#endif
