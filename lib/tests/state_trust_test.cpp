// State retention under a prefix shared by every user, as another local user
// would attack it: directories, files, FIFOs and symbolic links planted where
// the plugin's user keeps its state. The test runs as root, plants as root
// or as another user's id, and runs the plugin's part in a child process as
// an unprivileged user.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "temporary_directory.h"
#include <qcplugin/utils_base.h>

namespace {

namespace fs = std::filesystem;
using qc::testing::ChildOutcome;
using qc::testing::run_in_child;
using qc::testing::without_line_numbers;

// The ids are plain numbers that need no account on the machine, and each one serves as both user
// and group. The expected messages further down spell out 65534 and 65533, so a change here must
// be made there too.
constexpr uid_t plugin_user = 65534;
constexpr uid_t other_user = 65533;
constexpr uid_t root = 0;

// The bytes `write_new` leaves: header, format version 1, data version 1 as `run_as` enables it,
// time 100, the data. With the same time in both places, `state_text("new")` can be compared with
// the written file byte for byte, and a planted text is not refused for its version or a future
// time.
std::string state_text(const std::string &data) { return "# VX State file\n1\n1\n100\n" + data + "\n"; }

// A file that cannot be opened reads as an empty string, so a missing file fails a comparison with
// any state text.
std::string content_of(const std::string &path) {
	std::ifstream file(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// `mkdir` is cut down by the umask, so `chmod` sets the exact mode last. An existing path fails
// here, which is why callers remove what an earlier case left. A failed assertion returns from
// this helper alone; the caller carries on.
void make_directory(const std::string &path, uid_t owner, mode_t mode) {
	ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path;
	ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
	ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void make_file(const std::string &path, const std::string &content, uid_t owner, mode_t mode) {
	std::ofstream(path, std::ios::binary) << content;
	ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
	ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// The plugin's user owns the FIFO, so only its type, not its owner, tells it from a state file
// that would be read.
void make_fifo(const std::string &path) {
	ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
	ASSERT_EQ(chown(path.c_str(), plugin_user, plugin_user), 0) << path;
}

// Becomes `user` for good, as a plugin that user started. A blocked open
// ends the process through the alarm instead of hanging the test.
void become(uid_t user) {
	alarm(5);
	// A fixed mask makes the modes of created directories predictable, such as the 0755 expected
	// of a new prefix.
	umask(022);
	if (user == root) {
		return;
	}
	// The order matters: once the user id is given up, the process may no longer change its
	// groups. Real, effective and saved ids are all set, so there is no way back to root, and the
	// real and effective ids agree; where they differ, the library ignores QC_STATE_PATH. On
	// failure the child aborts rather than running the body with root's rights.
	if (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0) {
		std::abort();
	}
}

// Where the plugin's user keeps the state of key "k" of "check_test", and a
// place elsewhere for the targets of planted links.
struct Paths {
	std::string prefix;

	// These paths repeat the library's own layout, prefix/EUID/plugin/key, for example
	// PREFIX/65534/check_test/k, and must change with it. `elsewhere` lies beside the user's
	// level, so removing that level does not remove it.
	std::string user_directory() const { return prefix + "/" + std::to_string(plugin_user); }
	std::string plugin_directory() const { return user_directory() + "/check_test"; }
	std::string state_file() const { return plugin_directory() + "/k"; }
	std::string elsewhere() const { return prefix + "/elsewhere"; }
};

// Only the child processes start the library, so the fixture has no `vx_cleanup` to do; the parent
// plants files beforehand and inspects them afterwards.
class StateTrust : public ::testing::Test {
protected:
	void SetUp() override {
		if (geteuid() != root) {
			GTEST_SKIP() << "planting other users' files and changing users needs root";
		}
		ASSERT_TRUE(prefix_.made());
		paths_.prefix = prefix_.path();
		// Shared by every user, as /tmp is.
		ASSERT_EQ(chmod(prefix_.path().c_str(), 01777), 0);
	}

	// Runs `body` as `user` with the key "k" of "check_test" enabled under
	// `prefix`.
	static ChildOutcome run_as(uid_t user, const std::string &prefix, const std::function<void()> &body) {
		// The ids change before anything else, so the library sees only the final user, and the
		// prefix is in the environment before the library starts. The final `return 0` is reached
		// only if every call in the body came back, so status 0 means success and 3 means the
		// library ended the run with a message.
		return run_in_child([&] {
			become(user);
			setenv("QC_STATE_PATH", prefix.c_str(), 1);
			// Static and writable, so the argument pointers stay valid for as long as the child
			// runs.
			static char name[] = "check_test";
			static char *argv[] = {name, nullptr};
			vx_init("check_test", 1, argv);
			vx_enable_state("k", 1);
			body();
			return 0;
		});
	}
	ChildOutcome run_as_plugin_user(const std::function<void()> &body) const {
		return run_as(plugin_user, prefix_.path(), body);
	}

	qc::testing::TemporaryDirectory prefix_{"/tmp/qc_state_trust_"};
	Paths paths_;
};

// Prints no line feed, so a test can compare the whole output, and "(no state)" keeps a null
// result apart from empty data.
void read_and_print() {
	state_data *data = vx_state_read();
	std::fputs(data != nullptr ? static_cast<const char *>(data->data) : "(no state)", stdout);
}

void write_new() { vx_state_write_string(100, "new"); }

// Each object is planted at the user's level and then at the plugin's level, and both reading and
// writing must stop there. The expected text is put together from the operation, the planted path
// and the row: "vx_state_read #N: state directory " + level + " is a symbolic link".
TEST_F(StateTrust, PlantedLevelsEndTheRunNamingTheDirectory) {
	struct Case {
		const char *what;
		std::function<void(const Paths &, const std::string &level)> plant;
		const char *before; // the message after its frame: before, the directory, after
		const char *after;
	};
	const Case cases[] = {
		{.what = "another user's directory",
		 .plant = [](const Paths &, const std::string &level) { make_directory(level, other_user, 0755); },
		 .before = "state directory ",
		 .after = " is owned by user 65533, not by user 65534"},
		{.what = "another user's closed directory",
		 .plant = [](const Paths &, const std::string &level) { make_directory(level, other_user, 0700); },
		 .before = "cannot open state directory ",
		 .after = ": Permission denied"},
		{.what = "a directory of the user's that the group may write to",
		 .plant = [](const Paths &, const std::string &level) { make_directory(level, plugin_user, 0770); },
		 .before = "state directory ",
		 .after = " is writable by group or others"},
		{.what = "a directory of the user's that others may write to",
		 .plant = [](const Paths &, const std::string &level) { make_directory(level, plugin_user, 0703); },
		 .before = "state directory ",
		 .after = " is writable by group or others"},
		{.what = "a symbolic link to a directory of the user's",
		 .plant =
			 [](const Paths &paths, const std::string &level) {
				 // The target would pass every check by itself, being the user's own with mode
				 // 0700, so only the link can be the reason for refusal.
				 make_directory(paths.elsewhere(), plugin_user, 0700);
				 ASSERT_EQ(symlink(paths.elsewhere().c_str(), level.c_str()), 0);
			 },
		 .before = "state directory ",
		 .after = " is a symbolic link"},
		{.what = "a regular file",
		 .plant = [](const Paths &, const std::string &level) { make_file(level, "", plugin_user, 0600); },
		 .before = "state directory ",
		 .after = " is not a directory"},
		{.what = "a FIFO",
		 .plant = [](const Paths &, const std::string &level) { ASSERT_EQ(mkfifo(level.c_str(), 0666), 0); },
		 .before = "state directory ",
		 .after = " is not a directory"},
	};
	for (bool plugin_level : {false, true}) {
		const std::string level = plugin_level ? paths_.plugin_directory() : paths_.user_directory();
		for (const Case &c : cases) {
			// Removing a planted link leaves its target in place, so the target is removed
			// separately.
			fs::remove_all(paths_.user_directory());
			fs::remove_all(paths_.elsewhere());
			if (plugin_level) {
				// The level above is a proper one, so the walk gets past it and meets the planted
				// object.
				make_directory(paths_.user_directory(), plugin_user, 0700);
			}
			c.plant(paths_, level);
			struct Operation {
				void (*run)();
				const char *name;
			};
			for (Operation operation : {Operation{read_and_print, "vx_state_read"}, Operation{write_new, "vx_state_write_string"}}) {
				ChildOutcome outcome = run_as_plugin_user(operation.run);
				EXPECT_EQ(outcome.exit_status, 3) << c.what << " at " << level;
				EXPECT_EQ(without_line_numbers(outcome.out),
					  std::string("retention_directory.cpp - ") + operation.name + " #N: " + c.before + level + c.after)
					<< c.what;
			}
			EXPECT_TRUE(!fs::exists(paths_.elsewhere()) || fs::is_empty(paths_.elsewhere())) << c.what << ": written through the link";
		}
	}
}

// One child reads and then writes. A successful write prints nothing, so the output is just what
// the read gave. Afterwards the state file must be a regular file of the plugin's user with the
// new text, whatever stood there before.
TEST_F(StateTrust, AStateFileThatIsNotTheUsersReadsAsNoneAndIsReplaced) {
	struct Case {
		const char *what;
		std::function<void(const Paths &)> plant;
		std::string read;
	};
	int writer = -1; // keeps the FIFO open while the plugin reads it
	const Case cases[] = {
		{.what = "the user's own file",
		 .plant = [](const Paths &paths) { make_file(paths.state_file(), state_text("planted"), plugin_user, 0640); },
		 .read = "planted"},
		{.what = "another user's file",
		 .plant = [](const Paths &paths) { make_file(paths.state_file(), state_text("forged"), other_user, 0644); },
		 .read = "(no state)"},
		{.what = "a FIFO without a writer",
		 .plant = [](const Paths &paths) { make_fifo(paths.state_file()); },
		 .read = "(no state)"},
		{.what = "a FIFO holding state",
		 .plant =
			 [&writer](const Paths &paths) {
				 make_fifo(paths.state_file());
				 // Opening a FIFO for both reading and writing does not wait for a peer on Linux,
				 // and the open descriptor keeps the written bytes in the pipe. A reader that
				 // accepted the FIFO would therefore get well-formed state.
				 writer = open(paths.state_file().c_str(), O_RDWR | O_NONBLOCK);
				 std::string forged = state_text("forged");
				 ASSERT_EQ(write(writer, forged.data(), forged.size()), static_cast<ssize_t>(forged.size()));
			 },
		 .read = "(no state)"},
		{.what = "a symbolic link to a file of the user's",
		 .plant =
			 [](const Paths &paths) {
				 make_file(paths.elsewhere(), state_text("linked"), plugin_user, 0640);
				 ASSERT_EQ(symlink(paths.elsewhere().c_str(), paths.state_file().c_str()), 0);
			 },
		 .read = "(no state)"},
	};
	for (const Case &c : cases) {
		fs::remove_all(paths_.user_directory());
		fs::remove(paths_.elsewhere());
		make_directory(paths_.user_directory(), plugin_user, 0700);
		make_directory(paths_.plugin_directory(), plugin_user, 0700);
		c.plant(paths_);
		ChildOutcome outcome = run_as_plugin_user([] {
			read_and_print();
			write_new();
		});
		if (writer >= 0) {
			close(writer);
			// Reset so that the next case does not close this descriptor number again.
			writer = -1;
		}
		EXPECT_EQ(outcome.exit_status, 0) << c.what << ": " << outcome.out;
		EXPECT_EQ(outcome.out, c.read) << c.what;
		struct stat status {};
		// `lstat` looks at the entry itself; `stat` would follow a link left in place and report
		// its regular target.
		ASSERT_EQ(lstat(paths_.state_file().c_str(), &status), 0) << c.what;
		ASSERT_TRUE(S_ISREG(status.st_mode)) << c.what; // reading a FIFO here would block the test
		EXPECT_EQ(status.st_uid, plugin_user) << c.what;
		EXPECT_EQ(content_of(paths_.state_file()), state_text("new")) << c.what;
		if (fs::exists(paths_.elsewhere())) {
			EXPECT_EQ(content_of(paths_.elsewhere()), state_text("linked")) << c.what << ": the link's target is untouched";
		}
	}
}

// Root's first run makes a new prefix that other users may enter, so that
// the administrator can give each one a level there.
TEST_F(StateTrust, ANewPrefixIsOpenToOtherUsers) {
	// Neither "new" nor "new/prefix" exists yet, so the run has to make both, and the mode of each
	// is checked.
	const std::string fresh_prefix = prefix_.path("new/prefix");
	ChildOutcome first = run_as(root, fresh_prefix, write_new);
	EXPECT_EQ(first.exit_status, 0) << first.out;
	for (const std::string &directory : {prefix_.path("new"), fresh_prefix}) {
		struct stat status {};
		ASSERT_EQ(stat(directory.c_str(), &status), 0);
		EXPECT_EQ(status.st_mode & 07777, 0755u) << directory;
	}
	// The administrator's part: the plugin's user cannot create an entry in root's 0755 directory.
	make_directory(fresh_prefix + "/" + std::to_string(plugin_user), plugin_user, 0700);
	ChildOutcome second = run_as(plugin_user, fresh_prefix, [] {
		write_new();
		read_and_print();
	});
	EXPECT_EQ(second.exit_status, 0);
	EXPECT_EQ(second.out, "new");
}

// Whoever may write to the prefix may rename the user's level away (the next
// run starts afresh) or back (an old place is replayed), unless the prefix
// is sticky: then only the level's owner and the prefix's may.
TEST_F(StateTrust, APrefixThatOthersMayWriteToIsRefusedUnlessSticky) {
	const std::string prefix = prefix_.path("prefix");
	const std::string user_level = prefix + "/" + std::to_string(plugin_user);
	// The message names the library function that was called, so the row holds a placeholder that
	// `expected` fills in for each operation.
	const std::string refused = "retention_directory.cpp - OPERATION #N: state prefix " + prefix +
				    " is writable by group or others and not sticky";
	struct Case {
		const char *what;
		mode_t mode;
		// Needed for the modes 01775 and 0755, where the plugin's user, belonging to no group of
		// root's, cannot make the level itself; under 01777 it can. The refused rows have a proper
		// level, so the prefix alone causes the refusal.
		bool user_level_made; // by the administrator, before the plugin runs
		std::string read;     // what each operation prints; "OPERATION" stands for its name
		std::string write;
	};
	const Case cases[] = {
		{.what = "writable by all", .mode = 0777, .user_level_made = true, .read = refused, .write = refused},
		{.what = "writable by the group", .mode = 0775, .user_level_made = true, .read = refused, .write = refused},
		{.what = "writable by others", .mode = 0753, .user_level_made = true, .read = refused, .write = refused},
		{.what = "writable by all, sticky", .mode = 01777, .user_level_made = false, .read = "(no state)", .write = "new"},
		{.what = "writable by the group, sticky", .mode = 01775, .user_level_made = true, .read = "(no state)", .write = "new"},
		{.what = "the administrator's, with the user's level", .mode = 0755, .user_level_made = true, .read = "(no state)", .write = "new"},
		{.what = "the administrator's, without the user's level",
		 .mode = 0755,
		 .user_level_made = false,
		 .read = "(no state)",
		 .write = "Cannot create directory: " + user_level},
	};
	auto expected = [](std::string text, const char *operation) {
		// Texts without the placeholder, such as "new", come back unchanged; 9 is the length of
		// "OPERATION".
		std::size_t at = text.find("OPERATION");
		return at == std::string::npos ? text : text.replace(at, 9, operation);
	};
	for (const Case &c : cases) {
		fs::remove_all(prefix);
		make_directory(prefix, root, c.mode);
		if (c.user_level_made) {
			make_directory(user_level, plugin_user, 0700);
		}
		ChildOutcome read = run_as(plugin_user, prefix, read_and_print);
		EXPECT_EQ(without_line_numbers(read.out), expected(c.read, "vx_state_read")) << c.what;
		// Reading ends with 3 only for a refused prefix. A user's level that does not exist yet
		// just means no state, while writing must create it and can fail.
		EXPECT_EQ(read.exit_status, c.read == refused ? 3 : 0) << c.what;
		// When the write ends the process, `read_and_print` is not reached, so the output holds
		// the one message; otherwise it shows the data read back.
		ChildOutcome write = run_as(plugin_user, prefix, [] {
			write_new();
			read_and_print();
		});
		EXPECT_EQ(without_line_numbers(write.out), expected(c.write, "vx_state_write_string")) << c.what;
		EXPECT_EQ(write.exit_status, c.write == "new" ? 0 : 3) << c.what;
	}
}

// A single write by key "k" does the sweep. It removes names made of "k.", then exactly six
// letters or digits, and only if the entry is a regular file, belongs to the user and is old
// enough: 3700 seconds is, 600 is not. The other rows each miss one of these conditions.
TEST(StaleTemporaryFiles, OnlyTheKeysOwnOldRegularFilesAreRemoved) {
	const qc::testing::TemporaryDirectory stale("/tmp/qc_state_stale_");
	ASSERT_TRUE(stale.made());
	const std::string &prefix = stale.path();
	const std::string directory = prefix + "/" + std::to_string(geteuid()) + "/check_test";
	fs::create_directories(directory);
	// `create_directories` follows the umask, and a level writable by the group would be refused
	// before any sweep.
	fs::permissions(prefix + "/" + std::to_string(geteuid()), fs::perms::owner_all);
	fs::permissions(directory, fs::perms::owner_all);
	enum class Kind { file, symbolic_link, directory, fifo };
	struct Case {
		// The defaults describe an own regular file, two hours old, that stays, so a row names
		// only what differs.
		const char *name;
		Kind kind = Kind::file;
		std::time_t age = 7200;
		bool other_owner = false;
		bool removed = false;
	};
	const Case cases[] = {
		{.name = "k.AbC123", .removed = true},
		{.name = "k.zzzzzz", .age = 3700, .removed = true},
		{.name = "k.AbC124", .age = 600},
		{.name = "k.AbC12"},
		{.name = "k.AbC1234"},
		{.name = "k.AbC-12"},
		{.name = "kk.AbC123"},
		{.name = "other.AbC123"},
		{.name = "k.Link12", .kind = Kind::symbolic_link},
		{.name = "k.Dir123", .kind = Kind::directory},
		{.name = "k.Fifo12", .kind = Kind::fifo},
		{.name = "k.Other1", .other_owner = true},
	};
	const std::string target = prefix + "/target";
	std::ofstream(target) << "x";
	const std::time_t now = std::time(nullptr);
	for (const Case &c : cases) {
		// Only root can give a file away. The checking loop must skip the same row, or it would
		// expect a file that was never planted.
		if (c.other_owner && geteuid() != root) {
			continue;
		}
		const std::string path = directory + "/" + c.name;
		switch (c.kind) {
		case Kind::file:
			std::ofstream(path) << "left behind";
			break;
		case Kind::symbolic_link:
			ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
			break;
		case Kind::directory:
			ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
			break;
		case Kind::fifo:
			ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
			break;
		}
		if (c.other_owner) {
			ASSERT_EQ(lchown(path.c_str(), other_user, other_user), 0);
		}
		const timespec times[2] = {{now - c.age, 0}, {now - c.age, 0}};
		// Done last, because creating the entry sets its time to now. The flag dates a link itself
		// instead of its target.
		ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << c.name;
	}
	// The target is made old as well, so a sweep that judged a link by its target would find an
	// old regular file and remove the link.
	const timespec old_target[2] = {{now - 7200, 0}, {now - 7200, 0}};
	ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), old_target, 0), 0);

	ChildOutcome outcome = run_in_child([&] {
		setenv("QC_STATE_PATH", prefix.c_str(), 1);
		vx_init("check_test", 0, nullptr);
		vx_enable_state("k", 1);
		vx_state_write_string(100, "new");
		return 0;
	});
	EXPECT_EQ(outcome.exit_status, 0) << outcome.out;
	for (const Case &c : cases) {
		if (c.other_owner && geteuid() != root) {
			continue;
		}
		// `symlink_status` asks about the entry itself, so a link counts as present without regard
		// to its target.
		EXPECT_EQ(fs::exists(fs::symlink_status(directory + "/" + c.name)), !c.removed) << c.name;
	}
	EXPECT_TRUE(fs::exists(target)) << "a link's target stays";
	EXPECT_EQ(content_of(directory + "/k"), state_text("new"));
}

// The extra-opts file named by the environment is ignored there too.
TEST(StatePrefix, IgnoresTheEnvironmentUnderFileCapabilities) {
	if (geteuid() != root) {
		GTEST_SKIP() << "giving a program file capabilities needs root";
	}
	const qc::testing::TemporaryDirectory copies("/tmp/qc_state_caps_");
	ASSERT_TRUE(copies.made());
	const std::string &directory = copies.path();
	// The child runs as another user, who needs the execute bit on the directory to reach the
	// copies.
	fs::permissions(directory, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
	const std::string plain = directory + "/probe";
	const std::string capable = directory + "/probe_with_capability";
	fs::copy_file(STATE_PREFIX_PROBE, plain);
	fs::copy_file(STATE_PREFIX_PROBE, capable);
	// The two copies differ only in this capability, so a difference in their output comes from
	// it.
	const std::string setcap = "setcap cap_net_bind_service+ep " + capable + " 2>/dev/null";
	if (std::system(setcap.c_str()) != 0) {
		GTEST_SKIP() << "setcap (libcap2-bin) is missing or the filesystem keeps no capabilities";
	}
	auto run_probe = [](const std::string &program) {
		return run_in_child([&program] {
			// The probe must not be started by root: Linux turns on secure execution for
			// capabilities gained from a file only when the real user is not root.
			become(plugin_user);
			setenv("QC_STATE_PATH", "/srv/qc", 1);
			setenv("VELDAR_PLUGIN_STATE_DIRECTORY", "/srv/veldar", 1);
			setenv("QC_EXTRA_OPTS_FILE", "/srv/plugins.ini", 1);
			execl(program.c_str(), program.c_str(), nullptr);
			// Reached only if `execl` fails; the output is then empty and the comparison below
			// fails.
			return 127;
		});
	};
	ChildOutcome without = run_probe(plain);
	ChildOutcome with = run_probe(capable);
	// The plain copy proves that the variables are set and followed, so the defaults in the other
	// output show that they were ignored.
	EXPECT_EQ(without.out, "secure=0 /srv/qc check_probe@/srv/plugins.ini");
	// Tests whether the output starts with "secure=0": the kernel ran the copy without its
	// capability, so there is nothing to compare.
	if (with.out.rfind("secure=0", 0) == 0) {
		GTEST_SKIP() << "file capabilities are not honoured here (nosuid mount?): " << with.out;
	}
	EXPECT_EQ(with.out, "secure=1 /usr/local/var check_probe@/etc/qcplugin/plugins.ini");
}

} // namespace
