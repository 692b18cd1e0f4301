// Opening the directories PREFIX/EUID/PLUGIN of a state file level by level.
// The prefix may be shared with other users (writable by all when sticky),
// so what stands below it is only used when the effective user made it:
// another user could otherwise plant a directory, and with it forged state
// or a symbolic link that makes the plugin write where that user chooses.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal/fatal.h"
#include "internal/malloc_owned.h"
#include "internal/retention_directory.h"
#include "internal/retention_session.h"

namespace {

constexpr mode_t prefix_mode = 0755;
constexpr mode_t level_mode = 0700;
constexpr int level_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The operation that meets a level: reading leaves missing levels alone,
// writing creates them.
const char *operation_of(qc::MissingLevels missing) {
	return missing == qc::MissingLevels::create ? "vx_state_write_string" : "vx_state_read";
}

// Creates the prefix `path` and each missing parent with mode 0755, so that
// the first user of a new prefix does not lock the others out of it.
void create_prefix(char *path) {
	for (char *slash = std::strchr(path + 1, '/');; slash = std::strchr(slash + 1, '/')) {
		if (slash != nullptr) {
			*slash = '\0';
		}
		if (access(path, F_OK) != 0 && mkdir(path, prefix_mode) != 0 && errno != EEXIST) {
			QC_FATAL_WITH(directory_not_created, path);
		}
		if (slash == nullptr) {
			return;
		}
		*slash = '/';
	}
}

// Ends the process when others may write to the prefix open as `fd` and it
// is not sticky: any of them could rename the user's level away (the next
// run starts afresh, and what was written in between is never seen) or back
// (an old place is replayed). In a sticky one, as /tmp, only its owner can.
void require_guarded_prefix(int fd, const char *path, const char *operation) {
	struct stat status {};
	if (fstat(fd, &status) != 0) {
		QC_FATAL_AT(directory_not_opened, operation, path, std::strerror(errno));
	}
	if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0) {
		QC_FATAL_AT(prefix_shared, operation, path);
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
		QC_FATAL_AT(directory_not_opened, operation_of(missing), path, std::strerror(errno));
	}
	if (fd >= 0) {
		require_guarded_prefix(fd, path, operation_of(missing));
	}
	return fd;
}

// Ends the process unless the directory open as `fd` is `user`'s own and
// only that user may change what it holds.
void require_own_directory(int fd, const char *path, const char *operation, uid_t user) {
	struct stat status {};
	if (fstat(fd, &status) != 0) {
		QC_FATAL_AT(directory_not_opened, operation, path, std::strerror(errno));
	}
	if (status.st_uid != user) {
		QC_FATAL_AT(directory_foreign, operation, path, static_cast<unsigned long>(status.st_uid),
			    static_cast<unsigned long>(user));
	}
	if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
		QC_FATAL_AT(directory_shared, operation, path);
	}
}

// Opens the level `name` of `user` in `parent`; `path` names it whole for
// messages.
int open_level(int parent, const char *name, const char *path, qc::MissingLevels missing, uid_t user) {
	int fd = openat(parent, name, level_flags);
	if (fd < 0 && errno == ENOENT && missing == qc::MissingLevels::create) {
		if (mkdirat(parent, name, level_mode) != 0 && errno != EEXIST) {
			QC_FATAL_WITH(directory_not_created, path);
		}
		fd = openat(parent, name, level_flags);
	}
	if (fd >= 0) {
		require_own_directory(fd, path, operation_of(missing), user);
		return fd;
	}
	if (errno == ENOENT && missing == qc::MissingLevels::no_state) {
		return -1;
	}
	if (errno == ENOTDIR) {
		struct stat status {};
		bool link = fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
		if (link) {
			QC_FATAL_AT(directory_is_link, operation_of(missing), path);
		}
		QC_FATAL_AT(directory_not_directory, operation_of(missing), path);
		// cppcheck-suppress missingReturn ; QC_FATAL_AT does not return
	}
	QC_FATAL_AT(directory_not_opened, operation_of(missing), path, std::strerror(errno));
}

// Walks from the prefix to the directory of the state file at `location`:
// its descriptor, or -1 with errno set as open_state_directory gives it.
int walk_state_directory(const qc::StateLocation &location, qc::MissingLevels missing) {
	qc::MallocOwned<char> path(strdup(location.directory));
	if (path == nullptr) {
		QC_FATAL(no_memory);
	}
	// The levels below the prefix, the user's then the plugin's, each
	// ending at the next slash; empty ones ("a//b") are no level.
	char *level_end = path.get() + location.prefix_length;
	*level_end = '\0';
	int fd = open_prefix(path.get(), missing);
	int failure = errno;
	*level_end = '/';
	while (fd >= 0 && *level_end == '/') {
		char *name = level_end + 1;
		level_end = strchrnul(name, '/');
		if (level_end == name) {
			continue;
		}
		const char ending = *level_end;
		*level_end = '\0';
		int level = open_level(fd, name, path.get(), missing, location.user);
		failure = errno;
		*level_end = ending;
		close(fd);
		fd = level;
	}
	errno = failure;
	return fd;
}

} // namespace

namespace qc {

int state_directory(const state_key &key, MissingLevels missing) {
	StateSession &session = state_session(key);
	if (session.directory < 0) {
		session.directory = walk_state_directory(session.location, missing);
	}
	return session.directory;
}

int open_state_directory(const state_key &key, MissingLevels missing) {
	int directory = state_directory(key, missing);
	int fd = directory >= 0 ? fcntl(directory, F_DUPFD_CLOEXEC, 0) : -1;
	if (fd < 0 && directory >= 0 && missing == MissingLevels::create) {
		QC_FATAL_AT(directory_not_opened, operation_of(missing), key._filename, std::strerror(errno));
	}
	return fd;
}

} // namespace qc
