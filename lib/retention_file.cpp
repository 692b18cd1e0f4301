// Reading and atomically replacing the state file.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal/c_numbers.h"
#include "internal/fatal.h"
#include "internal/retention_access.h"
#include "internal/retention_directory.h"
#include "internal/retention_reading.h"
#include "internal/retention_session.h"
#include "internal/retention_temporary_files.h"

namespace {

constexpr int file_format_version = 1;
constexpr mode_t state_file_mode = 0640;

using qc::StateRead;
using qc::StateReadOutcome;

bool is_own_file(const struct stat &status, uid_t user) { return S_ISREG(status.st_mode) && status.st_uid == user; }

// Whether lines that start with "#" are passed over before the line read
// next: comments stand before the data line only.
enum class Comments { skipped, kept };

// The lines of an open state file, read whole whatever their length, one
// at a time into one buffer.
class StateLines {
public:
	explicit StateLines(FILE *file) : file_(file) {}
	~StateLines() { std::free(line_); }
	StateLines(const StateLines &) = delete;
	StateLines &operator=(const StateLines &) = delete;

	// Reads the next line, without its line feed, passing over comment
	// lines when `comments` is skipped: false at the end of the file or when
	// reading fails (stopped tells which). Ends the process when out of
	// memory.
	bool next(Comments comments) {
		do {
			if (!read_line()) {
				return false;
			}
		} while (comments == Comments::skipped && line_[0] == '#');
		return true;
	}

	// The line read last, NUL-terminated, and its length.
	[[nodiscard]] const char *text() const { return line_; }
	[[nodiscard]] std::size_t length() const { return length_; }

	// Hands the line read last over; the caller releases it with free.
	char *take() {
		char *line = line_;
		line_ = nullptr;
		capacity_ = 0;
		return line;
	}

	// What the file comes to when no line was taken: failed, with `error`
	// set, when a read failed, rejected otherwise.
	StateRead stopped(int &error) const {
		if (failed_) {
			error = error_;
			return StateRead::failed;
		}
		return StateRead::rejected;
	}

private:
	bool read_line() {
		errno = 0;
		ssize_t read = getline(&line_, &capacity_, file_);
		if (read < 0) {
			if (errno == ENOMEM) {
				std::free(line_);
				QC_FATAL(no_memory);
			}
			// An end before the data line rejects the file; a failing
			// read (a disk's EIO) leaves it unknown.
			if (std::ferror(file_) != 0) {
				failed_ = true;
				error_ = errno;
			}
			return false;
		}
		length_ = static_cast<std::size_t>(read);
		if (length_ > 0 && line_[length_ - 1] == '\n') {
			line_[--length_] = '\0';
		}
		return true;
	}

	FILE *file_;
	char *line_ = nullptr;
	std::size_t capacity_ = 0;
	std::size_t length_ = 0;
	bool failed_ = false;
	int error_ = 0;
};

// Whether the line holds the version `expected`.
bool is_version(const char *line, int expected) {
	// NOLINTNEXTLINE(cert-err34-c): the format reads versions as atoi does; a bad line reads as 0
	return std::atoi(line) == expected;
}

// The lines before the data: the file's format, the data's version and
// the stored time, which the record keeps and which must not lie after
// `now`. Comments may stand before each.
bool read_header(StateLines &lines, state_key &key, std::time_t now) {
	if (!lines.next(Comments::skipped) || !is_version(lines.text(), file_format_version)) {
		return false;
	}
	if (!lines.next(Comments::skipped) || !is_version(lines.text(), key.data_version)) {
		return false;
	}
	if (!lines.next(Comments::skipped)) {
		return false;
	}
	auto stored = static_cast<time_t>(qc::read_unsigned_long(lines.text(), nullptr, 10));
	key.state_data->time = stored;
	return stored <= now;
}

// The data line, which the record takes over; its length must fit the
// record's int. The line after the time is the data, whatever it starts
// with (an interface "#lo").
bool take_data_line(StateLines &lines, state_key &key) {
	if (!lines.next(Comments::kept) || lines.length() > static_cast<std::size_t>(INT_MAX)) {
		return false;
	}
	key.state_data->length = static_cast<int>(lines.length());
	key.state_data->data = lines.take();
	return true;
}

// Reads the open state file `f` into the key's record, up to the data line:
// what follows it, however large, is never read.
StateRead read_state_lines(FILE *f, state_key &key, int &error) {
	const std::time_t now = std::time(nullptr);
	StateLines lines(f);
	if (read_header(lines, key, now) && take_data_line(lines, key)) {
		return StateRead::taken;
	}
	return lines.stopped(error);
}

// Reads the state file `name` in the key's `directory`. Only a regular file
// of the user's is read: another user's file, a FIFO that would block the
// plugin or a symbolic link is rejected, and the next write replaces it.
StateReadOutcome read_state_file(state_key &key, uid_t user, int directory, const char *name, std::time_t &changed) {
	int fd = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	struct stat status {};
	if (fd < 0) {
		int failure = errno;
		// No memory for opening is no missing file: reporting "no state"
		// would make the plugin start afresh and overwrite good state.
		if (failure == ENOMEM) {
			errno = failure;
			QC_FATAL(no_memory);
		}
		if (failure == ENOENT) {
			return {StateRead::missing, 0, name};
		}
		// A symbolic link, a socket or another user's closed file stand
		// there: what does not open is judged as what does.
		bool foreign = fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && !is_own_file(status, user);
		return {foreign ? StateRead::rejected : StateRead::failed, foreign ? 0 : failure, name};
	}
	if (fstat(fd, &status) != 0) {
		int failure = errno;
		close(fd);
		return {StateRead::failed, failure, name};
	}
	if (!is_own_file(status, user)) {
		close(fd);
		return {StateRead::rejected, 0, name};
	}
	changed = status.st_mtime;
	FILE *file = fdopen(fd, "r");
	if (file == nullptr) {
		close(fd);
		QC_FATAL(no_memory);
	}
	auto *data = static_cast<state_data *>(std::calloc(1, sizeof(state_data)));
	if (data == nullptr) {
		std::fclose(file);
		QC_FATAL(no_memory);
	}
	key.state_data = data;
	StateReadOutcome outcome{StateRead::rejected, 0, name};
	outcome.result = read_state_lines(file, key, outcome.error);
	std::fclose(file);
	if (outcome.result != StateRead::taken) {
		_cleanup_state_data();
	}
	return outcome;
}

// Syncs the directory that holds the state file, so that a rename into it
// survives a crash; ends the process when that fails. Filesystems that cannot
// sync a directory at all say EINVAL, which is no failure.
void sync_directory(int fd) {
	int failure = fd < 0 || (fsync(fd) != 0 && errno != EINVAL) ? errno : 0;
	if (failure != 0) {
		QC_FATAL_AT(directory_sync_failed, "vx_state_write_string", std::strerror(failure));
	}
}

// Ends with `which`, a text of form plain, leaving no temporary file behind.
[[noreturn]] void abandon_write(int directory, const char *temporary_name, qc::Fatal which) {
	unlinkat(directory, temporary_name, 0);
	qc::end_with(which);
}

// Removes stale temporary files when they may be due, telling from the
// state file's last change (looked up unless a read of this key saw it).
void sweep_when_due(qc::StateSession &session, int directory, const char *name, std::time_t now) {
	if (!session.file_checked) {
		struct stat status {};
		session.file_changed = fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0 ? status.st_mtime : -1;
		session.file_checked = true;
	}
	if (qc::stale_temporary_files_due(session.file_changed, now)) {
		qc::remove_stale_temporary_files(directory, name, session.location.user);
	}
}

} // namespace

namespace qc {

StateReadOutcome read_state(state_key &key) {
	_cleanup_state_data();
	StateSession &session = state_session(key);
	int directory = state_directory(key, MissingLevels::no_state);
	if (directory < 0) {
		int failure = errno;
		return {failure == ENOENT ? StateRead::missing : StateRead::failed, failure == ENOENT ? 0 : failure, key.name};
	}
	std::time_t changed = -1;
	StateReadOutcome outcome = read_state_file(key, session.location.user, directory, key.name, changed);
	session.file_checked = outcome.result != StateRead::failed;
	session.file_changed = changed;
	const char *earlier = session.earlier_name;
	if (outcome.result == StateRead::missing && *earlier != '\0' && std::strcmp(earlier, key.name) != 0) {
		std::time_t earlier_changed = -1;
		outcome = read_state_file(key, session.location.user, directory, earlier, earlier_changed);
		// A link, not a copy: one step that never replaces a file a
		// writer made meanwhile, and the bytes stay exactly as they were.
		if (outcome.result == StateRead::taken && linkat(directory, earlier, directory, key.name, 0) != 0) {
			// No links on this filesystem, say: the key's first write
			// makes its file.
		}
	}
	return outcome;
}

state_data *read_state_or_end(const char *operation) {
	state_key &key = require_state_key(operation);
	StateReadOutcome outcome = read_state(key);
	if (outcome.result == StateRead::failed) {
		char *path = qc::location_path(state_session(key).location, outcome.name);
		if (path == nullptr) {
			QC_FATAL(formatting_failed); // as xasprintf ends
		}
		QC_FATAL_AT(state_not_read, operation, path, std::strerror(outcome.error));
	}
	return key.state_data;
}

} // namespace qc

extern "C" {

void _cleanup_state_data(void) {
	state_key &key = qc::require_state_key("_cleanup_state_data");
	qc::release_state_data(key.state_data);
	key.state_data = nullptr;
}

bool _vx_state_read_file(FILE *f) {
	state_key &key = qc::require_state_key("_vx_state_read_file");
	if (key.state_data == nullptr) {
		QC_FATAL_AT(key_without_record, "_vx_state_read_file");
	}
	int error = 0;
	return read_state_lines(f, key, error) == StateRead::taken;
}

state_data *vx_state_read(void) {
	state_key &key = qc::require_state_key("vx_state_read");
	qc::read_state(key);
	return key.state_data;
}

void vx_state_write_string(time_t data_time, const char *data_string) {
	state_key &key = qc::require_state_key("vx_state_write_string");
	if (data_string == nullptr) {
		QC_FATAL_AT(data_text_null, "vx_state_write_string");
	}
	// A line feed would end the data line early: the rest would never read
	// back, and the next read would take the first part for all of it.
	if (std::strchr(data_string, '\n') != nullptr) {
		QC_FATAL_AT(data_text_with_line_feed, "vx_state_write_string");
	}
	time_t now = std::time(nullptr);
	time_t stored_time = data_time != 0 ? data_time : now;
	int directory = qc::state_directory(key, qc::MissingLevels::create);
	qc::StateSession &session = qc::state_session(key);
	sweep_when_due(session, directory, key.name, now);
	char temporary_name[qc::temporary_name_size];
	int fd = qc::create_temporary_file(directory, key.name, temporary_name);
	if (fd < 0) {
		QC_FATAL(temporary_not_created);
	}
	FILE *file = fdopen(fd, "w");
	if (file == nullptr) {
		close(fd);
		abandon_write(directory, temporary_name, qc::Fatal::temporary_not_opened);
	}
	std::fputs("# VX State file\n", file);
	std::fprintf(file, "%d\n", file_format_version);
	std::fprintf(file, "%d\n", key.data_version);
	std::fprintf(file, "%lu\n", static_cast<unsigned long>(stored_time));
	std::fprintf(file, "%s\n", data_string);
	fchmod(fd, state_file_mode); // if it fails, the file keeps its narrower 0600
	// A write that did not reach the disk must not be renamed into place as
	// if it had: a failed print, flush or sync counts as a failed write, or a
	// cut-off file (a full disk, a file-size limit) would replace good state.
	bool written = std::fflush(file) == 0 && std::ferror(file) == 0 && fdatasync(fd) == 0;
	if (std::fclose(file) != 0 || !written) {
		abandon_write(directory, temporary_name, qc::Fatal::temporary_not_written);
	}
	// renameat replaces a symbolic link in the file's place, never its target.
	if (renameat(directory, temporary_name, directory, key.name) != 0) {
		abandon_write(directory, temporary_name, qc::Fatal::temporary_not_renamed);
	}
	session.file_checked = true;
	session.file_changed = now;
	sync_directory(directory);
}

} // extern "C"
