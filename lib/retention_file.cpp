// Reading and atomically replacing the state file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal/fatal.h"
#include "internal/retention_access.h"

namespace {

constexpr int file_format_version = 1;
constexpr std::size_t line_buffer_size = 1024;
constexpr mode_t directory_mode = 0700;
constexpr mode_t state_file_mode = 0640;

enum class ReadState { file_version, data_version, data_time, data_text, data_end };

// Creates each missing directory above the state file, parent first. A
// directory that another writer creates at the same moment is no failure.
void create_missing_directories(const char *filename) {
	char *path = strdup(filename);
	if (path == nullptr) {
		QC_FATAL(no_memory);
	}
	for (char *slash = std::strchr(path + 1, '/'); slash != nullptr; slash = std::strchr(slash + 1, '/')) {
		*slash = '\0';
		if (access(path, F_OK) != 0 && mkdir(path, directory_mode) != 0 && errno != EEXIST) {
			QC_FATAL_WITH(directory_not_created, path);
		}
		*slash = '/';
	}
	std::free(path);
}

// Syncs the directory that holds `filename`, so that a rename into it
// survives a crash; ends the process when that fails. Filesystems that cannot
// sync a directory at all say EINVAL, which is no failure.
void sync_parent_directory(const char *filename) {
	char *directory = strdup(filename);
	if (directory == nullptr) {
		QC_FATAL(no_memory);
	}
	char *last_slash = std::strrchr(directory, '/');
	if (last_slash != nullptr) {
		last_slash[last_slash == directory ? 1 : 0] = '\0';
	}
	int fd = open(last_slash != nullptr ? directory : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	std::free(directory);
	int failure = fd < 0 || (fsync(fd) != 0 && errno != EINVAL) ? errno : 0;
	if (fd >= 0) {
		close(fd);
	}
	if (failure != 0) {
		QC_FATAL_AT(directory_sync_failed, "vx_state_write_string", std::strerror(failure));
	}
}

// Ends with `which`, a text of form plain, leaving no temporary file behind.
[[noreturn]] void abandon_write(const char *temporary_name, qc::Fatal which) {
	unlink(temporary_name);
	std::free(const_cast<char *>(temporary_name));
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
	auto *line = static_cast<char *>(std::calloc(1, line_buffer_size));
	if (line == nullptr) {
		QC_FATAL(no_memory);
	}
	bool taken = false;
	bool rejected = false;
	ReadState state = ReadState::file_version;
	// fgets hands a longer line over in pieces; each counts as a line.
	while (!rejected && std::fgets(line, static_cast<int>(line_buffer_size), f) != nullptr) {
		std::size_t length = std::strlen(line);
		if (length > 0 && line[length - 1] == '\n') {
			line[length - 1] = '\0';
		}
		if (line[0] == '#') {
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
			auto stored = static_cast<time_t>(std::strtoul(line, nullptr, 10));
			rejected = stored > now;
			key.state_data->time = stored;
			state = ReadState::data_text;
			break;
		}
		case ReadState::data_text:
			key.state_data->data = strdup(line);
			if (key.state_data->data == nullptr) {
				std::free(line);
				QC_FATAL(strdup_failed);
			}
			taken = true;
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
	FILE *file = std::fopen(key._filename, "re");
	if (file == nullptr) {
		// No memory for the stream is no missing file: reporting "no state"
		// would make the plugin start afresh and overwrite good state.
		if (errno == ENOMEM) {
			QC_FATAL(no_memory);
		}
		_cleanup_state_data();
		return nullptr;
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
	time_t stored_time = data_time != 0 ? data_time : std::time(nullptr);
	if (access(key._filename, F_OK) != 0) {
		create_missing_directories(key._filename);
	}
	char *temporary_name = nullptr;
	if (asprintf(&temporary_name, "%s.XXXXXX", key._filename) < 0) {
		QC_FATAL(no_memory);
	}
	int fd = mkstemp(temporary_name);
	if (fd < 0) {
		std::free(temporary_name);
		QC_FATAL(temporary_not_created);
	}
	FILE *file = fdopen(fd, "w");
	if (file == nullptr) {
		close(fd);
		abandon_write(temporary_name, qc::Fatal::temporary_not_opened);
	}
	std::fputs("# VX State file\n", file);
	std::fprintf(file, "%d\n", file_format_version);
	std::fprintf(file, "%d\n", key.data_version);
	std::fprintf(file, "%lu\n", static_cast<unsigned long>(stored_time));
	std::fprintf(file, "%s\n", data_string);
	fchmod(fd, state_file_mode); // if it fails, the file keeps mkstemp's narrower 0600
	// A write that did not reach the disk must not be renamed into place as
	// if it had: a failed print, flush or sync counts as a failed write, or a
	// cut-off file (a full disk, a file-size limit) would replace good state.
	bool written = std::fflush(file) == 0 && std::ferror(file) == 0 && fsync(fd) == 0;
	if (std::fclose(file) != 0 || !written) {
		abandon_write(temporary_name, qc::Fatal::temporary_not_written);
	}
	if (rename(temporary_name, key._filename) != 0) {
		abandon_write(temporary_name, qc::Fatal::temporary_not_renamed);
	}
	std::free(temporary_name);
	sync_parent_directory(key._filename);
}

} // extern "C"
