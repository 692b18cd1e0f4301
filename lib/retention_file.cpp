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
#include "internal/retention_temporary_files.h"

namespace {

constexpr int file_format_version = 1;
constexpr mode_t state_file_mode = 0640;

enum class ReadState { file_version, data_version, data_time, data_text, data_end };

// Opens the key's state file for reading, or gives -1 when there is none to
// read: missing, or not a regular file of the effective user's (another
// user's file, a FIFO that would block the plugin, a symbolic link). Such a
// file reads as no state; the next write replaces it.
int open_state_file(const state_key &key) {
	int directory = qc::open_state_directory(key, qc::MissingLevels::no_state);
	if (directory < 0) {
		return -1;
	}
	int fd = openat(directory, key.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	int failure = errno;
	close(directory);
	// No memory for opening is no missing file: reporting "no state" would
	// make the plugin start afresh and overwrite good state.
	if (fd < 0 && failure == ENOMEM) {
		errno = failure;
		QC_FATAL(no_memory);
	}
	struct stat status {};
	if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid())) {
		close(fd);
		fd = -1;
	}
	return fd;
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

} // namespace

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
	time_t now = std::time(nullptr);
	char *line = nullptr;
	std::size_t capacity = 0;
	bool taken = false;
	bool rejected = false;
	ReadState state = ReadState::file_version;
	// Lines are read whole, whatever their length; reading stops after the
	// data line, so what follows it, however large, is never read.
	while (!rejected && state != ReadState::data_end) {
		errno = 0;
		ssize_t read = getline(&line, &capacity, f);
		if (read < 0) {
			if (errno == ENOMEM) {
				std::free(line);
				QC_FATAL(no_memory);
			}
			break;
		}
		auto length = static_cast<std::size_t>(read);
		if (length > 0 && line[length - 1] == '\n') {
			line[--length] = '\0';
		}
		// Comments stand before the data line only: the line after the time
		// is the data, whatever it starts with (an interface "#lo").
		if (line[0] == '#' && state != ReadState::data_text) {
			continue;
		}
		switch (state) {
		case ReadState::file_version:
			// NOLINTNEXTLINE(cert-err34-c): the format reads versions as atoi does; a bad line reads as 0
			rejected = std::atoi(line) != file_format_version;
			state = ReadState::data_version;
			break;
		case ReadState::data_version:
			// NOLINTNEXTLINE(cert-err34-c): as above
			rejected = std::atoi(line) != key.data_version;
			state = ReadState::data_time;
			break;
		case ReadState::data_time: {
			auto stored = static_cast<time_t>(qc::read_unsigned_long(line, nullptr, 10));
			rejected = stored > now;
			key.state_data->time = stored;
			state = ReadState::data_text;
			break;
		}
		case ReadState::data_text:
			// The record takes the line over; its length must fit the
			// record's int.
			rejected = length > static_cast<std::size_t>(INT_MAX);
			if (!rejected) {
				key.state_data->data = line;
				key.state_data->length = static_cast<int>(length);
				line = nullptr;
				taken = true;
			}
			state = ReadState::data_end;
			break;
		case ReadState::data_end:
			break;
		}
	}
	std::free(line);
	return taken && !rejected;
}

state_data *vx_state_read(void) {
	state_key &key = qc::require_state_key("vx_state_read");
	int fd = open_state_file(key);
	if (fd < 0) {
		_cleanup_state_data();
		return nullptr;
	}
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
	_cleanup_state_data();
	key.state_data = data;
	bool taken = _vx_state_read_file(file);
	std::fclose(file);
	if (!taken) {
		_cleanup_state_data();
	}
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
	time_t stored_time = data_time != 0 ? data_time : std::time(nullptr);
	int directory = qc::open_state_directory(key, qc::MissingLevels::create);
	qc::remove_stale_temporary_files(directory, key.name);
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
	sync_directory(directory);
	close(directory);
}

} // extern "C"
