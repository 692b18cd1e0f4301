// State retention on real files in a temporary directory chosen through
// QC_STATE_PATH; the default prefix is never touched.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "temporary_directory.h"
#include "internal/retention_access.h"
#include <qcplugin/utils_base.h>

// The directories opened by name in a directory: the levels of a walk.
namespace {
int directories_opened = 0;
}

// Stands in for openat (the library resolves it to this definition): a name
// not ended within the room of the longest file name is refused and noted on
// standard error, where the kernel would read on past that room and refuse it
// as too long anyway, hiding that the library lost the name's end. It counts
// the directories opened.
extern "C" int openat(int directory, const char *name, int flags, ...) {
	mode_t mode = 0;
	if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
		va_list rest;
		va_start(rest, flags);
		mode = static_cast<mode_t>(va_arg(rest, unsigned int));
		va_end(rest);
	}
	if (strnlen(name, NAME_MAX + 1) > NAME_MAX) {
		std::fputs("openat: a name without its end\n", stderr);
		errno = ENAMETOOLONG;
		return -1;
	}
	directories_opened += (flags & O_DIRECTORY) != 0 ? 1 : 0;
	return static_cast<int>(syscall(SYS_openat, directory, name, flags, mode));
}

namespace {

namespace fs = std::filesystem;
using qc::testing::run_until_exit;
using qc::testing::without_line_numbers;

char program[] = "check_test";
char first_argument[] = "a";
char second_argument[] = "b";
// Tests pass this list with a count of 3, 1 or 0 to give the library more or fewer arguments. The
// strings are arrays because the list holds pointers to non-const char.
char *plugin_argv[] = {program, first_argument, second_argument, nullptr};

class StateRetention : public ::testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(prefix_.made());
		unsetenv("VELDAR_PLUGIN_STATE_DIRECTORY");
		vx_init("check_test", 3, plugin_argv);
	}
	void TearDown() override { vx_cleanup(); }

	// The path comes from the library's own context, so vx_enable_state must have been called
	// before.
	std::string state_file() const { return this_varnel->state->_filename; }

	// Writes `content` as the state file, creating its directories.
	void put_state_file(const std::string &content) const {
		// The modes of these directories are left to the umask: under 022 they get 0755, which the
		// library accepts. It refuses a level that group or others may write to.
		fs::create_directories(fs::path(state_file()).parent_path());
		std::ofstream(state_file(), std::ios::binary) << content;
	}

	// Returns nullopt when the library has no state to give, which keeps that apart from stored
	// empty data. The text is copied, so the result stays valid when a later read replaces the
	// library's data.
	static std::optional<std::string> read_data() {
		state_data *data = vx_state_read();
		if (data == nullptr) {
			return std::nullopt;
		}
		return std::string(static_cast<const char *>(data->data));
	}

	qc::testing::StatePrefix prefix_{"/tmp/qc_state_test_"};
};

TEST_F(StateRetention, RoundTripOfDataAndTime) {
	vx_enable_state("round_trip", 2);
	EXPECT_EQ(state_file(), prefix_.path(std::to_string(geteuid())) + "/check_test/round_trip");
	EXPECT_EQ(vx_state_read(), nullptr) << "nothing stored yet";
	vx_state_write_string(1000, "counter=42 seen=7");
	state_data *data = vx_state_read();
	ASSERT_NE(data, nullptr);
	EXPECT_STREQ(static_cast<const char *>(data->data), "counter=42 seen=7");
	EXPECT_EQ(data->time, 1000);
	EXPECT_EQ(data->length, 17);

	std::ifstream file(state_file());
	std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	EXPECT_EQ(content, "# VX State file\n1\n2\n1000\ncounter=42 seen=7\n");
}

TEST_F(StateRetention, TimeZeroMeansNowAndTheFutureIsNotTakenBack) {
	vx_enable_state("times", 1);
	// Taken before the write, so that the stored time must lie between this moment and the one
	// after the read, even if the clock moves on a second in between.
	time_t before = std::time(nullptr);
	vx_state_write_string(0, "now");
	state_data *data = vx_state_read();
	ASSERT_NE(data, nullptr);
	EXPECT_GE(data->time, before);
	EXPECT_LE(data->time, std::time(nullptr));

	// An hour ahead is far enough that the time is still in the future when it is read. The write
	// itself succeeds; it is the read that refuses the file.
	vx_state_write_string(std::time(nullptr) + 3600, "later");
	EXPECT_EQ(vx_state_read(), nullptr);
	// A time equal to the current second must still be accepted, so the library may refuse only
	// times later than now.
	vx_state_write_string(std::time(nullptr), "equal to now");
	EXPECT_EQ(read_data(), "equal to now");
}

TEST_F(StateRetention, WhichFilesAreTakenBack) {
	// Data version 3 is what the second number in each file below is compared with.
	vx_enable_state("formats", 3);
	struct Case {
		const char *what;
		std::string content;
		std::optional<std::string> data;
	};
	// Lines beginning with # are skipped only until the format version, data version and time have
	// been found. The line after the time is the data whatever it begins with: "1", "3", "100", "#
	// d" gives "# d", and the "value" below it is ignored. An empty line there is empty data,
	// while a file that ends there holds none.
	const Case cases[] = {
		{"a well-formed file", "# VX State file\n1\n3\n100\nvalue\n", "value"},
		{"no header", "1\n3\n100\nvalue\n", "value"},
		{"comments before the data line", "# a\n#\n1\n# b\n3\n#c\n100\nvalue\n# after\nignored\n", "value"},
		{"a comment where the data line stands", "1\n3\n100\n# d\nvalue\n", "# d"},
		{"another data version", "# VX State file\n1\n4\n100\nvalue\n", std::nullopt},
		{"format version 2", "# VX State file\n2\n3\n100\nvalue\n", std::nullopt},
		{"ends before the data line", "# VX State file\n1\n3\n100\n", std::nullopt},
		{"a data line beginning with #", "# VX State file\n1\n3\n100\n#lo=1:2;\n", "#lo=1:2;"},
		{"an empty data line", "# VX State file\n1\n3\n100\n\n", ""},
		{"no final line feed", "1\n3\n100\nvalue", "value"},
		{"versions read as atoi reads them", " +1x\n3 apples\n100\nvalue\n", "value"},
		{"an empty file", "", std::nullopt},
		{"a time in the future", "1\n3\n99999999999\nvalue\n", std::nullopt},
	};
	for (const Case &c : cases) {
		// Each round replaces the whole file, so no case sees what an earlier one wrote.
		put_state_file(c.content);
		EXPECT_EQ(read_data(), c.data) << c.what;
	}
}

TEST_F(StateRetention, DataTextsReadBackWholeWithTheirLength) {
	vx_enable_state("texts", 1);
	// At 64 KiB the line is longer than usual stdio buffers, so it has to be put together from
	// several reads. The different last byte shows whether the end arrived in its place.
	std::string long_text(64 * 1024, 'x');
	long_text.back() = 'y';
	// The texts cover empty data, data that looks like a comment, and a carriage return, which
	// must not end the line as a line feed does.
	for (const std::string &text : {std::string(), std::string("#lo=1:2;"), std::string("tab\there\rcr"), long_text}) {
		vx_state_write_string(100, text.c_str());
		state_data *data = vx_state_read();
		ASSERT_NE(data, nullptr) << text.size() << " bytes";
		// Empty data must still come with a valid pointer to an empty string, since callers use it
		// without a check of their own.
		ASSERT_NE(data->data, nullptr);
		EXPECT_EQ(static_cast<const char *>(data->data), text) << text.size() << " bytes";
		EXPECT_EQ(data->length, static_cast<int>(text.size()));
	}
}

TEST_F(StateRetention, DataWithALineFeedIsRefusedAndNothingIsWritten) {
	vx_enable_state("line_feed", 1);
	auto first_write = run_until_exit([] { vx_state_write_string(100, "first\nsecond"); });
	EXPECT_EQ(first_write.exit_status, 3);
	EXPECT_EQ(without_line_numbers(first_write.out), "retention_file.cpp - vx_state_write_string #N: data text holds a line feed");
	EXPECT_FALSE(fs::exists(prefix_.path(std::to_string(geteuid())))) << "not even a directory is made";

	vx_state_write_string(100, "kept");
	auto later_write = run_until_exit([] { vx_state_write_string(200, "a\n"); });
	EXPECT_EQ(later_write.exit_status, 3);
	EXPECT_EQ(read_data(), "kept");
}

// A stream of `size` bytes: a state file, then lines of "x" up to the end;
// it counts the bytes that were asked of it.
struct CountingStream {
	std::string head;
	std::size_t size = 0;
	// Also the position of the next byte, as the stream is only ever read forwards.
	std::size_t served = 0;

	// Read callback for fopencookie. Once served reaches size the count is 0, which stdio takes as
	// the end of the file.
	static ssize_t read(void *cookie, char *buffer, std::size_t wanted) {
		auto *stream = static_cast<CountingStream *>(cookie);
		std::size_t count = std::min(wanted, stream->size - stream->served);
		for (std::size_t i = 0; i < count; ++i, ++stream->served) {
			std::size_t at = stream->served;
			// Past the head the bytes are made up from their position, with a line feed at each
			// offset that leaves 63 when divided by 64. A stream of 1 GiB thus takes no memory or
			// disk space.
			buffer[i] = at < stream->head.size() ? stream->head[at] : at % 64 == 63 ? '\n' : 'x';
		}
		return static_cast<ssize_t>(count);
	}
};

TEST_F(StateRetention, ReadingStopsAfterTheDataLine) {
	vx_enable_state("large", 1);
	// A data line of 200 KiB must be read whole, although the reader has to stop soon after it.
	std::string long_line(200 * 1024, 'd');
	for (const std::string &data : {std::string("short"), long_line}) {
		CountingStream content{"# VX State file\n1\n1\n100\n" + data + "\n", std::size_t{1} << 30U};
		// Only reading is provided. The stream refers to content directly, so it must be closed
		// before content goes out of scope at the end of the round.
		FILE *file = fopencookie(&content, "r", {CountingStream::read, nullptr, nullptr, nullptr});
		ASSERT_NE(file, nullptr);
		// The internal reader is called directly here and fills a record that must already be in
		// place. It is zeroed so that no field holds a stray pointer.
		this_varnel->state->state_data = static_cast<state_data *>(std::calloc(1, sizeof(state_data)));
		EXPECT_TRUE(_vx_state_read_file(file));
		std::fclose(file);
		EXPECT_EQ(static_cast<const char *>(this_varnel->state->state_data->data), data);
		// The 64 KiB leave room for what stdio reads ahead. For "short" the head is 30 bytes, so
		// fewer than 65566 of the 1073741824 bytes may be asked for.
		EXPECT_LT(content.served, content.head.size() + 64 * 1024) << "of a 1 GiB file";
		// Releases the record before the next round puts a new one in its place.
		_cleanup_state_data();
	}
}

TEST_F(StateRetention, AMissingFileReleasesEarlierData) {
	vx_enable_state("missing", 1);
	vx_state_write_string(100, "kept");
	ASSERT_EQ(read_data(), "kept");
	fs::remove(state_file());
	EXPECT_EQ(vx_state_read(), nullptr);
	// Returning null is not enough: data from the earlier read must be gone from the context too,
	// or it could be taken for current state.
	EXPECT_EQ(this_varnel->state->state_data, nullptr);
}

// The key of a command line: the digest of its entries, each ended by its
// NUL, so command lines whose entries join to the same bytes keep apart.
struct CommandLine {
	std::vector<std::string> entries;

	// Sets the context's command line to the entries; valid while they live.
	std::vector<char *> install() {
		std::vector<char *> argv;
		for (std::string &entry : entries) {
			argv.push_back(entry.data());
		}
		argv.push_back(nullptr);
		vx_set_args(static_cast<int>(entries.size()), argv.data());
		return argv;
	}
};

TEST_F(StateRetention, DefaultKeyIsDerivedFromTheWholeCommandLineWithItsBoundaries) {
	struct Row {
		CommandLine line;
		const char *key;
	};
	Row rows[] = {
		{.line = {}, .key = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4"}, // SHA-256 of nothing
		{.line = {{"check_test"}}, .key = "d1f21161ffb5a84e699247768f310df504230bac"},
		{.line = {{"check_test", "a", "b"}}, .key = "93f36b378d901b46ac9971339cf6e5c0757d33ef"},
		{.line = {{"check_test", "ab"}}, .key = "08a0b24323b11e4c689261de76de246c3fc775dc"},
		{.line = {{"check_log_errors", "-f", "L", "-m", "Failed password", "-w", "0"}},
		 .key = "53bcb904f0aedc0dafadbf68284405afd5aa6193"},
		{.line = {{"check_log_errors", "-f", "L", "-m", "Failed password-w0"}},
		 .key = "594e0d216431aa2af5c74de7c6eb25ad5ed83a48"},
	};
	for (Row &row : rows) {
		std::vector<char *> argv = row.line.install();
		char *key = _vx_state_generate_key();
		EXPECT_STREQ(key, row.key) << row.line.entries.size() << " entries";
		std::free(key);
		vx_enable_state(nullptr, 1);
		EXPECT_STREQ(this_varnel->state->name, row.key);
	}
}

TEST_F(StateRetention, AnotherArgumentListKeepsOtherState) {
	vx_enable_state(nullptr, 1);
	vx_state_write_string(100, "for a b");
	char *other[] = {program, first_argument};
	vx_set_args(2, other);
	// The key is derived when state is enabled, so changed arguments take effect only after
	// enabling again.
	vx_enable_state(nullptr, 1);
	EXPECT_EQ(vx_state_read(), nullptr);
	vx_set_args(3, plugin_argv);
	vx_enable_state(nullptr, 1);
	EXPECT_EQ(read_data(), "for a b");
}

// The state file of a derived key as libraries that joined the entries
// without their boundaries named it.
std::string earlier_file(const std::string &state_file, const char *earlier_key) {
	return fs::path(state_file).replace_filename(earlier_key).string();
}

std::optional<std::string> content_of(const std::string &path) {
	if (!fs::exists(path)) {
		return std::nullopt;
	}
	std::ifstream file(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string state_text(int data_version, const char *data) {
	return "# VX State file\n1\n" + std::to_string(data_version) + "\n100\n" + data + "\n";
}

TEST_F(StateRetention, ADerivedKeyTakesOverItsEarlierFileOnce) {
	constexpr const char *earlier_key = "9a75e6c8bdd8dd3393da753d2fe6e69a7e117754"; // "check_test" "a" "b" joined
	struct Case {
		const char *what;
		std::optional<std::string> earlier; // the earlier key's file
		std::optional<std::string> own;     // the key's own file
		std::optional<std::string> read;
		std::optional<std::string> own_after; // the key's own file after the read
	};
	const Case cases[] = {
		{.what = "only the earlier file: read, and kept under the key's name",
		 .earlier = state_text(1, "old"),
		 .own = std::nullopt,
		 .read = "old",
		 .own_after = state_text(1, "old")},
		{.what = "both files: the key's own is read",
		 .earlier = state_text(1, "old"),
		 .own = state_text(1, "own"),
		 .read = "own",
		 .own_after = state_text(1, "own")},
		{.what = "an earlier file of another data version is not taken over",
		 .earlier = state_text(2, "old"),
		 .own = std::nullopt,
		 .read = std::nullopt,
		 .own_after = std::nullopt},
		{.what = "neither file", .earlier = std::nullopt, .own = std::nullopt, .read = std::nullopt, .own_after = std::nullopt},
	};
	for (const Case &c : cases) {
		fs::remove_all(prefix_.path());
		vx_enable_state(nullptr, 1);
		const std::string earlier = earlier_file(state_file(), earlier_key);
		fs::create_directories(fs::path(state_file()).parent_path());
		if (c.earlier) {
			std::ofstream(earlier, std::ios::binary) << *c.earlier;
		}
		if (c.own) {
			std::ofstream(state_file(), std::ios::binary) << *c.own;
		}
		EXPECT_EQ(read_data(), c.read) << c.what;
		EXPECT_EQ(content_of(state_file()), c.own_after) << c.what;
		EXPECT_EQ(content_of(earlier), c.earlier) << c.what << ": the earlier file stays as it was";
	}

	// A plugin that only reads reads the key's own file from then on, even
	// when an older library replaces the earlier one; its writes go to its
	// own file alone.
	const std::string earlier = earlier_file(state_file(), earlier_key);
	fs::remove(state_file());
	std::ofstream(earlier) << state_text(1, "old");
	ASSERT_EQ(read_data(), "old");
	std::ofstream(earlier + ".XXXXXX") << state_text(1, "changed since");
	fs::rename(earlier + ".XXXXXX", earlier);
	EXPECT_EQ(read_data(), "old");
	vx_state_write_string(200, "new");
	EXPECT_EQ(read_data(), "new");
	EXPECT_EQ(content_of(earlier), state_text(1, "changed since"));
}

// Command lines that shared one file before both go on from it, rather than
// one of them starting afresh (a log tail at the log's end, missing lines).
TEST_F(StateRetention, CommandLinesThatSharedAnEarlierFileEachTakeItOver) {
	constexpr const char *shared_key = "1a6c07d02ad5a19204b778132356af16fb2963d0";
	CommandLine lines[] = {{{"check_log_errors", "-f", "L", "-m", "Failed password", "-w", "0"}},
			       {{"check_log_errors", "-f", "L", "-m", "Failed password-w0"}}};
	std::vector<char *> argv = lines[0].install();
	vx_enable_state(nullptr, 1);
	fs::create_directories(fs::path(state_file()).parent_path());
	std::ofstream(earlier_file(state_file(), shared_key)) << state_text(1, "shared place");
	for (CommandLine &line : lines) {
		argv = line.install();
		vx_enable_state(nullptr, 1);
		EXPECT_EQ(read_data(), "shared place") << line.entries.back();
		vx_state_write_string(200, line.entries.back().c_str());
	}
	for (CommandLine &line : lines) {
		argv = line.install();
		vx_enable_state(nullptr, 1);
		EXPECT_EQ(read_data(), line.entries.back()) << "each keeps its own state now";
	}
}

// A key a plugin makes itself keeps its file where its own file name says,
// whatever that holds below the prefix, and not below the environment's.
TEST_F(StateRetention, AKeyMadeByHandLiesWhereItsFileNameSays) {
	const std::string user = std::to_string(geteuid());
	const std::string below_prefix[] = {
		"/elsewhere/" + user + "/check_test/by_hand", // the library's layout, another prefix
		"/elsewhere/4242/check_test/by_hand",         // another user's number as the level
		"/elsewhere/0/other_plugin/by_hand",          // another plugin's directory
		"/mine/deep/dir/by_hand",                     // no layout at all
	};
	for (const std::string &below : below_prefix) {
		SCOPED_TRACE(below);
		const std::string file = prefix_.path() + below;
		vx_cleanup();
		vx_init("check_test", 3, plugin_argv);
		auto *key = static_cast<state_key *>(std::calloc(1, sizeof(state_key)));
		key->name = strdup("by_hand");
		key->plugin_name = this_varnel->plugin_name;
		key->data_version = 1;
		key->_filename = strdup(file.c_str());
		this_varnel->state = key;
		vx_state_write_string(100, "kept");
		EXPECT_TRUE(fs::is_regular_file(file));
		EXPECT_FALSE(fs::exists(prefix_.path(user))) << "nothing below the environment's prefix";
		EXPECT_EQ(read_data(), "kept");
	}
}

// The plugin's name may hold slashes: each part between them is a level of
// its own, empty parts are none, and a prefix given with a final slash is
// the same directory.
TEST_F(StateRetention, ThePluginsNameAndThePrefixMakeTheLevels) {
	struct Row {
		const char *plugin;
		const char *prefix_end; // appended to the prefix in QC_STATE_PATH
		std::string below;       // the file name below the prefix
		std::vector<std::string> levels; // below the prefix, each made 0700
	};
	const std::string user = std::to_string(geteuid());
	const Row rows[] = {
		{"group/check", "", "/" + user + "/group/check/levels", {user, user + "/group", user + "/group/check"}},
		{"a//b/", "", "/" + user + "/a//b//levels", {user, user + "/a", user + "/a/b"}},
		{"check_test", "/", "//" + user + "/check_test/levels", {user, user + "/check_test"}},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.plugin + std::string(" below ") + prefix_.path() + row.prefix_end);
		vx_cleanup();
		fs::remove_all(prefix_.path());
		setenv("QC_STATE_PATH", (prefix_.path() + row.prefix_end).c_str(), 1);
		vx_init(row.plugin, 3, plugin_argv);
		vx_enable_state("levels", 1);
		EXPECT_EQ(state_file(), prefix_.path() + row.below);
		vx_state_write_string(100, "kept");
		vx_enable_state("levels", 1); // the next run walks again
		EXPECT_EQ(read_data(), "kept");
		EXPECT_TRUE(fs::is_regular_file(prefix_.path() + row.below));
		for (const std::string &level : row.levels) {
			EXPECT_EQ(fs::status(prefix_.path() + "/" + level).permissions(), fs::perms::owner_all) << level;
		}
	}
}

// A run walks to the state directory once, however often it reads and
// writes: every walk opens and checks each level again.
TEST_F(StateRetention, ARunWalksTheLevelsOnce) {
	vx_enable_state("walk", 1);
	vx_state_write_string(100, "first run");
	vx_enable_state("walk", 1); // the next run
	directories_opened = 0;
	for (const char *data : {"one", "two"}) {
		vx_state_read();
		vx_state_write_string(100, data);
	}
	EXPECT_EQ(read_data(), "two");
	EXPECT_EQ(directories_opened, 2) << "EUID/ and PLUGIN/, once";
}

// Listing the directory for stale temporary files on every write costs more
// than the write: the key's first write in a clock hour looks.
TEST_F(StateRetention, StaleTemporaryFilesAreLookedForInEachHour) {
	vx_enable_state("sweep", 1);
	vx_state_write_string(100, "x");
	const std::string stale = state_file() + ".AbC123";
	const std::time_t hour = 3600;
	struct Case {
		const char *what;
		std::time_t state_file_age; // from the start of the current hour
		bool removed;
	};
	const Case cases[] = {
		{.what = "the state file changed in this hour", .state_file_age = 0, .removed = false},
		{.what = "the state file changed in the hour before", .state_file_age = 1, .removed = true},
		{.what = "the state file changed long ago", .state_file_age = 10 * hour, .removed = true},
	};
	for (const Case &c : cases) {
		// At the turn of an hour the case runs again, in the new hour.
		for (std::time_t started = -1; started != std::time(nullptr) / hour;) {
			started = std::time(nullptr) / hour;
			std::ofstream(stale) << "left by a killed writer";
			const timespec old[2] = {{started * hour - 2 * hour, 0}, {started * hour - 2 * hour, 0}};
			ASSERT_EQ(utimensat(AT_FDCWD, stale.c_str(), old, 0), 0);
			const timespec changed[2] = {{started * hour - c.state_file_age, 0}, {started * hour - c.state_file_age, 0}};
			ASSERT_EQ(utimensat(AT_FDCWD, state_file().c_str(), changed, 0), 0);
			vx_enable_state("sweep", 1); // a new run
			vx_state_write_string(100, "x");
		}
		EXPECT_EQ(fs::exists(stale), !c.removed) << c.what;
	}
}

TEST_F(StateRetention, KeyNamesOfLettersDigitsAndUnderscoresOnly) {
	// An empty key is accepted and kept as it is; only a null one is replaced by a derived key.
	for (const char *valid : {"ABC_123", "_", ""}) {
		vx_enable_state(valid, 1);
		EXPECT_STREQ(this_varnel->state->name, valid);
	}
	// The key becomes a file name, so "../etc" would otherwise lead out of the plugin's directory.
	// The byte e9 is a letter in Latin-1 but not in ASCII, and is refused.
	for (const char *invalid : {"a-b", "a.b", "../etc", "a b", "k\xe9y"}) {
		auto outcome = run_until_exit([invalid] { vx_enable_state(invalid, 1); });
		EXPECT_EQ(outcome.exit_status, 3) << invalid;
		EXPECT_EQ(outcome.out, "Invalid character for keyname - only alphanumerics or '_'") << invalid;
	}
}

// The temporary name of a key of 248 characters fills the longest name
// allowed, and the room the library keeps for it.
TEST_F(StateRetention, TheLongestKeyWithATemporaryNameIsWritten) {
	// 248 bytes, a dot and six more characters make 255, the longest file name.
	std::string longest_key(248, 'k');
	vx_enable_state(longest_key.c_str(), 1);
	vx_state_write_string(100, "data");
	EXPECT_EQ(read_data(), "data");
	EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(state_file()).parent_path()), fs::directory_iterator{}), 1)
		<< "the temporary file is renamed";
}

TEST_F(StateRetention, EnablingAgainReplacesTheKey) {
	vx_enable_state("first", 1);
	vx_state_write_string(100, "one");
	ASSERT_EQ(read_data(), "one");
	vx_enable_state("second", 5); // LeakSanitizer reports the first key if it stays behind
	EXPECT_STREQ(this_varnel->state->name, "second");
	EXPECT_EQ(this_varnel->state->data_version, 5);
	// Data read under the first key must not be offered as that of the second.
	EXPECT_EQ(this_varnel->state->state_data, nullptr);
}

TEST_F(StateRetention, PermissionsOfDirectoriesAndFile) {
	// The prefix and its parents are open to every user, what lies below
	// them to the user alone.
	const std::string shared = prefix_.path("shared");
	const std::string state_prefix = shared + "/state";
	const std::string user_dir = state_prefix + "/" + std::to_string(geteuid());
	setenv("QC_STATE_PATH", state_prefix.c_str(), 1);
	for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{027}, mode_t{077}}) {
		fs::remove_all(shared);
		mode_t previous = umask(mask);
		vx_enable_state("modes", 1);
		vx_state_write_string(100, "x");
		umask(previous);
		const struct {
			std::string path;
			mode_t mode;
		} expected[] = {
			{shared, 0755 & ~mask},
			{state_prefix, 0755 & ~mask},
			{user_dir, 0700 & ~mask},
			{user_dir + "/check_test", 0700 & ~mask},
			{state_file(), 0640},
		};
		for (const auto &[path, mode] : expected) {
			struct stat status {};
			ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
			EXPECT_EQ(status.st_mode & 07777, mode) << path << " with mask " << std::oct << mask;
		}
	}
}

TEST(StatePrefix, ChosenFromTheEnvironmentInOrder) {
	struct Case {
		const char *qc_state_path;
		const char *veldar_directory;
		const char *expected;
	};
	// QC_STATE_PATH comes first, then VELDAR_PLUGIN_STATE_DIRECTORY, then the built-in default. An
	// empty value counts as unset.
	const Case cases[] = {
		{"/srv/qc", "/srv/veldar", "/srv/qc"},
		{"", "/srv/veldar", "/srv/veldar"},
		{nullptr, "/srv/veldar", "/srv/veldar"},
		{"", "", "/usr/local/var"},
		{nullptr, nullptr, "/usr/local/var"},
	};
	for (const Case &c : cases) {
		// The variables are changed in a child, so neither the next case nor another test sees
		// them.
		auto outcome = run_until_exit([&c] {
			c.qc_state_path != nullptr ? setenv("QC_STATE_PATH", c.qc_state_path, 1) : unsetenv("QC_STATE_PATH");
			c.veldar_directory != nullptr ? setenv("VELDAR_PLUGIN_STATE_DIRECTORY", c.veldar_directory, 1)
						      : unsetenv("VELDAR_PLUGIN_STATE_DIRECTORY");
			std::fputs(_vx_state_calculate_location_prefix(), stdout);
		});
		EXPECT_EQ(outcome.out, c.expected);
	}
}

TEST(StatePrefix, IgnoresTheEnvironmentUnderAnotherUsersOrGroupsRights) {
	if (geteuid() != 0) {
		GTEST_SKIP() << "changing the effective user or group needs root";
	}
	for (bool change_group : {false, true}) {
		// The first call shows that the environment is honoured while real and effective ids
		// agree. After the change they differ, and the second call must give the default, so the
		// first answer may not be kept and reused.
		auto outcome = run_until_exit([change_group] {
			setenv("QC_STATE_PATH", "/srv/qc", 1);
			setenv("VELDAR_PLUGIN_STATE_DIRECTORY", "/srv/veldar", 1);
			std::fputs(_vx_state_calculate_location_prefix(), stdout);
			int changed = change_group ? setegid(65534) : seteuid(65534);
			// If the id could not be changed, this text makes the comparison fail and names the
			// reason.
			std::fputs(changed == 0 ? " " : " (not changed) ", stdout);
			std::fputs(_vx_state_calculate_location_prefix(), stdout);
		});
		EXPECT_EQ(outcome.out, "/srv/qc /usr/local/var") << (change_group ? "group" : "user");
	}
}

TEST_F(StateRetention, WriteFailuresEndWithTheirMessages) {
	std::string not_a_directory = prefix_.path("plain_file");
	std::ofstream(not_a_directory) << "x";
	auto unwritable_prefix = run_until_exit([&] {
		setenv("QC_STATE_PATH", not_a_directory.c_str(), 1);
		vx_enable_state("k", 1);
		vx_state_write_string(100, "data");
	});
	EXPECT_EQ(unwritable_prefix.exit_status, 3);
	EXPECT_EQ(without_line_numbers(unwritable_prefix.out), "retention_directory.cpp - vx_state_write_string #N: cannot open state directory " +
								    not_a_directory + ": Not a directory");

	// The temporary name "<key>.XXXXXX" is one byte (a key of 249) to seven
	// bytes (of 255, the longest name allowed) longer than a name may be.
	for (std::size_t length : {249, 255}) {
		std::string long_name(length, 'k');
		auto no_temporary = run_until_exit([&] {
			vx_enable_state(long_name.c_str(), 1);
			vx_state_write_string(100, "data");
		});
		EXPECT_EQ(no_temporary.exit_status, 3) << length;
		EXPECT_EQ(no_temporary.out, "Cannot create temporary filename") << length;
		EXPECT_EQ(no_temporary.err, "") << length << ": no cut-off name is opened";
	}

	vx_enable_state("target", 1);
	fs::create_directories(state_file() + "/inside");
	auto rename_fails = run_until_exit([] { vx_state_write_string(100, "data"); });
	EXPECT_EQ(rename_fails.exit_status, 3);
	EXPECT_EQ(rename_fails.out, "Cannot rename state temp file");
	EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(state_file()).parent_path()), fs::directory_iterator{}), 1)
		<< "the temporary file is removed";
}

TEST_F(StateRetention, AFailedWriteLeavesTheOldFileIntact) {
	vx_enable_state("intact", 1);
	vx_state_write_string(100, "old");
	auto too_big = run_until_exit([] {
		// By default this signal kills a process that exceeds its file size limit. Ignored, it
		// lets the write fail with an error that the library can report.
		std::signal(SIGXFSZ, SIG_IGN);
		// Both the soft and the hard limit are 256 bytes, well below the 10000 bytes of data. They
		// apply to the child alone.
		rlimit limit{256, 256};
		setrlimit(RLIMIT_FSIZE, &limit);
		vx_state_write_string(200, std::string(10000, 'n').c_str());
	});
	EXPECT_EQ(too_big.exit_status, 3);
	EXPECT_EQ(too_big.out, "Error writing temp file");
	EXPECT_EQ(read_data(), "old");
	EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(state_file()).parent_path()), fs::directory_iterator{}), 1)
		<< "the temporary file is removed";
}

TEST(StateWithoutContext, EndsWithAClearMessage) {
	// These tests use no fixture, so no context exists until a body calls vx_init. Without one the
	// message asks for vx_init; with one but no enabled key it says that state retention is not
	// enabled.
	const std::pair<const char *, std::function<void()>> cases[] = {
		{"This requires vx_init to be called", [] { vx_enable_state("k", 1); }},
		{"This requires vx_init to be called", [] { vx_state_read(); }},
		{"This requires vx_init to be called", [] { std::free(_vx_state_generate_key()); }},
		{"retention_key.cpp - vx_state_read #N: state retention is not enabled",
		 [] {
			 vx_init("check_test", 0, nullptr);
			 vx_state_read();
		 }},
		{"retention_key.cpp - vx_state_write_string #N: state retention is not enabled",
		 [] {
			 vx_init("check_test", 0, nullptr);
			 vx_state_write_string(0, "x");
		 }},
	};
	for (const auto &[message, body] : cases) {
		// Each body ends its process, and a child of its own keeps a context made by one case from
		// reaching the next.
		auto outcome = run_until_exit(body);
		EXPECT_EQ(outcome.exit_status, 3) << message;
		EXPECT_EQ(qc::testing::without_line_numbers(outcome.out), message);
	}
}

} // namespace
