// Handing over the lines a log gained since the previous run, one chunk of
// the log in memory at a time.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qcplugin/log_tail.h>
#include <qcplugin/utils_base.h>

#include "internal/fatal.h"
#include "internal/retention_access.h"
#include "internal/retention_directory.h"

namespace {

// One byte more than the longest whole line, so that a line of exactly the
// longest length is seen with its line feed before it would be cut.
constexpr std::size_t chunk_capacity = QC_LOG_TAIL_MAX_LINE + 1;

struct Identity {
	unsigned long long device;
	unsigned long long inode;
	bool operator==(const Identity &) const = default;
};

// Where a run stopped, as the state line holds it.
struct Place {
	Identity identity;
	unsigned long long offset;
	bool inside_cut_line;
};

// A file the tail reads: the rest of the rotated file, then the log.
struct Source {
	int fd = -1;
	Identity identity{};
	unsigned long long start = 0; // where reading begins
	unsigned long long read_to = 0; // offset of the chunk's end
	unsigned long long limit = 0;   // the size when opened; nothing beyond it is read
	bool start_inside_cut_line = false;
	bool last_line_counts = false; // true for a rotated file, which nobody appends to
};

} // namespace

struct qc_log_tail_struct {
	int lock_fd;
	Source sources[2];
	int source_count;
	int current;
	char *chunk; // chunk_capacity bytes and room for a NUL
	std::size_t begin;
	std::size_t end;
	bool skipping; // inside a line handed over cut, up to its line feed
	Place done;
};

namespace {

// Reads an unsigned decimal ended by `stop` in the text up to `end`, whose
// NUL ends it; digits only, no sign or blank. What follows the stop, or
// NULL when the text holds no such number.
const char *read_decimal(const char *text, const char *end, char stop, unsigned long long &value) {
	auto [after, fault] = std::from_chars(text, end, value);
	return fault == std::errc{} && *after == stop ? after + 1 : nullptr;
}

// The stored place, or false for a state line of another form (no state, or
// data a plugin stored there itself).
bool parse_place(const state_data *data, Place &place) {
	if (data == nullptr) {
		return false;
	}
	const char *text = static_cast<const char *>(data->data);
	const char *end = text + std::strlen(text);
	unsigned long long inside = 0;
	text = read_decimal(text, end, ' ', place.identity.device);
	text = text != nullptr ? read_decimal(text, end, ' ', place.identity.inode) : nullptr;
	text = text != nullptr ? read_decimal(text, end, ' ', place.offset) : nullptr;
	text = text != nullptr ? read_decimal(text, end, '\0', inside) : nullptr;
	place.inside_cut_line = inside == 1;
	return text != nullptr && inside <= 1;
}

// Opens the lock file KEY.lock in the key's own directory and waits for its
// lock. It is a file of its own because the state file is replaced on each
// write: a lock on it would be lost with the old file.
int lock_state(const state_key &key) {
	int directory = qc::open_state_directory(key, qc::MissingLevels::create);
	char *name = nullptr;
	xasprintf(&name, "%s.lock", key.name);
	// O_NONBLOCK only keeps a FIFO planted in its place from blocking the
	// open; the check below refuses it.
	int fd = openat(directory, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
	int failure = errno;
	close(directory);
	std::free(name);
	if (fd < 0) {
		QC_FATAL_AT(lock_not_opened, "qc_log_tail_open", key._filename, std::strerror(failure));
	}
	struct stat status {};
	if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
		close(fd);
		QC_FATAL_AT(lock_foreign, "qc_log_tail_open", key._filename);
	}
	while (flock(fd, LOCK_EX) != 0) {
		if (errno != EINTR) {
			failure = errno;
			close(fd);
			QC_FATAL_AT(lock_failed, "qc_log_tail_open", key._filename, std::strerror(failure));
		}
	}
	return fd;
}

// Opens `path` for reading as a regular file, or gives -1 and the reason.
int open_regular(const char *path, Identity &identity, unsigned long long &size, const char *&failure) {
	int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0) {
		if (errno == ENOMEM) {
			QC_FATAL(no_memory);
		}
		failure = std::strerror(errno);
		return -1;
	}
	struct stat status {};
	if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
		failure = "not a regular file";
		close(fd);
		return -1;
	}
	identity = {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
	size = static_cast<unsigned long long>(status.st_size);
	return fd;
}

// Reads up to `length` bytes at `offset`, giving the number read; a read
// error ends the process.
std::size_t read_at(int fd, char *into, std::size_t length, unsigned long long offset) {
	for (;;) {
		ssize_t got = pread(fd, into, length, static_cast<off_t>(offset));
		if (got >= 0) {
			return static_cast<std::size_t>(got);
		}
		if (errno != EINTR) {
			QC_FATAL_AT(log_not_read, "qc_log_tail_next", std::strerror(errno));
		}
	}
}

// Where a first run starts: after the last line feed, so that a line still
// being written is read whole once it ends. Only the last chunk is looked
// at; without a line feed in it the end lies inside an overlong line, whose
// rest is skipped.
void start_after_last_line(qc_log_tail &tail, Source &log) {
	std::size_t tail_length = log.limit < chunk_capacity ? static_cast<std::size_t>(log.limit) : chunk_capacity;
	unsigned long long from = log.limit - tail_length;
	std::size_t got = read_at(log.fd, tail.chunk, tail_length, from);
	const void *line_feed = got != 0 ? memrchr(tail.chunk, '\n', got) : nullptr;
	if (line_feed != nullptr) {
		log.start = from + static_cast<std::size_t>(static_cast<const char *>(line_feed) - tail.chunk) + 1;
	} else {
		log.start = from;
		log.start_inside_cut_line = from != 0;
		if (from != 0) {
			log.start = log.limit;
		}
	}
}

// Makes `index` the source read now, from its start.
void enter_source(qc_log_tail &tail, int index) {
	tail.current = index;
	tail.begin = tail.end = 0;
	if (index < tail.source_count) {
		Source &source = tail.sources[index];
		source.read_to = source.start;
		tail.skipping = source.start_inside_cut_line;
		tail.done = {source.identity, source.start, source.start_inside_cut_line};
	}
}

// The file offset of the chunk's byte at `index`.
unsigned long long offset_of(const qc_log_tail &tail, std::size_t index) {
	return tail.sources[tail.current].read_to - (tail.end - index);
}

// Moves the unread bytes to the chunk's front and reads after them; false
// at the source's end.
bool refill(qc_log_tail &tail) {
	Source &source = tail.sources[tail.current];
	if (tail.begin != 0) {
		std::memmove(tail.chunk, tail.chunk + tail.begin, tail.end - tail.begin);
		tail.end -= tail.begin;
		tail.begin = 0;
	}
	unsigned long long left = source.limit > source.read_to ? source.limit - source.read_to : 0;
	std::size_t room = chunk_capacity - tail.end;
	std::size_t want = left < room ? static_cast<std::size_t>(left) : room;
	std::size_t got = want != 0 ? read_at(source.fd, tail.chunk + tail.end, want, source.read_to) : 0;
	// A file cut shorter while it is read ends where it now ends.
	tail.end += got;
	source.read_to += got;
	return got != 0;
}

// Hands over the chunk's bytes from `begin` to `length` as a line, the
// reading going on at `next`.
void hand_over(qc_log_tail &tail, qc_log_line &line, std::size_t length, std::size_t next, bool cut) {
	char *text = tail.chunk + tail.begin;
	text[length] = '\0';
	line = {text, length, cut};
	tail.begin = next;
	tail.skipping = cut;
	tail.done = {tail.sources[tail.current].identity, offset_of(tail, next), cut};
}

void require_tail(const qc_log_tail *tail, const char *operation) {
	if (tail == nullptr) {
		QC_FATAL_AT(log_tail_null, operation);
	}
}

} // namespace

extern "C" {

qc_log_tail *qc_log_tail_open(const char *path, const char *rotated_path, unsigned int flags, const char **failure) {
	const state_key &key = qc::require_state_key("qc_log_tail_open");
	if (path == nullptr) {
		QC_FATAL_AT(log_path_null, "qc_log_tail_open");
	}
	auto *tail = static_cast<qc_log_tail *>(std::calloc(1, sizeof(qc_log_tail)));
	char *chunk = static_cast<char *>(std::malloc(chunk_capacity + 1));
	if (tail == nullptr || chunk == nullptr) {
		QC_FATAL(no_memory);
	}
	tail->chunk = chunk;
	tail->lock_fd = lock_state(key);
	Place stored{};
	bool known = parse_place(qc::read_state_or_end("qc_log_tail_open"), stored);

	Source log{};
	const char *reason = nullptr;
	log.fd = open_regular(path, log.identity, log.limit, reason);
	if (log.fd < 0) {
		if (failure != nullptr) {
			*failure = reason;
		}
		qc_log_tail_close(tail);
		return nullptr;
	}
	if (!known) {
		if ((flags & QC_LOG_TAIL_WHOLE_FIRST) == 0) {
			start_after_last_line(*tail, log);
		}
	} else if (stored.identity == log.identity) {
		// Shorter than the offset: truncated, so everything in it is new.
		if (stored.offset <= log.limit) {
			log.start = stored.offset;
			log.start_inside_cut_line = stored.inside_cut_line;
		}
	} else if (rotated_path != nullptr) {
		Source rotated{};
		rotated.fd = open_regular(rotated_path, rotated.identity, rotated.limit, reason);
		// Only the file stored is read from the stored offset: any other
		// file at that path holds lines that were never the log's.
		if (rotated.fd >= 0 && rotated.identity == stored.identity && stored.offset <= rotated.limit) {
			rotated.start = stored.offset;
			rotated.start_inside_cut_line = stored.inside_cut_line;
			rotated.last_line_counts = true;
			tail->sources[tail->source_count++] = rotated;
		} else if (rotated.fd >= 0) {
			close(rotated.fd);
		}
	}
	tail->sources[tail->source_count++] = log;
	enter_source(*tail, 0);
	return tail;
}

bool qc_log_tail_next(qc_log_tail *tail, qc_log_line *line) {
	require_tail(tail, "qc_log_tail_next");
	if (line == nullptr) {
		QC_FATAL_AT(log_line_null, "qc_log_tail_next");
	}
	while (tail->current < tail->source_count) {
		const char *from = tail->chunk + tail->begin;
		const auto *line_feed = static_cast<const char *>(std::memchr(from, '\n', tail->end - tail->begin));
		if (line_feed != nullptr) {
			auto length = static_cast<std::size_t>(line_feed - from);
			std::size_t next = tail->begin + length + 1;
			if (!tail->skipping) {
				hand_over(*tail, *line, length, next, false);
				return true;
			}
			// The rest of a line handed over cut ends here.
			tail->begin = next;
			tail->skipping = false;
			tail->done = {tail->sources[tail->current].identity, offset_of(*tail, next), false};
			continue;
		}
		if (tail->skipping) {
			tail->begin = tail->end;
			tail->done.offset = offset_of(*tail, tail->end);
		} else if (tail->end - tail->begin >= QC_LOG_TAIL_MAX_LINE + 1) {
			// Refilling moved the line to the chunk's front, so the chunk
			// is full of it: hand its first part over, skip the rest.
			hand_over(*tail, *line, QC_LOG_TAIL_MAX_LINE, tail->end, true);
			return true;
		}
		if (refill(*tail)) {
			continue;
		}
		const Source &source = tail->sources[tail->current];
		if (tail->begin != tail->end && !tail->skipping && source.last_line_counts) {
			hand_over(*tail, *line, tail->end - tail->begin, tail->end, false);
			return true;
		}
		// The log's unfinished last line waits for the next run; the place
		// reached stays before it.
		if (!source.last_line_counts) {
			tail->current = tail->source_count;
			return false;
		}
		enter_source(*tail, tail->current + 1);
	}
	return false;
}

void qc_log_tail_commit(qc_log_tail *tail) {
	require_tail(tail, "qc_log_tail_commit");
	char text[96];
	std::snprintf(text, sizeof text, "%llu %llu %llu %d", tail->done.identity.device, tail->done.identity.inode,
		      tail->done.offset, tail->done.inside_cut_line ? 1 : 0);
	vx_state_write_string(0, text);
}

void qc_log_tail_close(qc_log_tail *tail) {
	if (tail == nullptr) {
		return;
	}
	for (int i = 0; i < tail->source_count; ++i) {
		close(tail->sources[i].fd);
	}
	if (tail->lock_fd >= 0) {
		close(tail->lock_fd); // releases the lock
	}
	std::free(tail->chunk);
	std::free(tail);
}

} // extern "C"
