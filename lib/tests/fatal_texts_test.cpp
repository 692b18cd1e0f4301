// Every entry of the library's table of fatal texts, reached through an
// operation that ends with it: the exact standard output and status 3, once
// as it stands and once under a message catalogue that translates every text
// of the table. Texts of the base utilities must come out translated, those
// of the result tree and performance data as they stand.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include <clocale>
#include <libintl.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "internal/fatal.h"
#include "internal/retention_access.h"
#include "tree_builders.h"
#include "values.h"
#include <qcplugin/counters.h>
#include <qcplugin/log_tail.h>
#include <qcplugin/options.h>
#include <qcplugin/output.h>
#include <qcplugin/record_thresholds.h>
#include <qcplugin/records.h>
#include <qcplugin/utils_base.h>
#ifdef QC_FAILING_ALLOCATOR
#include "failing_allocator.h"
#endif

// The directory sync fails with EIO while this is set. The temporary file is
// synced with fdatasync, so only the directory's sync meets the failure.
namespace {
// A path sets these switches inside its own child process, so the parent and the children of later
// paths start with them false again.
bool fail_fsync = false;
bool fail_flock = false;
bool fail_pread = false;
} // namespace

// The lock and a log's read fail with ENOLCK and EIO while these are set.
extern "C" int flock(int fd, int operation) {
	// A function of this name in the test program takes the place of the C library's, so calls
	// made by the library under test arrive here as well.
	if (fail_flock) {
		errno = ENOLCK;
		return -1;
	}
	// Calling flock by name would enter this function again without end. The raw system call
	// reaches the kernel and still reports a failure through errno, as callers expect.
	return static_cast<int>(syscall(SYS_flock, fd, operation));
}

extern "C" ssize_t pread(int fd, void *into, size_t length, off_t offset) {
	if (fail_pread) {
		errno = EIO;
		return -1;
	}
	// The kernel knows this call as pread64. The offset is passed as one argument, which holds
	// where off_t fits a single register, as on 64-bit platforms.
	return syscall(SYS_pread64, fd, into, length, offset);
}

extern "C" int fsync(int fd) {
	if (fail_fsync) {
		errno = EIO;
		return -1;
	}
	return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

namespace fs = std::filesystem;
using namespace qc::testing;

// The names stand in table order. The case names and EveryEntryHasAPath index this array with the
// numeric value of qc::Fatal, so the enumerators have to count from zero in that same order.
constexpr const char *entry_names[] = {
#define QC_FATAL_NAME(name, area, form, text) #name,
	QC_FATAL_TEXTS(QC_FATAL_NAME)
#undef QC_FATAL_NAME
};

// This test process's own directory: state files and a catalogue.
const std::string scratch = "/tmp/qc_fatal_texts_test_" + std::to_string(getpid());
// Strings of one file are initialised in the order they are defined, so scratch has to stay above
// the strings built from it. Its process id keeps test programs that run at the same time out of
// each other's directories.
const std::string state_prefix = scratch + "/state";
// Lies inside the state prefix, so reset_state_prefix removes it before the next run.
const std::string not_a_directory = state_prefix + "/plain_file";
const std::string catalogue_dir = scratch + "/catalogue";
const std::string translation_mark = "[translated] ";

// One way to reach one entry. run_path calls `prepare` and then `run` in the same child, so what
// `prepare` sets up in the process (context, environment, user, failure switches) is still in
// force when `run` begins.
struct Path {
	qc::Fatal entry;
	std::string expected; // as it stands; "#N:" and "line: N!" stand for any source line
	std::function<void()> prepare = [] {}; // allocations do not fail here
	std::function<void()> run;             // ends the process with the entry's text
	bool exhausts_memory = false;          // `run` ends because one of its allocations fails
	bool needs_root = false;               // only root can prepare it
};

// An array rather than a literal, because argv takes pointers to writable characters. plugin_argv
// ends with a null pointer, as a real argv does, and is passed with a count of 1.
char program[] = "check_fatal";
char *plugin_argv[] = {program, nullptr};

// Brings a child to the point where state calls can work. The variable is set first, so the prefix
// is in place whichever of the two library calls looks it up. Afterwards
// this_varnel->state->_filename names the state file, which several paths use to put an obstacle
// there.
void enable_state(const std::string &prefix, const char *key) {
	setenv("QC_STATE_PATH", prefix.c_str(), 1);
	vx_init("check_fatal", 1, plugin_argv);
	vx_enable_state(key, 1);
}

// All members are zero, including the type tag. The paths expect the library to report such a
// value as having no type.
qc_perfdata_value untyped() { return qc_perfdata_value{}; }

// Makes a value whose tag need not be a declared type. Tag 7 below reaches the texts for an
// invalid type, which differ from those for the zero tag of untyped().
qc_perfdata_value tagged(unsigned int tag) {
	qc_perfdata_value value{};
	value.type = static_cast<pd_value_type>(tag);
	return value;
}

// Read once at program start, before a child may change its user in run_as_nobody, so it remains
// the id of the user who started the test.
const std::string euid = std::to_string(geteuid());
// The directory the library keeps for one user below the prefix. The expected texts show the rest
// of the layout: the program's name, then the key, as in "/check_fatal/counters".
const std::string user_level = state_prefix + "/" + euid;
const std::string read_only_directory = scratch + "/read_only";

// Root passes every permission check: the paths that need one to fail run as
// nobody (dumpable still, for LeakSanitizer).
void run_as_nobody() {
	// Without root nothing needs to change, since the permission checks already apply. For root,
	// setuid replaces the real, effective and saved ids, so the child cannot go back; the parent
	// keeps its own.
	if (geteuid() == 0 && setuid(65534) == 0) {
		// Changing the effective user clears the dumpable flag. LeakSanitizer inspects the process
		// through ptrace, which the kernel refuses for a process that is not dumpable.
		prctl(PR_SET_DUMPABLE, 1);
	}
}

// The texts of the base utilities: looked up in the catalogue.
const Path base_paths[] = {
	{.entry = qc::Fatal::no_memory,
	 .expected = "Cannot allocate memory: Cannot allocate memory",
	 .run = [] { vx_init("check_fatal", 0, nullptr); },
	 .exhausts_memory = true},
	{.entry = qc::Fatal::strdup_failed,
	 .expected = "Cannot execute strdup: Cannot allocate memory",
	 .run = [] { vx_init("check_fatal", 0, nullptr); },
	 .exhausts_memory = true},
	{.entry = qc::Fatal::no_context, .expected = "This requires vx_init to be called", .run = [] { vx_set_args(0, nullptr); }},
	{.entry = qc::Fatal::formatting_failed,
	 .expected = "failed malloc in xvasprintf\n",
	 .run =
		 [] {
			 // No character of the C locale: the conversion fails.
			 const wchar_t beyond_unicode[] = {static_cast<wchar_t>(0x110000), 0};
			 char *text = nullptr;
			 // "%ls" converts wide characters to the character set of LC_CTYPE, and 0x110000 is
			 // one past the last Unicode code point, 0x10FFFF. This also fails under the
			 // catalogue, because use_catalogue changes LC_MESSAGES alone.
			 xasprintf(&text, "%ls", beyond_unicode);
		 }},
	{.entry = qc::Fatal::strpcpy_no_memory,
	 .expected = "failed realloc in strpcpy\n",
	 .run = [] { std::free(strpcpy(nullptr, "host:5666", ":")); },
	 .exhausts_memory = true},
	{.entry = qc::Fatal::strpcat_no_memory,
	 .expected = "failed malloc in strscat\n",
	 .run = [] { std::free(strpcat(nullptr, "host:5666", ":")); },
	 .exhausts_memory = true},
	{.entry = qc::Fatal::range_format_incorrect,
	 .expected = "Range format incorrect",
	 .run =
		 [] {
			 thresholds *pair = nullptr;
			 // The start, 20, lies above the end, 10, so the text reads as a range but cannot be
			 // one.
			 set_thresholds(&pair, "20:10", nullptr);
		 }},
	{.entry = qc::Fatal::invalid_key_name,
	 .expected = "Invalid character for keyname - only alphanumerics or '_'",
	 .run = [] { enable_state(state_prefix, "a-b"); }},
	{.entry = qc::Fatal::directory_not_created,
	 .expected = "Cannot create directory: " + read_only_directory + "/new",
	 .prepare =
		 [] {
			 fs::create_directory(read_only_directory);
			 // Mode 0555 allows the directory to be entered but nothing to be created in it, so
			 // "new" cannot be made there by an ordinary user.
			 chmod(read_only_directory.c_str(), 0555);
			 // Has to come after the chmod, which only the owner or root may do, and before the
			 // write in `run`, since root would get past mode 0555.
			 run_as_nobody();
			 enable_state(read_only_directory + "/new", "k");
		 },
	 .run = [] { vx_state_write_string(100, "data"); }},
	{.entry = qc::Fatal::directory_not_opened,
	 .expected = "retention_directory.cpp - vx_state_write_string #N: cannot open state directory " + not_a_directory +
		     ": Not a directory",
	 .prepare =
		 [] {
			 // The prefix itself is a regular file here, so going below it fails with ENOTDIR. The
			 // temporary stream closes at the end of the statement, which leaves the file
			 // complete.
			 std::ofstream(not_a_directory) << "x";
			 enable_state(not_a_directory, "k");
		 },
	 .run = [] { vx_state_write_string(100, "data"); }},
	{.entry = qc::Fatal::directory_foreign,
	 .expected = "retention_directory.cpp - vx_state_read #N: state directory " + user_level +
		     " is owned by user 65534, not by user " + euid,
	 .prepare =
		 [] {
			 fs::create_directory(user_level);
			 // Only root can give a directory away.
			 chown(user_level.c_str(), 65534, 65534);
			 enable_state(state_prefix, "k");
		 },
	 .run = [] { vx_state_read(); },
	 .needs_root = true},
	{.entry = qc::Fatal::directory_shared,
	 .expected = "retention_directory.cpp - vx_state_read #N: state directory " + user_level +
		     " is writable by group or others",
	 .prepare =
		 [] {
			 fs::create_directory(user_level);
			 // The mode given when a directory is created is cut down by the umask, so it is set
			 // explicitly to be sure that group and others may write.
			 chmod(user_level.c_str(), 0777);
			 enable_state(state_prefix, "k");
		 },
	 .run = [] { vx_state_read(); }},
	{.entry = qc::Fatal::directory_is_link,
	 .expected = "retention_directory.cpp - vx_state_write_string #N: state directory " + user_level +
		     " is a symbolic link",
	 .prepare =
		 [] {
			 // The link leads to a real directory, so the link itself is the only thing left to
			 // object to.
			 fs::create_directory_symlink(scratch, user_level);
			 enable_state(state_prefix, "k");
		 },
	 .run = [] { vx_state_write_string(100, "data"); }},
	{.entry = qc::Fatal::directory_not_directory,
	 .expected = "retention_directory.cpp - vx_state_write_string #N: state directory " + user_level +
		     " is not a directory",
	 .prepare =
		 [] {
			 // Here the prefix is sound and the user's own level is a regular file, unlike
			 // not_a_directory, where the prefix is the file.
			 std::ofstream(user_level) << "x";
			 enable_state(state_prefix, "k");
		 },
	 .run = [] { vx_state_write_string(100, "data"); }},
	{.entry = qc::Fatal::prefix_shared,
	 .expected = "retention_directory.cpp - vx_state_read #N: state prefix " + scratch +
		     "/unguarded is writable by group or others and not sticky",
	 .prepare =
		 [] {
			 fs::create_directory(scratch + "/unguarded");
			 // Open to everyone without the sticky bit. The ordinary prefix from
			 // reset_state_prefix has the same write permissions plus that bit, and is accepted.
			 chmod((scratch + "/unguarded").c_str(), 0777);
			 enable_state(scratch + "/unguarded", "k");
		 },
	 .run = [] { vx_state_read(); }},
	{.entry = qc::Fatal::state_not_read,
	 .expected = "retention_file.cpp - qc_counters_update #N: cannot read the state file " + not_a_directory + "/" + euid +
		     "/check_fatal/counters: Not a directory",
	 .prepare =
		 [] {
			 std::ofstream(not_a_directory) << "x";
			 // State is not enabled here, since qc_counters_update is given its own key,
			 // "counters". Reading below a plain file gives ENOTDIR, which sets this case apart
			 // from a state file that does not exist yet.
			 setenv("QC_STATE_PATH", not_a_directory.c_str(), 1);
			 vx_init("check_fatal", 1, plugin_argv);
		 },
	 .run =
		 [] {
			 qc_counter counters[] = {{.name = "rx"}};
			 qc_counters_update("counters", 1, 0, counters, 1);
		 }},
	{.entry = qc::Fatal::temporary_not_created,
	 .expected = "Cannot create temporary filename",
	 // The temporary name is seven bytes longer than the longest name allowed.
	 .prepare = [] { enable_state(state_prefix, std::string(255, 'k').c_str()); },
	 .run = [] { vx_state_write_string(100, "data"); }},
	{.entry = qc::Fatal::temporary_not_opened,
	 .expected = "Unable to open temporary state file",
	 .prepare =
		 [] {
			 enable_state(state_prefix, "opened");
			 // This write happens while allocations still succeed, so the directories and an older
			 // state file are already there when `run` writes again with allocations failing.
			 vx_state_write_string(100, "old");
		 },
	 .run = [] { vx_state_write_string(200, "new"); },
	 .exhausts_memory = true},
	{.entry = qc::Fatal::temporary_not_written,
	 .expected = "Error writing temp file",
	 .prepare = [] { enable_state(state_prefix, "written"); },
	 .run =
		 [] {
			 // By default the signal for exceeding the file size limit kills the process. Once it
			 // is ignored, the write returns an error instead, and the library can end with its
			 // text.
			 std::signal(SIGXFSZ, SIG_IGN);
			 // Soft and hard limit are both 256 bytes, far below the 10000 characters written
			 // next.
			 rlimit limit{256, 256};
			 setrlimit(RLIMIT_FSIZE, &limit);
			 vx_state_write_string(200, std::string(10000, 'n').c_str());
		 }},
	{.entry = qc::Fatal::temporary_not_renamed,
	 .expected = "Cannot rename state temp file",
	 .prepare =
		 [] {
			 enable_state(state_prefix, "renamed");
			 // Creating "inside" turns the state file's own name into a directory that is not
			 // empty, and a regular file cannot be renamed onto that. The name is known only after
			 // enable_state.
			 fs::create_directories(std::string(this_varnel->state->_filename) + "/inside");
		 },
	 .run = [] { vx_state_write_string(100, "data"); }},
	{.entry = qc::Fatal::plugin_name_null,
	 .expected = "context.cpp - vx_init #N: plugin name is NULL",
	 .run = [] { vx_init(nullptr, 0, nullptr); }},
	{.entry = qc::Fatal::range_text_null,
	 .expected = "range_parsing.cpp - parse_range_string #N: range text is NULL",
	 .run = [] { std::free(parse_range_string(nullptr)); }},
	{.entry = qc::Fatal::range_null,
	 .expected = "threshold_checks.cpp - check_range #N: range is NULL",
	 .run = [] { check_range(1, nullptr); }},
	{.entry = qc::Fatal::thresholds_null,
	 .expected = "threshold_checks.cpp - get_status #N: thresholds are NULL",
	 .run = [] { get_status(1, nullptr); }},
	{.entry = qc::Fatal::judged_value_untyped,
	 .expected = "threshold_checks.cpp - qc_check_range #N: value has no type",
	 .run =
		 [] {
			 // The range is valid, so the missing type of the value is the only fault to find.
			 qc_range r = parse_qc_range_string("10");
			 qc_check_range(untyped(), &r);
		 }},
	{.entry = qc::Fatal::judged_start_untyped,
	 .expected = "threshold_checks.cpp - qc_check_range #N: finite range start has no type",
	 .run =
		 [] {
			 qc_range r{};
			 // With the end infinite, only the start is a finite bound, and its zeroed value has
			 // no type. The next path mirrors this for the end.
			 r.end_infinity = true;
			 qc_check_range(int_value(1), &r);
		 }},
	{.entry = qc::Fatal::judged_end_untyped,
	 .expected = "threshold_checks.cpp - qc_check_range #N: finite range end has no type",
	 .run =
		 [] {
			 qc_range r{};
			 r.start_infinity = true;
			 qc_check_range(int_value(1), &r);
		 }},
	{.entry = qc::Fatal::printed_bound_untyped,
	 .expected = "threshold_checks.cpp - qc_print_thresholds #N: finite bound has no type",
	 .run =
		 [] {
			 // Both infinity flags are false, so both bounds count as finite although neither has
			 // a type.
			 qc_range r{};
			 qc_thresholds pair = {&r, nullptr};
			 qc_print_thresholds("x", &pair);
		 }},
	{.entry = qc::Fatal::state_not_enabled,
	 .expected = "retention_key.cpp - vx_state_read #N: state retention is not enabled",
	 .run =
		 [] {
			 // The context exists but vx_enable_state is not called; without vx_init the call
			 // could end with the text of no_context instead.
			 vx_init("check_fatal", 0, nullptr);
			 vx_state_read();
		 }},
	{.entry = qc::Fatal::key_without_record,
	 .expected = "retention_file.cpp - _vx_state_read_file #N: the key has no state data record",
	 .prepare = [] { enable_state(state_prefix, "record"); },
	 .run = [] { _vx_state_read_file(stdin); }},
	{.entry = qc::Fatal::data_text_null,
	 .expected = "retention_file.cpp - vx_state_write_string #N: data text is NULL",
	 .prepare = [] { enable_state(state_prefix, "text"); },
	 .run = [] { vx_state_write_string(0, nullptr); }},
	{.entry = qc::Fatal::directory_sync_failed,
	 .expected = "retention_file.cpp - vx_state_write_string #N: cannot sync the state directory: Input/output error",
	 .prepare =
		 [] {
			 enable_state(state_prefix, "sync");
			 fail_fsync = true;
		 },
	 .run = [] { vx_state_write_string(200, "new"); }},
	{.entry = qc::Fatal::data_text_with_line_feed,
	 .expected = "retention_file.cpp - vx_state_write_string #N: data text holds a line feed",
	 .prepare = [] { enable_state(state_prefix, "text"); },
	 .run = [] { vx_state_write_string(100, "first\nsecond"); }},
	{.entry = qc::Fatal::command_line_null,
	 .expected = "option_parsing.cpp - qc_options_parse #N: the command line or argv is NULL",
	 .run = [] { qc_options_free(qc_options_parse(nullptr, 1, plugin_argv)); }},
	{.entry = qc::Fatal::plugin_unnamed,
	 .expected = "option_set.cpp - qc_options_help #N: the plugin has no name",
	 .run =
		 [] {
			 const qc_command_line unnamed{};
			 std::free(qc_options_help(&unnamed));
		 }},
	{.entry = qc::Fatal::options_null,
	 .expected = "option_getters.cpp - qc_option_operands #N: no parsed options",
	 .run =
		 [] {
			 std::size_t count = 0;
			 qc_option_operands(nullptr, &count);
		 }},
	{.entry = qc::Fatal::option_misdeclared,
	 .expected = "option_faults.cpp - qc_option_text #N: option --missing: the command line has no such option",
	 .run =
		 [] {
			 const qc_command_line line{.name = "check_fatal"};
			 // The parse succeeds, as the command line holds only the program name. The fault
			 // appears when the next line asks for an option that `line` does not declare.
			 qc_options *options = qc_options_parse(&line, 1, plugin_argv);
			 qc_option_text(options, "missing");
		 }},
	{.entry = qc::Fatal::counters_null,
	 .expected = "counters.cpp - qc_counters_update #N: counters are NULL",
	 .prepare = [] { vx_init("check_fatal", 1, plugin_argv); },
	 .run = [] { qc_counters_update("counters", 1, 0, nullptr, 1); }},
	{.entry = qc::Fatal::counter_misdeclared,
	 .expected = "counters.cpp - qc_counters_update #N: counter 1: width is not 0, 32 or 64",
	 .prepare = [] { vx_init("check_fatal", 1, plugin_argv); },
	 .run =
		 [] {
			 // Counters are numbered from zero, so the faulty second one is "counter 1" in the
			 // text. The first leaves its width at 0, which is allowed, and so shows that the
			 // check goes past the first element.
			 qc_counter counters[] = {{.name = "rx"}, {.name = "tx", .width = static_cast<qc_counter_width>(16)}};
			 qc_counters_update("counters", 1, 0, counters, 2);
		 }},
	{.entry = qc::Fatal::lock_not_opened,
	 .expected = "log_tail.cpp - qc_log_tail_open #N: cannot open lock file " + user_level +
		     "/check_fatal/lockdir.lock: Is a directory",
	 .prepare =
		 [] {
			 enable_state(state_prefix, "lockdir");
			 // The lock file is named after the state file with ".lock" added. A directory in its
			 // place cannot be opened for writing, which gives EISDIR.
			 fs::create_directories(std::string(this_varnel->state->_filename) + ".lock");
		 },
	 .run = [] { qc_log_tail_close(qc_log_tail_open("/dev/null", nullptr, 0, nullptr)); }},
	{.entry = qc::Fatal::lock_foreign,
	 .expected = "log_tail.cpp - qc_log_tail_open #N: lock file " + user_level +
		     "/check_fatal/lockfifo.lock is not a regular file of the effective user",
	 .prepare =
		 [] {
			 enable_state(state_prefix, "lockfifo");
			 // mkfifo creates no parent directories, so the levels above the state file have to be
			 // made first.
			 fs::create_directories(user_level + "/check_fatal");
			 // A FIFO belongs to the right user but is not a regular file, so it fails only that
			 // half of the check.
			 mkfifo((std::string(this_varnel->state->_filename) + ".lock").c_str(), 0600);
		 },
	 .run = [] { qc_log_tail_close(qc_log_tail_open("/dev/null", nullptr, 0, nullptr)); }},
	{.entry = qc::Fatal::lock_failed,
	 .expected = "log_tail.cpp - qc_log_tail_open #N: cannot lock " + user_level +
		     "/check_fatal/lockfail.lock: No locks available",
	 .prepare =
		 [] {
			 enable_state(state_prefix, "lockfail");
			 fail_flock = true;
		 },
	 .run = [] { qc_log_tail_close(qc_log_tail_open("/dev/null", nullptr, 0, nullptr)); }},
	{.entry = qc::Fatal::log_path_null,
	 .expected = "log_tail.cpp - qc_log_tail_open #N: log path is NULL",
	 .prepare = [] { enable_state(state_prefix, "logpath"); },
	 .run = [] { qc_log_tail_close(qc_log_tail_open(nullptr, nullptr, 0, nullptr)); }},
	{.entry = qc::Fatal::log_tail_null,
	 .expected = "log_tail.cpp - qc_log_tail_commit #N: log tail is NULL",
	 .run = [] { qc_log_tail_commit(nullptr); }},
	{.entry = qc::Fatal::log_line_null,
	 .expected = "log_tail.cpp - qc_log_tail_next #N: line is NULL",
	 .prepare = [] { enable_state(state_prefix, "logline"); },
	 .run = [] { qc_log_tail_next(qc_log_tail_open("/proc/self/exe", nullptr, 0, nullptr), nullptr); }},
	{.entry = qc::Fatal::log_not_read,
	 .expected = "log_tail.cpp - qc_log_tail_next #N: cannot read the log: Input/output error",
	 .prepare = [] { enable_state(state_prefix, "logread"); },
	 .run =
		 [] {
			 // /proc/self/exe is this test program's own binary: it exists, can be read and is not
			 // empty.
			 qc_log_tail *tail = qc_log_tail_open("/proc/self/exe", nullptr, QC_LOG_TAIL_WHOLE_FIRST, nullptr);
			 // Set only after the log is open, so the failure falls to qc_log_tail_next, whose
			 // name the expected text carries.
			 fail_pread = true;
			 qc_log_line line{};
			 qc_log_tail_next(tail, &line);
		 }},
};

// The texts of the result tree and performance data: printed as they stand.
const Path result_paths[] = {
	{.entry = qc::Fatal::calloc_failed,
	 .expected = "calloc failed\n",
	 .run = [] { pd_list_free(pd_list_init()); },
	 .exhausts_memory = true},
	{.entry = qc::Fatal::invalid_value_mode,
	 .expected = "Invalid qc_perfdata mode\n",
	 .run = [] { std::free(pd_value_to_string(tagged(7))); }},
	{.entry = qc::Fatal::untyped_values_compared,
	 .expected = "Error in perfdata_value.cpp line: N!",
	 .run = [] { cmp_perfdata_value(untyped(), untyped()); }},
	{.entry = qc::Fatal::invalid_format,
	 .expected = "Invalid format",
	 .run = [] { std::free(qc_fmt_output(check_of({with_state("a", STATE_OK)}, static_cast<qc_output_format>(3)))); }},
	{.entry = qc::Fatal::unknown_summary_state,
	 .expected = "Unknown state in get_subcheck_summary",
	 .run = [] { std::free(get_subcheck_summary(check_of({with_state("a", STATE_DEPENDENT)}))); }},
	{.entry = qc::Fatal::record_null,
	 .expected = "record_thresholds.cpp - qc_pd_apply_thresholds #N: record is NULL",
	 .run =
		 [] {
			 qc_thresholds pair{};
			 qc_pd_apply_thresholds(nullptr, &pair);
		 }},
	{.entry = qc::Fatal::record_thresholds_null,
	 .expected = "record_thresholds.cpp - qc_pd_apply_older_thresholds #N: thresholds are NULL",
	 .run =
		 [] {
			 qc_perfdata record = qc_pd_record("load", qc_pd_int(1), "");
			 qc_pd_apply_older_thresholds(&record, nullptr);
		 }},
	{.entry = qc::Fatal::node_no_memory,
	 .expected = "result_tree.cpp - qc_add_subcheck_to_check #N: malloc failed",
	 .run =
		 [] {
			 qc_check check = qc_check_init();
			 // Other allocations made in the loop may fail first and end with a different text.
			 // run_path then moves on to a later allocation until the one for a tree node is hit.
			 for (int i = 0; i < 100; ++i) {
				 qc_add_subcheck_to_check(&check, with_state("a", STATE_OK));
			 }
		 },
	 .exhausts_memory = true},
	{.entry = qc::Fatal::subcheck_output_null,
	 .expected = "result_tree.cpp - qc_add_subcheck_to_subcheck #N: Sub check output is NULL",
	 .run =
		 [] {
			 // The parent is complete, so the child without an output is the only fault.
			 qc_subcheck parent = with_state("p", STATE_OK);
			 qc_add_subcheck_to_subcheck(&parent, qc_subcheck_init());
		 }},
	{.entry = qc::Fatal::check_null,
	 .expected = "result_tree.cpp - qc_add_summary #N: check is NULL",
	 .run = [] { qc_add_summary(nullptr, "summary"); }},
	{.entry = qc::Fatal::parent_null,
	 .expected = "result_tree.cpp - qc_add_subcheck_to_subcheck #N: parent subcheck is NULL",
	 .run = [] { qc_add_subcheck_to_subcheck(nullptr, with_state("a", STATE_OK)); }},
	{.entry = qc::Fatal::subcheck_null,
	 .expected = "result_tree.cpp - qc_add_perfdata_to_subcheck #N: subcheck is NULL",
	 .run = [] { qc_add_perfdata_to_subcheck(nullptr, int_record("x", 1)); }},
	{.entry = qc::Fatal::list_null,
	 .expected = "perfdata_list.cpp - pd_list_append #N: list is NULL",
	 .run = [] { pd_list_append(nullptr, int_record("x", 1)); }},
	{.entry = qc::Fatal::list_without_record,
	 .expected = "perfdata_list.cpp - pd_list_to_string #N: list holds no record",
	 .run =
		 [] {
			 static pd_list *empty = pd_list_init(); // reachable when the process ends
			 std::free(pd_list_to_string(*empty));
		 }},
	{.entry = qc::Fatal::label_null,
	 .expected = "perfdata_record.cpp - pd_to_string #N: label is NULL",
	 .run =
		 [] {
			 qc_perfdata record = int_record("x", 1);
			 // The record is built whole and then loses its label, so no other member can be the
			 // cause.
			 record.label = nullptr;
			 std::free(pd_to_string(record));
		 }},
	{.entry = qc::Fatal::value_untyped,
	 .expected = "perfdata_value.cpp - pd_value_to_string #N: value has no type",
	 .run = [] { std::free(pd_value_to_string(untyped())); }},
	{.entry = qc::Fatal::value_type_invalid,
	 .expected = "perfdata_value.cpp - cmp_perfdata_value #N: value has no valid type",
	 .run = [] { cmp_perfdata_value(int_value(1), tagged(7)); }},
	{.entry = qc::Fatal::range_start_untyped,
	 .expected = "perfdata_value.cpp - qc_range_to_string #N: finite range start has no type",
	 .run =
		 [] {
			 qc_range r{};
			 r.end_infinity = true;
			 std::free(qc_range_to_string(r));
		 }},
	{.entry = qc::Fatal::range_end_untyped,
	 .expected = "perfdata_value.cpp - qc_range_to_string #N: finite range end has no type",
	 .run =
		 [] {
			 qc_range r{};
			 r.start_infinity = true;
			 std::free(qc_range_to_string(r));
		 }},
};

// Writes a text as a quoted string of a PO file. A text ending in a line feed, such as "calloc
// failed" with its newline, gets a backslash and the letter n in place of the raw character, which
// would break the quoted line in two.
std::string po_string(const std::string &text) {
	std::string quoted = "\"";
	for (char c : text) {
		if (c == '\n') {
			quoted += "\\n";
		} else {
			if (c == '"' || c == '\\') {
				quoted += '\\';
			}
			quoted += c;
		}
	}
	return quoted + "\"";
}

// Scratch space: a catalogue of the default text domain that marks every
// text of the table as translated.
void prepare_scratch() {
	// gettext looks for a catalogue under directory/locale/LC_MESSAGES/domain.mo, so this path has
	// to match the locale and the domain that use_catalogue sets.
	fs::create_directories(catalogue_dir + "/C.UTF-8/LC_MESSAGES");
	// A set, because msgfmt refuses a file that defines the same msgid twice, and nothing stops
	// two entries of the table from sharing a text.
	std::set<std::string> texts;
	for (const qc::FatalText &entry : qc::fatal_texts) {
		texts.insert(entry.text);
	}
	std::string po_file = scratch + "/all_texts.po";
	{
		// The inner block closes the stream, so the file is fully written before msgfmt reads it.
		std::ofstream po(po_file);
		po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
		for (const std::string &text : texts) {
			po << "\nmsgid " << po_string(text) << "\nmsgstr " << po_string(translation_mark + text) << "\n";
		}
	}
	std::string compile = std::string(MSGFMT) + " -o " + catalogue_dir + "/C.UTF-8/LC_MESSAGES/messages.mo " + po_file;
	ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
}

// An empty state prefix that any user may write into. A directory that a
// path left unreadable is made readable again first, so it can be removed.
void reset_state_prefix() {
	// The directory need not exist, and with an error code the call then returns quietly instead
	// of throwing.
	std::error_code ignored;
	fs::permissions(state_prefix + "/" + euid + "/check_fatal", fs::perms::owner_all, fs::perm_options::add, ignored);
	// remove_all deletes a symbolic link without following it. That matters after the path that
	// links the user level to scratch: following the link would delete the catalogue.
	fs::remove_all(state_prefix);
	fs::remove_all(read_only_directory);
	fs::remove_all(scratch + "/unguarded");
	fs::create_directories(state_prefix);
	// Set explicitly because the umask limits what create_directories grants. The sticky bit is
	// needed too: without it the library would end with the text of prefix_shared.
	fs::permissions(state_prefix, fs::perms::all | fs::perms::sticky_bit);
}

// Makes output comparable across changes to the library's sources: a step's line number becomes
// "#N:", and a text such as "line: 412!" becomes "line: N!".
std::string normalised(const std::string &out) {
	return qc::testing::with_numbers_as_n(without_line_numbers(out), "line: ", "!");
}

// A translated text keeps the frame of a failing step as it is.
std::string translated(const std::string &expected) {
	std::size_t frame = expected.find("#N: ");
	// Skips the four characters of "#N: ". For example, "context.cpp - vx_init #N: plugin name is
	// NULL" gets the mark just before "plugin", while a text without a frame gets it at the very
	// start.
	std::size_t text = frame == std::string::npos ? 0 : frame + 4;
	return expected.substr(0, text) + translation_mark + expected.substr(text);
}

void use_catalogue() {
	// Messages only: the character set stays that of the C locale.
	std::setlocale(LC_MESSAGES, "C.UTF-8");
	// "messages" is the domain gettext uses when a program selects none, so binding it here is
	// enough for lookups to find the file made by prepare_scratch.
	bindtextdomain("messages", catalogue_dir.c_str());
}

// The status of a child whose path returned before its failing allocation.
constexpr int failing_allocation_not_reached = 99;

// Runs the path in a child process. A path that exhausts memory runs with
// its first, second, ... allocation failing, until one run ends with
// `expected` or the path no longer reaches the failing allocation.
ChildOutcome run_path(const Path &path, bool with_catalogue, const std::string &expected) {
	auto attempt = [&]([[maybe_unused]] unsigned long failing) {
		// Runs in the parent, before the child starts, so leftovers of an earlier attempt cannot
		// influence this one, and a child's change of user does not get in the way.
		reset_state_prefix();
		return run_in_child([&] {
			// Keeps a value inherited from the caller's environment from reaching the library.
			unsetenv("VELDAR_PLUGIN_STATE_DIRECTORY");
			if (with_catalogue) {
				use_catalogue();
			}
			path.prepare();
#ifdef QC_FAILING_ALLOCATOR
			if (failing > 0) {
				// Counting starts after `prepare`, so 1 means the first allocation made from here
				// on.
				fail_allocation(failing);
				path.run();
				// Tells two kinds of return apart. If `run` makes 4 allocations and the fifth was
				// to fail, 4 < 5 gives 99 and the search ends. If the chosen allocation did fail
				// and `run` still returned, the result is 0 and the search goes on.
				return stop_failing_allocations() < failing ? failing_allocation_not_reached : 0;
			}
#endif
			path.run();
			return 0;
		});
	};
	if (!path.exhausts_memory) {
		return attempt(0);
	}
	ChildOutcome outcome;
	// The bound keeps the search finite. If it is used up, the last outcome is returned and the
	// test's expectations judge it.
	for (unsigned long failing = 1; failing < 1000; ++failing) {
		outcome = attempt(failing);
		bool absorbed = outcome.exit_status == 0; // the caller of that allocation coped
		// Status 3 with a different text means the failing allocation belonged to another entry,
		// so a later one is tried.
		bool other_text = outcome.exit_status == 3 && normalised(outcome.out) != expected;
		// Besides the wanted text, any other status stops the search, including 99 and that of a
		// crash, so the test reports it instead of stepping over it.
		if (!absorbed && !other_text) {
			break;
		}
	}
	return outcome;
}

// `catalogued` tells whether the entry's text has to come out translated, not whether a catalogue
// is used: each case runs both with and without one.
struct Case {
	const Path *path;
	bool catalogued;
};

// The table a path stands in decides what is expected of its text. The cases hold pointers into
// those tables, which last as long as the program.
std::vector<Case> all_cases() {
	std::vector<Case> cases;
	for (const Path &path : base_paths) {
		cases.push_back({&path, true});
	}
	for (const Path &path : result_paths) {
		cases.push_back({&path, false});
	}
	return cases;
}

class FatalText : public ::testing::TestWithParam<Case> {
protected:
	static void SetUpTestSuite() { prepare_scratch(); }
	// Resetting first restores access to a directory that a path may have left closed, which could
	// otherwise stop the removal of scratch.
	static void TearDownTestSuite() {
		reset_state_prefix();
		fs::remove_all(scratch);
	}
};

TEST_P(FatalText, EndsWithItsTextAndStatus3) {
	const Path &path = *GetParam().path;
#ifndef QC_FAILING_ALLOCATOR
	if (path.exhausts_memory) {
		GTEST_SKIP() << "needs the failing allocator, which builds with sanitizers leave out";
	}
#endif
	if (path.needs_root && geteuid() != 0) {
		GTEST_SKIP() << "needs root to prepare";
	}
	// The text is passed in because the search through failing allocations needs it to know when
	// to stop.
	ChildOutcome plain = run_path(path, false, path.expected);
	EXPECT_EQ(plain.exit_status, 3);
	EXPECT_EQ(normalised(plain.out), path.expected);

	std::string expected = GetParam().catalogued ? translated(path.expected) : path.expected;
	// The search must look for the translated text here; looking for the plain one, it would take
	// the right ending for another entry's and go on. Texts of the result tree are in the
	// catalogue as well, so their appearing without the mark shows that they are not looked up.
	ChildOutcome under_catalogue = run_path(path, true, expected);
	EXPECT_EQ(under_catalogue.exit_status, 3);
	EXPECT_EQ(normalised(under_catalogue.out), expected)
		<< (GetParam().catalogued ? "passes through the catalogue" : "stands as it is");
}

INSTANTIATE_TEST_SUITE_P(Table, FatalText, ::testing::ValuesIn(all_cases()),
			 [](const ::testing::TestParamInfo<Case> &info) {
				 // GoogleTest accepts only letters, digits and underscores in these names and
				 // requires them to be unique, so an entry can have just one path across both
				 // tables.
				 return std::string(entry_names[static_cast<std::size_t>(info.param.path->entry)]);
			 });

// Fails when an entry is added to the table of texts without a path here. EXPECT_TRUE lets the
// loop go on, so one run names all entries that lack one.
TEST(FatalTexts, EveryEntryHasAPath) {
	std::vector<Case> cases = all_cases();
	for (std::size_t i = 0; i < std::size(entry_names); ++i) {
		bool reached = std::any_of(cases.begin(), cases.end(), [&](const Case &c) {
			return static_cast<std::size_t>(c.path->entry) == i;
		});
		EXPECT_TRUE(reached) << entry_names[i] << " has no path in this test";
	}
}

} // namespace
