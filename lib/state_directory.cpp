// Opening the directories PREFIX/EUID/PLUGIN of a state file level by level.
// The prefix may be shared with other users (even writable by all), so what
// stands below it is only used when the effective user made it: another user
// could otherwise plant a directory, and with it forged state or a symbolic
// link that makes the plugin write where that user chooses.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "internal/fatal.h"
#include "internal/state_directory.h"

namespace {

constexpr mode_t prefix_mode = 0755;
constexpr mode_t level_mode = 0700;
constexpr int level_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct FreeText {
	void operator()(char *text) const { std::free(text); }
};
using Text = std::unique_ptr<char, FreeText>;

[[noreturn]] void refuse(const char *message, const char *directory) {
	die(STATE_UNKNOWN, qc::localized(message), directory);
}

[[noreturn]] void refuse_with_errno(const char *message, const char *directory) {
	const char *system_text = std::strerror(errno);
	die(STATE_UNKNOWN, qc::localized(message), directory, system_text);
}

// Where the prefix ends in the key's file name "PREFIX/EUID/PLUGIN/KEY": at
// the slash before the user's level. The plugin's name may hold slashes of
// its own, so the parts are counted from the end.
std::size_t prefix_length(const state_key &key) {
	std::size_t length = std::strlen(key._filename);
	std::size_t below = std::strlen(key.plugin_name) + std::strlen(key.name) + 2;
	const char *user_end = key._filename + (length > below ? length - below : 0);
	for (const char *c = user_end; c > key._filename; --c) {
		if (c[-1] == '/') {
			return static_cast<std::size_t>(c - 1 - key._filename);
		}
	}
	return 0;
}

// Creates the prefix `path` and each missing parent with mode 0755, so that
// the first user of a new prefix does not lock the others out of it.
void create_prefix(char *path) {
	for (char *slash = std::strchr(path + 1, '/');; slash = std::strchr(slash + 1, '/')) {
		if (slash != nullptr) {
			*slash = '\0';
		}
		if (access(path, F_OK) != 0 && mkdir(path, prefix_mode) != 0 && errno != EEXIST) {
			refuse("Cannot create directory: %s", path);
		}
		if (slash == nullptr) {
			return;
		}
		*slash = '/';
	}
}

int open_prefix(char *path, qc::MissingLevels missing) {
	// Only a descriptor to look names up in: a prefix that others may enter
	// but not list serves as well as before.
	constexpr int prefix_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
	int fd = open(path, prefix_flags);
	if (fd < 0 && errno == ENOENT && missing == qc::MissingLevels::create) {
		create_prefix(path);
		fd = open(path, prefix_flags);
	}
	if (fd < 0 && missing == qc::MissingLevels::create) {
		refuse_with_errno("Cannot open state directory %s: %s", path);
	}
	return fd;
}

// Ends the process unless the directory open as `fd` is the effective user's
// own and only that user may change what it holds.
void require_own_directory(int fd, const char *path) {
	struct stat status {};
	if (fstat(fd, &status) != 0) {
		refuse_with_errno("Cannot open state directory %s: %s", path);
	}
	if (status.st_uid != geteuid()) {
		die(STATE_UNKNOWN, qc::localized("State directory %s is owned by user %lu, not by user %lu"), path,
		    static_cast<unsigned long>(status.st_uid), static_cast<unsigned long>(geteuid()));
	}
	if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
		refuse("State directory %s is writable by group or others", path);
	}
}

// Opens the level `name` in `parent`; `path` names it whole for messages.
int open_level(int parent, const char *name, const char *path, qc::MissingLevels missing) {
	int fd = openat(parent, name, level_flags);
	if (fd < 0 && errno == ENOENT && missing == qc::MissingLevels::create) {
		if (mkdirat(parent, name, level_mode) != 0 && errno != EEXIST) {
			refuse("Cannot create directory: %s", path);
		}
		fd = openat(parent, name, level_flags);
	}
	if (fd >= 0) {
		require_own_directory(fd, path);
		return fd;
	}
	if (errno == ENOENT && missing == qc::MissingLevels::no_state) {
		return -1;
	}
	if (errno == ENOTDIR) {
		struct stat status {};
		bool link = fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
		refuse(link ? "State directory %s is a symbolic link" : "State directory %s is not a directory", path);
	}
	refuse_with_errno("Cannot open state directory %s: %s", path);
}

} // namespace

namespace qc {

int open_state_directory(const state_key &key, MissingLevels missing) {
	Text path(strdup(key._filename));
	if (path == nullptr) {
		die_with_errno("Cannot allocate memory: %s");
	}
	std::size_t level_start = prefix_length(key);
	std::size_t name_start = std::strlen(key._filename) - std::strlen(key.name);
	path.get()[level_start] = '\0';
	int fd = open_prefix(path.get(), missing);
	path.get()[level_start] = '/';
	// Each level ends at the next slash; empty ones ("a//b") are no level.
	while (fd >= 0 && level_start + 1 < name_start) {
		char *name = path.get() + level_start + 1;
		char *slash = std::strchr(name, '/');
		level_start = static_cast<std::size_t>(slash - path.get());
		if (slash == name) {
			continue;
		}
		*slash = '\0';
		int level = open_level(fd, name, path.get(), missing);
		*slash = '/';
		close(fd);
		fd = level;
	}
	return fd;
}

} // namespace qc
