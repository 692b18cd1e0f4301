// Options from a section of an ini file: what a good file gives, that the
// command line wins, the faults of bad files and lines, and that neither a
// value from the file nor a stray line shows in a message.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "option_runs.h"
#include "temporary_directory.h"

namespace {

using qc::testing::parse_in_child;
using namespace std::string_literals;

// Ids of no one on the machine, for files of another user or group, and the
// unprivileged user the plugin runs as in the tests that need one.
constexpr uid_t other_user = 12345;
constexpr gid_t other_group = 12345;
constexpr uid_t plugin_user = 65534;
constexpr uid_t unchanged = static_cast<uid_t>(-1);

// Becomes `user` for good, with its own group alone; false when it cannot.
bool become(uid_t user) {
	return setgroups(0, nullptr) == 0 && setresgid(user, user, user) == 0 && setresuid(user, user, user) == 0;
}

// Covers the kinds of option the tests need: a required text, an integer with a default, a
// repeatable text and a flag, with and without letters. The expected outputs list the options in
// this order, whatever their order in the file, so moving a row changes those strings. The empty
// entry ends the table.
const qc_option db_options[] = {
	{.name = "user", .letter = 'u', .kind = QC_OPTION_TEXT, .required = true, .help = "log in as USER"},
	{.name = "password", .kind = QC_OPTION_TEXT, .help = "log in with PASSWORD"},
	{.name = "port", .letter = 'p', .kind = QC_OPTION_INTEGER, .default_text = "5432", .help = "connect to PORT"},
	{.name = "database", .letter = 'd', .kind = QC_OPTION_TEXT, .repeatable = true, .help = "check DATABASE"},
	{.name = "ssl", .kind = QC_OPTION_NONE, .help = "connect with TLS"},
	{},
};

// The name does double duty: a request without a section, such as "--extra-opts=@FILE", reads the
// section [check_db].
const qc_command_line db_line = {.name = "check_db", .options = db_options, .standard = QC_OPTIONS_WARNING};

// Each line tests one rule of the format. The key under [check_other] would be unknown here, so
// that section must be skipped. A '#' or '=' inside a value belongs to it, while blanks and a
// carriage return at its end do not. Blanks inside a header's brackets are ignored, [check_db]
// appears twice and both parts count, and the last line has no line feed.
const std::string good_file = "# shared by the plugins\n"
			      "[check_other]\n"
			      "bogus key of another plugin = 1\n"
			      "\n"
			      "[check_db]\n"
			      "user = monitor\n"
			      "password=s3cret with = and # inside  \n"
			      "  ; a comment\n"
			      "database = one\r\n"
			      "database = two\n"
			      "ssl\n"
			      "warning = ~:-5\n"
			      "[ staging ]\n"
			      "user = stage\n"
			      "timeout = 30:warning\n"
			      "[check_db]\n"
			      "port = 6543";

class ExtraOpts : public ::testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(directory_.made());
		unsetenv("QC_EXTRA_OPTS_FILE");
	}

	// A new file each time, so that no mode or owner of an earlier one stays.
	std::string file(const std::string &name, const std::string &text) {
		std::string path = directory_.path(name);
		std::filesystem::remove(path);
		std::ofstream(path) << text;
		return path;
	}

	qc::testing::TemporaryDirectory directory_{"/tmp/qc_extra_opts_"};
};

TEST_F(ExtraOpts, ReadsTheSectionAndTheCommandLineWins) {
	std::string path = file("plugins.ini", good_file);
	struct Case {
		std::vector<std::string> arguments;
		std::string out;
	};
	// In the third case "-u admin" stands before --extra-opts and the rest after it, and both win
	// over the file. The file's databases one and two are replaced by three, not joined by it,
	// while password and ssl still come from the file. The staging case takes nothing from
	// [check_db], so port falls back to its default, 5432.
	const Case cases[] = {
		{{"--extra-opts=@" + path},
		 "warning=~:-5 user=monitor password=s3cret with = and # inside port=6543 database=one,two ssl=1\n"},
		{{"--extra-opts@" + path},
		 "warning=~:-5 user=monitor password=s3cret with = and # inside port=6543 database=one,two ssl=1\n"},
		{{"-u", "admin", "--extra-opts=check_db@" + path, "-d", "three", "-w", "9", "--port", "1"},
		 "warning=9 user=admin password=s3cret with = and # inside port=1 database=three ssl=1\n"},
		{{"--extra-opts=staging@" + path}, "user=stage port=5432 timeout=30:WARNING\n"},
	};
	for (const Case &c : cases) {
		auto outcome = parse_in_child(db_line, c.arguments);
		EXPECT_EQ(outcome.exit_status, 0) << c.arguments[0];
		EXPECT_EQ(outcome.out, c.out) << c.arguments[0];
	}
}

TEST_F(ExtraOpts, TheDefaultFileComesFromTheEnvironment) {
	std::string path = file("from_environment.ini", "[check_db]\nuser = env\n[staging]\nuser = stage\n");
	auto from_environment = [&] { return setenv("QC_EXTRA_OPTS_FILE", path.c_str(), 1); };
	// Without a request both parts are defaults: the section is the program's name and the file is
	// the variable's.
	EXPECT_EQ(parse_in_child(db_line, {"--extra-opts"}, from_environment).out, "user=env port=5432\n");
	// A request without '@' names only the section and leaves the file to the default.
	EXPECT_EQ(parse_in_child(db_line, {"--extra-opts=staging"}, from_environment).out, "user=stage port=5432\n");
}

TEST_F(ExtraOpts, BadFilesAndLinesGiveOneLineWithoutTheirValues) {
	struct Case {
		const char *what;
		std::string text{}; // the file, or no file when empty
		std::string request{};
		std::string out; // "FILE" stands for the file's path
		mode_t mode = 0; // the file's mode, when not the one it was made with
		uid_t owner = unchanged; // another owner, given as root
		gid_t group = unchanged; // another group, given as root
	};
	const Case cases[] = {
		{.what = "missing file", .out = "--extra-opts: cannot read FILE: No such file or directory"},
		{.what = "missing section", .text = "[check_other]\nuser = x\n",
		 .out = "--extra-opts: no section [check_db] in FILE"},
		{.what = "missing named section", .text = "[check_db]\nuser = x\n", .request = "prod",
		 .out = "--extra-opts: no section [prod] in FILE"},
		{.what = "unclosed header", .text = "[check_db]\nuser = x\n[check_other\n",
		 .out = "FILE line 3: a section header without ']'"},
		{.what = "stray secret", .text = "[check_db]\nuser = x\nhunter2\n",
		 .out = "FILE line 3: unknown option"},
		{.what = "unknown name", .text = "[check_db]\npasword = hunter2\n",
		 .out = "FILE line 2: unknown option"},
		{.what = "no name", .text = "[check_db]\n = hunter2\n", .out = "FILE line 2: no option name before '='"},
		{.what = "bad value", .text = "[check_db]\nuser = x\nwarning = 10:5\n",
		 .out = "FILE line 3: --warning: the end is below the start"},
		{.what = "bad number", .text = "[check_db]\nport = hunter2\n",
		 .out = "FILE line 2: --port: not an integer"},
		{.what = "flag with value", .text = "[check_db]\nssl = hunter2\n",
		 .out = "FILE line 2: --ssl: takes no argument"},
		{.what = "value missing", .text = "[check_db]\nuser\n", .out = "FILE line 2: --user: missing argument"},
		{.what = "given twice", .text = "[check_db]\nuser = a\nuser = b\n",
		 .out = "FILE line 3: --user: given more than once"},
		{.what = "nested", .text = "[check_db]\nextra-opts = @/etc/shadow\n",
		 .out = "FILE line 2: --extra-opts: not to be given in an extra-opts file"},
		{.what = "help", .text = "[check_db]\nuser = x\nhelp\n",
		 .out = "FILE line 3: --help: not to be given in an extra-opts file"},
		{.what = "version", .text = "[check_db]\nversion\n",
		 .out = "FILE line 2: --version: not to be given in an extra-opts file"},
		{.what = "required option", .text = "[check_db]\nport = 1\n", .out = "--user: required, but not given"},
		{.what = "writable by all", .text = "[check_db]\nuser = x\n",
		 .out = "--extra-opts: FILE is writable by all users", .mode = 0666},
		// A NUL byte would end the value early, wherever the line stands.
		{.what = "NUL in a value", .text = "[check_db]\nuser = x\nwarning = 0\0junk\n"s,
		 .out = "FILE line 3: a NUL byte"},
		{.what = "NUL after a name", .text = "[check_db]\nuser = ERROR\0...\n"s,
		 .out = "FILE line 2: a NUL byte"},
		{.what = "NUL in another section", .text = "[check_other]\nx = 1\0\n[check_db]\nuser = x\n"s,
		 .out = "FILE line 2: a NUL byte"},
		// Its owner, or a group that may write it, chooses the options too.
		{.what = "another user's", .text = "[check_db]\nuser = x\n",
		 .out = "--extra-opts: FILE is owned by user 12345, neither root nor the plugin's user", .mode = 0600,
		 .owner = other_user},
		{.what = "another user's, unwritable", .text = "[check_db]\nuser = x\n",
		 .out = "--extra-opts: FILE is owned by user 12345, neither root nor the plugin's user", .mode = 0444,
		 .owner = other_user},
		{.what = "writable by another group", .text = "[check_db]\nuser = x\n",
		 .out = "--extra-opts: FILE is writable by group 12345, neither root's nor the plugin's group",
		 .mode = 0660, .owner = unchanged, .group = other_group},
	};
	for (const Case &c : cases) {
		bool given_away = c.owner != unchanged || c.group != unchanged;
		if (given_away && geteuid() != 0) {
			continue; // giving a file away needs root
		}
		std::string path = c.text.empty() ? directory_.path("missing.ini") : file("bad.ini", c.text);
		if (c.mode != 0) {
			ASSERT_EQ(chmod(path.c_str(), c.mode), 0) << c.what;
		}
		if (given_away) {
			ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0) << c.what;
		}
		auto outcome = parse_in_child(db_line, {"--extra-opts=" + c.request + "@" + path});
		std::string expected = c.out;
		if (std::size_t at = expected.find("FILE"); at != std::string::npos) {
			expected.replace(at, 4, path);
		}
		EXPECT_EQ(outcome.exit_status, 3) << c.what;
		EXPECT_EQ(outcome.out, "UNKNOWN - " + expected + " (see --help)\n") << c.what;
	}
}

// A file that only root and the plugin's user and group may write is read,
// whoever else may read it.
TEST_F(ExtraOpts, AFileOfRootOrThePluginsUserIsRead) {
	if (geteuid() != 0) {
		GTEST_SKIP() << "needs root, to give the file away";
	}
	ASSERT_EQ(chmod(directory_.path().c_str(), 0755), 0);
	struct Case {
		const char *what;
		uid_t owner;
		gid_t group;
		mode_t mode;
		bool as_plugin_user; // else as root
	};
	const Case cases[] = {
		{.what = "root's, writable by root's group", .owner = 0, .group = 0, .mode = 0664,
		 .as_plugin_user = false},
		{.what = "root's, of another group that may only read", .owner = 0, .group = other_group, .mode = 0644,
		 .as_plugin_user = false},
		{.what = "root's, read by the plugin user", .owner = 0, .group = 0, .mode = 0644,
		 .as_plugin_user = true},
		{.what = "the plugin user's, writable by its group", .owner = plugin_user, .group = plugin_user,
		 .mode = 0660, .as_plugin_user = true},
		{.what = "root's, writable by the plugin user's group", .owner = 0, .group = plugin_user, .mode = 0660,
		 .as_plugin_user = true},
	};
	for (const Case &c : cases) {
		std::string path = file("good.ini", "[check_db]\nuser = x\n");
		ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0) << c.what;
		ASSERT_EQ(chmod(path.c_str(), c.mode), 0) << c.what;
		auto outcome = parse_in_child(db_line, {"--extra-opts=@" + path},
					      [&] { return c.as_plugin_user && !become(plugin_user) ? 99 : 0; });
		EXPECT_EQ(outcome.exit_status, 0) << c.what << ": " << outcome.out;
		EXPECT_EQ(outcome.out, "user=x port=5432\n") << c.what;
	}
}

TEST_F(ExtraOpts, ReadsOnlyRegularFilesAndOnlyOnce) {
	std::string path = file("plugins.ini", good_file);
	auto directory = parse_in_child(db_line, {"--extra-opts=@" + directory_.path()});
	EXPECT_EQ(directory.out, "UNKNOWN - --extra-opts: " + directory_.path() + " is not a regular file (see --help)\n");
	std::string fifo = directory_.path("fifo");
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	EXPECT_EQ(parse_in_child(db_line, {"--extra-opts=@" + fifo}).out,
		  "UNKNOWN - --extra-opts: " + fifo + " is not a regular file (see --help)\n");
	EXPECT_EQ(parse_in_child(db_line, {"--extra-opts=@" + path, "--extra-opts=@" + path}).out,
		  "UNKNOWN - --extra-opts: given more than once (see --help)\n");
}

// A program with more rights than its caller (set-user-ID root, say) reads
// the file with the caller's rights and ignores the environment, so that
// the option cannot be made to read what the caller could not.
TEST_F(ExtraOpts, AProgramWithMoreRightsReadsAsItsCaller) {
	if (geteuid() != 0) {
		GTEST_SKIP() << "needs root, to take the shape of a set-user-ID program";
	}
	std::string path = file("root_only.ini", "[check_db]\nuser = root\n");
	ASSERT_EQ(chmod(directory_.path().c_str(), 0755), 0);
	ASSERT_EQ(chmod(path.c_str(), 0600), 0);
	std::string readable = file("readable.ini", "[check_db]\nuser = caller\n");
	ASSERT_EQ(chmod(readable.c_str(), 0644), 0);
	auto as_set_user_id = [&](const std::string &request) {
		return parse_in_child(db_line, {"--extra-opts" + request}, [&] {
			setenv("QC_EXTRA_OPTS_FILE", readable.c_str(), 1);
			// Real user nobody, effective and saved user root; at the end the
			// program must have its rights back.
			auto rights_back = [] {
				if (geteuid() != 0) {
					_exit(98);
				}
			};
			return setresuid(65534, 0, 0) != 0 || std::atexit(rights_back) != 0 ? 99 : 0;
		});
	};
	auto denied = as_set_user_id("=@" + path);
	EXPECT_EQ(denied.exit_status, 3);
	EXPECT_EQ(denied.out, "UNKNOWN - --extra-opts: cannot read " + path + ": Permission denied (see --help)\n");
	auto readable_run = as_set_user_id("=@" + readable);
	EXPECT_EQ(readable_run.exit_status, 0) << readable_run.err;
	EXPECT_EQ(readable_run.out, "user=caller port=5432\n");
	if (access("/etc/qcplugin/plugins.ini", F_OK) != 0) {
		EXPECT_EQ(as_set_user_id("").out, "UNKNOWN - --extra-opts: cannot read /etc/qcplugin/plugins.ini: No such "
						  "file or directory (see --help)\n");
	}
}

// A plugin started with file capabilities has rights its caller lacks with
// the caller's ids: with cap_dac_read_search it could read any file. It
// reads the file with its caller's rights all the same.
TEST_F(ExtraOpts, AProgramWithFileCapabilitiesReadsAsItsCaller) {
	if (geteuid() != 0) {
		GTEST_SKIP() << "giving a program file capabilities needs root";
	}
	ASSERT_EQ(chmod(directory_.path().c_str(), 0755), 0);
	std::string secret = file("root_only.ini", "[check_probe]\nuser = root\n");
	ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
	std::string readable = file("readable.ini", "[check_probe]\nuser = caller\n");
	ASSERT_EQ(chmod(readable.c_str(), 0644), 0);
	const std::string capable = directory_.path("probe_with_capability");
	std::filesystem::copy_file(EXTRA_OPTS_PROBE, capable);
	if (std::system(("setcap cap_dac_read_search+ep " + capable + " 2>/dev/null").c_str()) != 0) {
		GTEST_SKIP() << "setcap (libcap2-bin) is missing or the filesystem keeps no capabilities";
	}
	auto run_probe = [&capable](const std::string &path) {
		return qc::testing::run_in_child([&] {
			if (!become(plugin_user)) {
				return 99;
			}
			std::string request = "--extra-opts=@" + path;
			execl(capable.c_str(), capable.c_str(), request.c_str(), nullptr);
			return 127;
		});
	};
	auto read = run_probe(readable);
	if (read.out.rfind("secure=0", 0) == 0) {
		GTEST_SKIP() << "file capabilities are not honoured here (nosuid mount?): " << read.out;
	}
	EXPECT_EQ(read.out, "secure=1 user=caller\n");
	auto denied = run_probe(secret);
	EXPECT_EQ(denied.exit_status, 3);
	EXPECT_EQ(denied.out, "UNKNOWN - --extra-opts: cannot read " + secret + ": Permission denied (see --help)\n");
}

} // namespace
