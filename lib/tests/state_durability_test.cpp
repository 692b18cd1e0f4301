// When a state write reaches the disk. This program stands in for the calls
// that make a file durable and for renameat (the library resolves them to its
// definitions), logs their order and makes them fail on request.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "temporary_directory.h"
#include <qcplugin/utils_base.h>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> journal;
// The errno each kind of sync fails with; 0 lets the call go on to the kernel.
int file_sync_errno = 0;
int directory_sync_errno = 0;

// Logs a sync of `fd` and fails it as asked; false when it failed.
bool logged_sync(int fd) {
	// Files and directories may come through the same function, so the descriptor itself tells
	// which is synced. The size is taken at the moment of the sync: content still sitting in a
	// buffer would show as fewer bytes.
	struct stat status {};
	fstat(fd, &status);
	bool directory = S_ISDIR(status.st_mode);
	journal.push_back(directory ? "sync directory" : "sync file of " + std::to_string(status.st_size) + " bytes");
	int failure = directory ? directory_sync_errno : file_sync_errno;
	// Set last, because fstat and the journal's allocations may change errno.
	errno = failure;
	return failure == 0;
}

} // namespace

extern "C" {

// The system call is made by number, since calling fsync by name would come back here. A requested
// failure returns -1 without reaching the kernel.
int fsync(int fd) { return logged_sync(fd) ? static_cast<int>(syscall(SYS_fsync, fd)) : -1; }

int fdatasync(int fd) { return logged_sync(fd) ? static_cast<int>(syscall(SYS_fdatasync, fd)) : -1; }

int renameat(int from_directory, const char *from, int to_directory, const char *to) {
	journal.emplace_back("rename");
	return static_cast<int>(syscall(SYS_renameat, from_directory, from, to_directory, to));
}

} // extern "C"

namespace {

using qc::testing::run_until_exit;
using qc::testing::without_line_numbers;

// The fourth line is the time given to vx_state_write_string, the last its text. Both contents are
// 28 bytes long, so a journal entry's size cannot tell them apart and the tests compare the
// content as well.
const std::string old_content = "# VX State file\n1\n1\n100\nold\n";
const std::string new_content = "# VX State file\n1\n1\n200\nnew\n";

class StateDurability : public ::testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(prefix_.made());
		vx_init("check_test", 0, nullptr);
		vx_enable_state("durable", 1);
		vx_state_write_string(100, "old");
		// The write of "old" has logged its own syncs and rename; the tests start from an empty
		// journal and an existing file.
		journal.clear();
	}
	void TearDown() override { vx_cleanup(); }

	// Valid only after vx_enable_state and before vx_cleanup.
	static std::string state_file() { return this_varnel->state->_filename; }

	static std::string content() {
		std::ifstream file(state_file());
		return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
	}

	static long files_in_directory() {
		return std::distance(fs::directory_iterator(fs::path(state_file()).parent_path()), fs::directory_iterator{});
	}

	qc::testing::StatePrefix prefix_{"/tmp/qc_durability_test_"};
};

// The whole file is durable before its name is, and the new name before the
// write returns.
TEST_F(StateDurability, TheFileIsSyncedWholeBeforeTheRenameAndTheDirectoryAfter) {
	vx_state_write_string(200, "new");
	const std::vector<std::string> expected = {"sync file of " + std::to_string(new_content.size()) + " bytes", "rename",
						   "sync directory"};
	EXPECT_EQ(journal, expected);
	EXPECT_EQ(content(), new_content);
}

TEST_F(StateDurability, AFailedSyncEndsTheWrite) {
	struct Case {
		const char *what;
		int file_errno;
		int directory_errno;
		int exit_status;
		const char *message;
		// Refers to one of the two constants above, which outlive the table.
		const std::string &content_after;
	};
	const Case cases[] = {
		{.what = "the file's sync fails: the old file stays",
		 .file_errno = EIO,
		 .directory_errno = 0,
		 .exit_status = 3,
		 .message = "Error writing temp file",
		 .content_after = old_content},
		{.what = "the directory's sync fails after the rename",
		 .file_errno = 0,
		 .directory_errno = EIO,
		 .exit_status = 3,
		 .message = "retention_file.cpp - vx_state_write_string #N: cannot sync the state directory: Input/output error",
		 .content_after = new_content},
		{.what = "a filesystem that cannot sync directories",
		 .file_errno = 0,
		 .directory_errno = EINVAL,
		 .exit_status = 0,
		 .message = "",
		 .content_after = new_content},
	};
	for (const Case &c : cases) {
		// An earlier case may have left the new content, which would hide whether this one
		// replaced the file.
		vx_state_write_string(100, "old");
		auto outcome = run_until_exit([&] {
			file_sync_errno = c.file_errno;
			directory_sync_errno = c.directory_errno;
			vx_state_write_string(200, "new");
		});
		EXPECT_EQ(outcome.exit_status, c.exit_status) << c.what;
		EXPECT_EQ(without_line_numbers(outcome.out), c.message) << c.what;
		// A failure after the rename still leaves the new content, although the write exits with
		// 3.
		EXPECT_EQ(content(), c.content_after) << c.what;
		EXPECT_EQ(files_in_directory(), 1) << c.what << ": no temporary file stays behind";
	}
}

} // namespace
