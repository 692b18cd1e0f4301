// Options read from a section of an ini file (--extra-opts), so that
// secrets need not stand on the command line, where the process list and
// the state key show them.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <string_view>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <qcplugin/options.h>

#include "internal/fatal.h"
#include "internal/parsed_options.h"

namespace {

using qc::Origin;

constexpr const char *default_file = "/etc/qcplugin/plugins.ini";
constexpr const char *file_variable = "QC_EXTRA_OPTS_FILE";

bool ids_differ() { return getuid() != geteuid() || getgid() != getegid(); }

// A program that runs with rights its caller lacks must not let the caller
// choose what it reads: one with other ids (set-user-ID or set-group-ID),
// or one the kernel marked as started with rights of its own (AT_SECURE:
// file capabilities, say, whose ids are the caller's).
bool runs_with_other_rights() { return ids_differ() || getauxval(AT_SECURE) != 0; }

[[noreturn]] void die_with_system_error(const char *what, const char *path) {
	qc::die_usage("--extra-opts: cannot %s %s: %s", what, path, std::strerror(errno));
}

// The capabilities of the calling thread, which the kernel keeps per
// thread: capset changes no other thread's.
struct Capabilities {
	__user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool get_capabilities(Capabilities &capabilities) {
	return syscall(SYS_capget, &capabilities.header, capabilities.data) == 0;
}

bool set_capabilities(Capabilities capabilities) {
	return syscall(SYS_capset, &capabilities.header, capabilities.data) == 0;
}

bool set_none_in_effect(Capabilities capabilities) {
	for (__user_cap_data_struct &set : capabilities.data) {
		set.effective = 0;
	}
	return set_capabilities(capabilities);
}

// Takes the caller's rights for as long as it lives: no capability in
// effect (those permitted stay, to be taken back), and the real user and
// group as the effective ones. A step that fails ends the process: the file
// is not to be read with the program's rights, nor the run to go on without
// them.
class CallerRights {
public:
	explicit CallerRights(const char *path) : path_(path) {
		if (!get_capabilities(kept_) || !set_none_in_effect(kept_) || setegid(getgid()) != 0 ||
		    seteuid(getuid()) != 0) {
			die_with_system_error("take the caller's rights to read", path_);
		}
	}
	CallerRights(const CallerRights &) = delete;
	CallerRights &operator=(const CallerRights &) = delete;
	~CallerRights() {
		int kept_error = errno;
		if (seteuid(effective_user_) != 0 || setegid(effective_group_) != 0 || !set_capabilities(kept_)) {
			die_with_system_error("take back the program's rights after reading", path_);
		}
		errno = kept_error;
	}

private:
	const char *path_;
	uid_t effective_user_ = geteuid();
	gid_t effective_group_ = getegid();
	Capabilities kept_;
};

// Opens `path` with the rights of the caller, so that the option reads
// nothing its caller could not read.
int open_as_caller(const char *path) {
	int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
	if (!runs_with_other_rights()) {
		return open(path, flags);
	}
	CallerRights rights(path);
	return open(path, flags);
}

// Root, or the plugin's user: the effective one, or the real one, which
// chooses the command line anyway. The same for groups.
bool is_trusted_user(uid_t user) { return user == 0 || user == geteuid() || user == getuid(); }
bool is_trusted_group(gid_t group) { return group == 0 || group == getegid() || group == getgid(); }

// Whoever may write the file chooses the plugin's options: the log it
// reads, the host it asks, its thresholds. Only root and the plugin's user
// and group may: the owner can always give itself the right to write.
void refuse_other_writers(const struct stat &status, const char *path) {
	if ((status.st_mode & S_IWOTH) != 0) {
		qc::die_usage("--extra-opts: %s is writable by all users", path);
	}
	if (!is_trusted_user(status.st_uid)) {
		qc::die_usage("--extra-opts: %s is owned by user %lu, neither root nor the plugin's user", path,
			      static_cast<unsigned long>(status.st_uid));
	}
	if ((status.st_mode & S_IWGRP) != 0 && !is_trusted_group(status.st_gid)) {
		qc::die_usage("--extra-opts: %s is writable by group %lu, neither root's nor the plugin's group", path,
			      static_cast<unsigned long>(status.st_gid));
	}
}

// The whole file, NUL-terminated, in a buffer the options keep.
void read_file(qc_options &options, const char *path) {
	int descriptor = open_as_caller(path);
	if (descriptor < 0) {
		die_with_system_error("read", path);
	}
	struct stat status {};
	if (fstat(descriptor, &status) != 0) {
		die_with_system_error("read", path);
	}
	// A FIFO or a device could block or never end.
	if (!S_ISREG(status.st_mode)) {
		qc::die_usage("--extra-opts: %s is not a regular file", path);
	}
	refuse_other_writers(status, path);
	auto size = static_cast<std::size_t>(status.st_size);
	options.file_text = static_cast<char *>(std::malloc(size + 1));
	if (options.file_text == nullptr) {
		QC_FATAL(no_memory);
	}
	std::size_t got = 0;
	while (got < size) {
		ssize_t part = read(descriptor, options.file_text + got, size - got);
		if (part < 0 && errno == EINTR) {
			continue;
		}
		if (part < 0) {
			die_with_system_error("read", path);
		}
		if (part == 0) {
			break; // the file shrank meanwhile
		}
		got += static_cast<std::size_t>(part);
	}
	close(descriptor);
	options.file_text[got] = '\0';
	options.file_size = got;
}

std::string_view trimmed(std::string_view text) {
	while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
		text.remove_prefix(1);
	}
	while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
		text.remove_suffix(1);
	}
	return text;
}

// Takes one "name = value" or "name" line of the wanted section. The value
// is ended in place, so it can be handed on as a C text.
void take_line(qc_options &options, std::string_view line, const Origin &origin) {
	std::size_t equals = line.find('=');
	std::string_view name = trimmed(std::string_view(line.data(), std::min(equals, line.size())));
	if (name.empty()) {
		qc::die_usage("%s line %zu: no option name before '='", origin.file, origin.line);
	}
	std::size_t index = qc::find_long_option(options.known, name);
	if (index == options.known.count) {
		// Not named: a line that is no option may be a secret.
		qc::die_usage("%s line %zu: unknown option", origin.file, origin.line);
	}
	const qc_option &option = *options.known.entries[index].option;
	// --help and --version in a file would end every run with status 0 and
	// no check done: the monitoring core would read each as OK.
	qc::OptionRole role = options.known.entries[index].role;
	if (role == qc::OptionRole::extra_opts || role == qc::OptionRole::help || role == qc::OptionRole::version) {
		qc::die_value_fault(option, origin, nullptr, "not to be given in an extra-opts file");
	}
	if (options.slots[index].command_line.count > 0) {
		return; // the command line wins
	}
	const char *value = nullptr;
	if (equals != std::string_view::npos) {
		std::string_view after = trimmed(std::string_view(line.data() + equals + 1, line.size() - equals - 1));
		// What follows the value in the buffer is a blank, a line end or the
		// final NUL, so ending it there cuts nothing else.
		auto end = static_cast<std::size_t>(after.data() - options.file_text) + after.size();
		options.file_text[end] = '\0';
		value = after.data();
	}
	if (option.kind == QC_OPTION_NONE && value != nullptr) {
		qc::die_value_fault(option, origin, nullptr, "takes no argument");
	}
	if (option.kind != QC_OPTION_NONE && value == nullptr) {
		qc::die_value_fault(option, origin, nullptr, "missing argument");
	}
	qc::take_occurrence(options, index, value, origin);
}

// Takes the lines of `section`; false when the file has no such section.
bool take_section(qc_options &options, std::string_view section, const char *path) {
	std::string_view text(options.file_text, options.file_size);
	Origin origin{path, 0};
	bool in_section = false;
	bool found = false;
	while (!text.empty()) {
		std::size_t newline = std::min(text.find('\n'), text.size());
		std::string_view line = trimmed(std::string_view(text.data(), newline));
		text.remove_prefix(std::min(newline + 1, text.size()));
		++origin.line;
		// A value is handed on as a C text, which would end at the NUL byte
		// ("warning = 0\0junk" as "0"): the line is not what it says.
		if (line.find('\0') != std::string_view::npos) {
			qc::die_usage("%s line %zu: a NUL byte", path, origin.line);
		}
		if (line.empty() || line.front() == '#' || line.front() == ';') {
			continue;
		}
		if (line.front() == '[') {
			if (line.back() != ']') {
				qc::die_usage("%s line %zu: a section header without ']'", path, origin.line);
			}
			in_section = trimmed(std::string_view(line.data() + 1, line.size() - 2)) == section;
			found = found || in_section;
		} else if (in_section) {
			take_line(options, line, origin);
		}
	}
	return found;
}

} // namespace

namespace qc {

const char *default_extra_opts_file() {
	// secure_getenv also refuses a program the kernel started with rights of
	// its own (file capabilities), whose ids are the caller's.
	const char *chosen = runs_with_other_rights() ? nullptr : secure_getenv(file_variable);
	return chosen != nullptr && *chosen != '\0' ? chosen : default_file;
}

void read_extra_opts(qc_options &options, const char *request) {
	std::string_view section = options.command_line->name;
	const char *path = default_extra_opts_file();
	if (request != nullptr) {
		const char *at = std::strchr(request, '@');
		std::size_t section_length = at != nullptr ? static_cast<std::size_t>(at - request) : std::strlen(request);
		if (section_length > 0) {
			section = std::string_view(request, section_length);
		}
		if (at != nullptr && at[1] != '\0') {
			path = at + 1;
		}
	}
	read_file(options, path);
	if (!take_section(options, section, path)) {
		die_usage("--extra-opts: no section [%.*s] in %s", static_cast<int>(section.size()), section.data(), path);
	}
}

} // namespace qc
