// A state file that is there but cannot be read (a failing disk's EIO, a
// file the user may not read) is no missing one: vx_state_read gives NULL,
// but the counters and the log tail, which would start afresh over data
// never handled, end UNKNOWN naming the file and write nothing. This program
// stands in for fdopen (the library resolves it to this definition) to fail
// the state file's reads with EIO.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "temporary_directory.h"
#include <qcplugin/counters.h>
#include <qcplugin/log_tail.h>
#include <qcplugin/utils_base.h>

namespace {

// The name of the file whose reads fail with EIO; empty for none.
std::string failing_read;

ssize_t read_failing(void *, char *, std::size_t) {
	errno = EIO;
	return -1;
}

int close_failing(void *cookie) { return close(static_cast<int>(reinterpret_cast<std::intptr_t>(cookie))); }

// The name `fd` was opened with, its last component.
std::string name_of(int fd) {
	char path[4096];
	ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
	std::string whole(path, length > 0 ? static_cast<std::size_t>(length) : 0);
	return whole.substr(whole.rfind('/') + 1);
}

} // namespace

extern "C" FILE *fdopen(int fd, const char *mode) {
	if (!failing_read.empty() && std::strcmp(mode, "r") == 0 && name_of(fd) == failing_read) {
		return fopencookie(reinterpret_cast<void *>(static_cast<std::intptr_t>(fd)), mode,
				   {read_failing, nullptr, nullptr, close_failing});
	}
	using Fdopen = FILE *(*)(int, const char *);
	static auto *next = reinterpret_cast<Fdopen>(dlsym(RTLD_NEXT, "fdopen"));
	return next(fd, mode);
}

namespace {

namespace fs = std::filesystem;
using qc::testing::ChildOutcome;
using qc::testing::run_in_child;
using qc::testing::without_line_numbers;

constexpr uid_t unprivileged_user = 65534;

// Root reads any file: the plugin's part runs as another user then.
uid_t plugin_user() { return geteuid() == 0 ? unprivileged_user : geteuid(); }

char program[] = "check_test";
char *plugin_argv[] = {program, nullptr};
// The key of that command line, derived as it is now and as it was before
// the entries' boundaries counted.
const std::string derived_key = "d1f21161ffb5a84e699247768f310df504230bac";
const std::string earlier_key = "ccc91800ae1c326ef37cf0dc6a07f0b8c3b78c42";

enum class Fault { read_fails_with_eio, not_readable_by_the_user };

struct Row {
	const char *what;
	Fault fault;
	bool derived_key = false; // the key's file is missing, the earlier key's file fails
	const char *reason;
};

const Row rows[] = {
	{.what = "a read fails with EIO", .fault = Fault::read_fails_with_eio, .reason = "Input/output error"},
	{.what = "the user may not read it", .fault = Fault::not_readable_by_the_user, .reason = "Permission denied"},
	{.what = "the earlier key's file fails with EIO",
	 .fault = Fault::read_fails_with_eio,
	 .derived_key = true,
	 .reason = "Input/output error"},
};

// What meets the state file: each consumer enables the key and reads it.
struct Consumer {
	const char *name;
	std::function<void(const char *key)> run; // prints what it was handed
	bool ends_unknown;
};

const Consumer consumers[] = {
	{.name = "vx_state_read",
	 .run =
		 [](const char *key) {
			 vx_enable_state(key, 1);
			 std::fputs(vx_state_read() == nullptr ? "(no state)" : "(state)", stdout);
		 },
	 .ends_unknown = false},
	{.name = "qc_counters_update",
	 .run =
		 [](const char *key) {
			 qc_counter counter{.name = "c", .value = 5};
			 qc_counters_update(key, 1, 0, &counter, 1);
			 std::fputs(qc_rate_reason_text(counter.reason), stdout);
		 },
	 .ends_unknown = true},
	{.name = "qc_log_tail_open",
	 .run =
		 [](const char *key) {
			 vx_enable_state(key, 1);
			 qc_log_tail *tail = qc_log_tail_open("/proc/self/exe", nullptr, 0, nullptr);
			 qc_log_tail_commit(tail);
			 qc_log_tail_close(tail);
		 },
	 .ends_unknown = true},
};

class StateReading : public ::testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(prefix_.made());
		ASSERT_EQ(chmod(prefix_.path().c_str(), 0755), 0);
		directory_ = prefix_.path(std::to_string(plugin_user())) + "/check_test";
	}

	// Plants the state file `name` of the plugin's user, readable by it
	// or not.
	void plant(const std::string &name, mode_t mode) const {
		for (const std::string &level : {fs::path(directory_).parent_path().string(), directory_}) {
			mkdir(level.c_str(), 0700);
			ASSERT_EQ(chown(level.c_str(), plugin_user(), plugin_user()), 0);
		}
		const std::string path = directory_ + "/" + name;
		std::ofstream(path) << content;
		ASSERT_EQ(chown(path.c_str(), plugin_user(), plugin_user()), 0);
		ASSERT_EQ(chmod(path.c_str(), mode), 0);
	}

	// The directory's files with their modes and contents (read by a
	// user who may not read one: it is made readable for the while).
	std::string listing() const {
		std::string text;
		for (const fs::directory_entry &entry : fs::directory_iterator(directory_)) {
			struct stat status {};
			stat(entry.path().c_str(), &status);
			chmod(entry.path().c_str(), 0600);
			std::ifstream file(entry.path());
			text += entry.path().filename().string() + " " + std::to_string(status.st_mode & 07777) + ": " +
				std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()) + "\n";
			chmod(entry.path().c_str(), status.st_mode & 07777);
		}
		return text;
	}

	// Removes the log tail's lock files, taken before the read.
	void remove_locks() const {
		for (const fs::directory_entry &entry : fs::directory_iterator(directory_)) {
			if (entry.path().extension() == ".lock") {
				fs::remove(entry.path());
			}
		}
	}

	ChildOutcome run_plugin(const Consumer &consumer, const char *key, const Row &row, const std::string &faulty) const {
		return run_in_child([&] {
			if (geteuid() == 0) {
				if (setgroups(0, nullptr) != 0 || setresgid(unprivileged_user, unprivileged_user, unprivileged_user) != 0 ||
				    setresuid(unprivileged_user, unprivileged_user, unprivileged_user) != 0) {
					return 99;
				}
				prctl(PR_SET_DUMPABLE, 1); // for LeakSanitizer
			}
			failing_read = row.fault == Fault::read_fails_with_eio ? faulty : "";
			setenv("QC_STATE_PATH", prefix_.path().c_str(), 1);
			vx_init("check_test", 1, plugin_argv);
			consumer.run(key);
			return 0;
		});
	}

	static constexpr const char *content = "# VX State file\n1\n1\n100\ncounters 1 100 c=1\n";
	qc::testing::TemporaryDirectory prefix_{"/tmp/qc_state_reading_"};
	std::string directory_;
};

TEST_F(StateReading, AFileThatCannotBeReadIsNoMissingOne) {
	for (const Row &row : rows) {
		for (const Consumer &consumer : consumers) {
			fs::remove_all(prefix_.path(std::to_string(plugin_user())));
			const std::string &faulty = row.derived_key ? earlier_key : "k";
			plant(faulty, row.fault == Fault::not_readable_by_the_user ? 0 : 0640);
			const std::string before = listing();

			ChildOutcome outcome = run_plugin(consumer, row.derived_key ? nullptr : "k", row, faulty);
			const std::string where = std::string(row.what) + ", " + consumer.name;
			ASSERT_NE(outcome.exit_status, 99) << "cannot become user " << unprivileged_user;
			if (consumer.ends_unknown) {
				EXPECT_EQ(outcome.exit_status, 3) << where;
				EXPECT_EQ(without_line_numbers(outcome.out), std::string("retention_file.cpp - ") + consumer.name +
										      " #N: cannot read the state file " + directory_ + "/" +
										      faulty + ": " + row.reason)
					<< where;
			} else {
				EXPECT_EQ(outcome.exit_status, 0) << where;
				EXPECT_EQ(outcome.out, "(no state)") << where;
			}
			remove_locks();
			EXPECT_EQ(listing(), before) << where << ": nothing is written";
		}
	}
}

} // namespace
