// Handing over the lines a log gained since the previous run, one chunk of
// the log in memory at a time.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <span>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qcplugin/context.h>
#include <qcplugin/log_tail.h>
#include <qcplugin/retention.h>

#include "internal/fatal.h"
#include "internal/log_tail_budget.h"
#include "internal/retention_access.h"
#include "internal/retention_directory.h"
#include "internal/sha256.h"
#include "internal/timeout_timer.h"

namespace {

// One byte more than the longest whole line, so that a line of exactly the
// longest length is seen with its line feed before it would be cut.
constexpr std::size_t chunk_capacity = QC_LOG_TAIL_MAX_LINE + 1;

// How many bytes before a stored offset its fingerprint covers: enough to
// tell two logs apart by their time stamps, little enough to read each run.
constexpr std::size_t fingerprint_span = 4096;

std::uint64_t read_budget = qc::default_log_tail_budget;

struct Identity {
	unsigned long long device;
	unsigned long long inode;
	bool operator==(const Identity &) const = default;
};

// Where a run stopped in one file, as the state line holds it.
struct Place {
	Identity identity;
	unsigned long long offset;
	bool inside_cut_line;
	std::optional<unsigned long long> fingerprint; // none in a line of the first form
};

// What the state line holds: the log's place and owner, and the place in
// the rotated file while that is read too.
struct StoredPlaces {
	Place log;
	std::optional<unsigned long long> owner; // none in a line of the first form
	std::optional<Place> rotated;
};

// A file opened for reading.
struct OpenFile {
	int fd = -1;
	Identity identity{};
	unsigned long long size = 0;
	unsigned long long owner = 0;
};

// A file the tail reads: the rest of the rotated file, then the log.
struct Source {
	int fd = -1;
	Identity identity{};
	unsigned long long start = 0;   // where reading begins
	unsigned long long read_to = 0; // offset of the chunk's end
	unsigned long long limit = 0;   // the size when opened; nothing beyond it is read
	bool start_inside_cut_line = false;
	bool last_line_counts = false; // true for a rotated file, whose writer has moved on
	Place done{};                  // after the last line handed over from it
};

// Makes `file` a source read from `place`, or from the beginning without one.
Source source_from(const OpenFile &file, const Place *place) {
	Source source{.fd = file.fd, .identity = file.identity, .limit = file.size};
	if (place != nullptr) {
		source.start = place->offset;
		source.start_inside_cut_line = place->inside_cut_line;
	}
	source.done = {file.identity, source.start, source.start_inside_cut_line, std::nullopt};
	return source;
}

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
	unsigned long long owner; // of the log
	unsigned long long bytes_read;
	unsigned long long reads;
	std::optional<std::uint64_t> time_at_open; // microseconds left until the timeout
	bool budget_spent;
};

namespace {

// Reads the state line's decimals, each ended by a blank or, the last, by
// its NUL: digits only, no sign. How many it held, or 0 when it holds
// anything else or more than `values` has room for.
std::size_t read_decimals(const char *text, std::span<unsigned long long> values) {
	const char *end = text + std::strlen(text);
	for (std::size_t count = 0; count < values.size(); ++count) {
		auto [after, fault] = std::from_chars(text, end, values[count]);
		if (fault != std::errc{} || (*after != ' ' && *after != '\0')) {
			return 0;
		}
		if (*after == '\0') {
			return count + 1;
		}
		text = after + 1;
	}
	return 0;
}

// The place of four or five decimals from `values`, the fingerprint last;
// false when the INSIDE flag is neither 0 nor 1.
bool take_place(const unsigned long long *values, bool with_fingerprint, Place &place) {
	place = {{values[0], values[1]}, values[2], values[3] == 1, std::nullopt};
	if (with_fingerprint) {
		place.fingerprint = values[4];
	}
	return values[3] <= 1;
}

// The stored places, or false for a state line of another form (no state,
// or data a plugin stored there itself).
bool parse_places(const state_data *data, StoredPlaces &stored) {
	if (data == nullptr) {
		return false;
	}
	// The log's place (4), its owner and fingerprint (6), the rotated
	// file's place (11).
	unsigned long long values[11];
	std::size_t count = read_decimals(static_cast<const char *>(data->data), values);
	if (count != 4 && count != 6 && count != 11) {
		return false;
	}
	bool valid = take_place(values, false, stored.log);
	if (count >= 6) {
		stored.owner = values[4];
		stored.log.fingerprint = values[5];
	}
	if (count == 11) {
		valid = take_place(values + 6, true, stored.rotated.emplace()) && valid;
	}
	return valid;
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

// Opens `path` for reading as a regular file, or gives false and the reason.
bool open_regular(const char *path, unsigned int flags, OpenFile &file, const char *&failure) {
	int follow = (flags & QC_LOG_TAIL_NO_FOLLOW) != 0 ? O_NOFOLLOW : 0;
	int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | follow);
	if (fd < 0) {
		if (errno == ENOMEM) {
			QC_FATAL(no_memory);
		}
		failure = follow != 0 && errno == ELOOP ? "a symbolic link" : std::strerror(errno);
		return false;
	}
	struct stat status {};
	if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
		failure = "not a regular file";
		close(fd);
		return false;
	}
	file = {fd,
		{static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)},
		static_cast<unsigned long long>(status.st_size),
		static_cast<unsigned long long>(status.st_uid)};
	return true;
}

// Reads up to `length` bytes at `offset`, giving the number read; a read
// error ends the process, naming `operation`.
std::size_t read_at(int fd, char *into, std::size_t length, unsigned long long offset, const char *operation) {
	for (;;) {
		ssize_t got = pread(fd, into, length, static_cast<off_t>(offset));
		if (got >= 0) {
			return static_cast<std::size_t>(got);
		}
		if (errno != EINTR) {
			QC_FATAL_AT(log_not_read, operation, std::strerror(errno));
		}
	}
}

// The fingerprint of the bytes of `fd` before `offset`, as far back as
// fingerprint_span: the first 8 bytes of their SHA-256, big-endian.
unsigned long long fingerprint_before(int fd, unsigned long long offset, const char *operation) {
	unsigned char bytes[fingerprint_span];
	std::size_t length = offset < fingerprint_span ? static_cast<std::size_t>(offset) : fingerprint_span;
	std::size_t got = 0;
	while (got < length) {
		std::size_t part =
			read_at(fd, reinterpret_cast<char *>(bytes) + got, length - got, offset - length + got, operation);
		if (part == 0) {
			break; // cut shorter meanwhile: the fingerprint will not match
		}
		got += part;
	}
	const qc::Sha256Digest digest = qc::sha256_of_bytes({bytes, got});
	unsigned long long value = 0;
	for (std::size_t i = 0; i < sizeof value; ++i) {
		value = value << 8 | digest[i];
	}
	return value;
}

// Whether `file` is the file of `place`, with the bytes read up to its
// offset unchanged. Without a fingerprint (a state line of the first form)
// the identity decides; at offset 0 nothing but the identity tells a file.
bool holds_place(const OpenFile &file, const Place &place) {
	if (file.size < place.offset) {
		return false;
	}
	if (!place.fingerprint || place.offset == 0) {
		return file.identity == place.identity;
	}
	return fingerprint_before(file.fd, place.offset, "qc_log_tail_open") == *place.fingerprint;
}

// Where a first run starts: after the last line feed, so that a line still
// being written is read whole once it ends. Only the last chunk is looked
// at; without a line feed in it the end lies inside an overlong line, whose
// rest is skipped.
void start_after_last_line(qc_log_tail &tail, Source &log) {
	std::size_t tail_length = log.limit < chunk_capacity ? static_cast<std::size_t>(log.limit) : chunk_capacity;
	unsigned long long from = log.limit - tail_length;
	std::size_t got = read_at(log.fd, tail.chunk, tail_length, from, "qc_log_tail_open");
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
	log.done = {log.identity, log.start, log.start_inside_cut_line, std::nullopt};
}

// The text of a log whose owner changed, kept for the caller of
// qc_log_tail_open until its next call.
const char *owner_changed(unsigned long long stored, unsigned long long now) {
	static char text[96];
	std::snprintf(text, sizeof text, "its owner changed from user %llu to user %llu since the last run", stored, now);
	return text;
}

// Makes `index` the source read now, from its start.
void enter_source(qc_log_tail &tail, int index) {
	tail.current = index;
	tail.begin = tail.end = 0;
	if (index < tail.source_count) {
		Source &source = tail.sources[index];
		source.read_to = source.start;
		tail.skipping = source.start_inside_cut_line;
	}
}

// The file offset of the chunk's byte at `index`.
unsigned long long offset_of(const qc_log_tail &tail, std::size_t index) {
	return tail.sources[tail.current].read_to - (tail.end - index);
}

// Inside the rest of a cut line with nothing unread in the chunk, a hole of
// a sparse file (which holds no line feed) is passed over unread:
// `truncate -s +1T` would otherwise cost a terabyte of reading.
void pass_over_hole(qc_log_tail &tail) {
	Source &source = tail.sources[tail.current];
	if (!tail.skipping || tail.begin != tail.end || source.read_to >= source.limit) {
		return;
	}
	off_t data = lseek(source.fd, static_cast<off_t>(source.read_to), SEEK_DATA);
	unsigned long long next = data >= 0 ? static_cast<unsigned long long>(data) : errno == ENXIO ? source.limit : 0;
	if (next > source.read_to) {
		source.read_to = next < source.limit ? next : source.limit;
		tail.begin = tail.end = 0;
		source.done.offset = source.read_to;
	}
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
	std::size_t got = want != 0 ? read_at(source.fd, tail.chunk + tail.end, want, source.read_to, "qc_log_tail_next") : 0;
	// A file cut shorter while it is read ends where it now ends.
	tail.end += got;
	source.read_to += got;
	tail.bytes_read += got;
	tail.reads += want != 0 ? 1 : 0;
	return got != 0;
}

// Whether the run has read what it may and more of the current source is
// left: the rest waits for the next run, which then has its own time.
bool out_of_budget(const qc_log_tail &tail) {
	const Source &source = tail.sources[tail.current];
	if (tail.reads == 0 || source.read_to >= source.limit) {
		return false;
	}
	if (tail.bytes_read >= read_budget) {
		return true;
	}
	// Half the time is kept for what follows the reading: the result and
	// storing the place, whose syncs may be slow.
	std::optional<std::uint64_t> left = qc::timeout_left_microseconds();
	return tail.time_at_open && left && *left < *tail.time_at_open / 2;
}

// Hands over the chunk's bytes from `begin` to `length` as a line, the
// reading going on at `next`.
void hand_over(qc_log_tail &tail, qc_log_line &line, std::size_t length, std::size_t next, bool cut) {
	char *text = tail.chunk + tail.begin;
	text[length] = '\0';
	line = {text, length, cut};
	tail.begin = next;
	tail.skipping = cut;
	Source &source = tail.sources[tail.current];
	source.done = {source.identity, offset_of(tail, next), cut, std::nullopt};
}

void require_tail(const qc_log_tail *tail, const char *operation) {
	if (tail == nullptr) {
		QC_FATAL_AT(log_tail_null, operation);
	}
}

// What one step of reading came to.
enum class Step {
	line,     // a line was handed over
	more,     // reading goes on
	finished, // nothing more is handed over in this run
};

// Ends the run's reading: later calls hand over nothing.
Step finish_reading(qc_log_tail &tail) {
	tail.current = tail.source_count;
	return Step::finished;
}

// The first line feed among the chunk's unread bytes, or NULL.
const char *next_line_feed(const qc_log_tail &tail) {
	return static_cast<const char *>(std::memchr(tail.chunk + tail.begin, '\n', tail.end - tail.begin));
}

// Hands over the line that ends at `line_feed`, or passes over it when it
// is the rest of a line handed over cut.
Step at_line_feed(qc_log_tail &tail, qc_log_line &line, const char *line_feed) {
	auto length = static_cast<std::size_t>(line_feed - (tail.chunk + tail.begin));
	std::size_t next = tail.begin + length + 1;
	if (!tail.skipping) {
		hand_over(tail, line, length, next, false);
		return Step::line;
	}
	// The rest of a line handed over cut ends here.
	tail.begin = next;
	tail.skipping = false;
	Source &source = tail.sources[tail.current];
	source.done = {source.identity, offset_of(tail, next), false, std::nullopt};
	return Step::more;
}

// With no line feed among the unread bytes: passes over them inside the
// rest of a cut line, or hands over the first part of a line that fills
// the chunk; true when a line was handed over.
bool without_line_feed(qc_log_tail &tail, qc_log_line &line) {
	if (tail.skipping) {
		tail.begin = tail.end;
		tail.sources[tail.current].done.offset = offset_of(tail, tail.end);
		return false;
	}
	if (tail.end - tail.begin < QC_LOG_TAIL_MAX_LINE + 1) {
		return false;
	}
	// Refilling moved the line to the chunk's front, so the chunk is full
	// of it: hand its first part over, skip the rest.
	hand_over(tail, line, QC_LOG_TAIL_MAX_LINE, tail.end, true);
	return true;
}

// At the end of the current source: the last line of a rotated file counts
// even without its line feed, and the next source follows; the log's
// unfinished last line waits for the next run, the place reached staying
// before it.
Step at_source_end(qc_log_tail &tail, qc_log_line &line) {
	const Source &source = tail.sources[tail.current];
	if (!source.last_line_counts) {
		return finish_reading(tail);
	}
	if (tail.begin != tail.end && !tail.skipping) {
		hand_over(tail, line, tail.end - tail.begin, tail.end, false);
		return Step::line;
	}
	enter_source(tail, tail.current + 1);
	return Step::more;
}

// One step of reading the current source: a line from the chunk, or more
// of the source read into it, or the source's or the run's end.
Step read_step(qc_log_tail &tail, qc_log_line &line) {
	if (const char *line_feed = next_line_feed(tail); line_feed != nullptr) {
		return at_line_feed(tail, line, line_feed);
	}
	if (without_line_feed(tail, line)) {
		return Step::line;
	}
	pass_over_hole(tail);
	if (out_of_budget(tail)) {
		tail.budget_spent = true;
		return finish_reading(tail);
	}
	return refill(tail) ? Step::more : at_source_end(tail, line);
}

// Decides where the log is read from and which rotated file is read first,
// or gives the reason why the log is not read.
const char *place_sources(qc_log_tail &tail, const StoredPlaces &stored, const OpenFile &log,
			  const char *rotated_path, unsigned int flags) {
	bool log_kept = holds_place(log, stored.log);
	bool rotated_from_log = false;
	OpenFile rotated{};
	const char *ignored = nullptr;
	if (rotated_path != nullptr && open_regular(rotated_path, flags, rotated, ignored)) {
		// Only a file that holds a stored place is read from it: any
		// other file at that path holds lines that were never the log's.
		const Place *from = nullptr;
		if (rotated.identity == log.identity) {
			// the log itself, linked under the rotated name
		} else if (!log_kept && holds_place(rotated, stored.log)) {
			from = &stored.log;
			rotated_from_log = true;
		} else if (stored.rotated && holds_place(rotated, *stored.rotated)) {
			from = &*stored.rotated;
		}
		if (from != nullptr) {
			Source source = source_from(rotated, from);
			source.last_line_counts = true;
			tail.sources[tail.source_count++] = source;
		} else {
			close(rotated.fd);
		}
	}
	if (stored.owner && *stored.owner != log.owner && !rotated_from_log) {
		return owner_changed(*stored.owner, log.owner);
	}
	tail.sources[tail.source_count++] = source_from(log, log_kept ? &stored.log : nullptr);
	return nullptr;
}

// Appends " DEVICE INODE OFFSET INSIDE PRINT" of the source's place.
void append_place(char *text, std::size_t capacity, const Source &source) {
	std::size_t used = std::strlen(text);
	const Place &done = source.done;
	std::snprintf(text + used, capacity - used, " %llu %llu %llu %d %llu", done.identity.device, done.identity.inode,
		      done.offset, done.inside_cut_line ? 1 : 0,
		      fingerprint_before(source.fd, done.offset, "qc_log_tail_commit"));
}

} // namespace

void qc::set_log_tail_budget(std::uint64_t bytes) { read_budget = bytes; }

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
	StoredPlaces stored{};
	bool known = parse_places(qc::read_state_or_end("qc_log_tail_open"), stored);

	OpenFile log{};
	const char *reason = nullptr;
	if (!open_regular(path, flags, log, reason)) {
		if (failure != nullptr) {
			*failure = reason;
		}
		qc_log_tail_close(tail);
		return nullptr;
	}
	tail->owner = log.owner;
	if (!known) {
		tail->sources[tail->source_count++] = source_from(log, nullptr);
		if ((flags & QC_LOG_TAIL_WHOLE_FIRST) == 0) {
			start_after_last_line(*tail, tail->sources[0]);
		}
	} else if ((reason = place_sources(*tail, stored, log, rotated_path, flags)) != nullptr) {
		close(log.fd);
		if (failure != nullptr) {
			*failure = reason;
		}
		qc_log_tail_close(tail);
		return nullptr;
	}
	tail->time_at_open = qc::timeout_left_microseconds();
	enter_source(*tail, 0);
	return tail;
}

bool qc_log_tail_next(qc_log_tail *tail, qc_log_line *line) {
	require_tail(tail, "qc_log_tail_next");
	if (line == nullptr) {
		QC_FATAL_AT(log_line_null, "qc_log_tail_next");
	}
	Step step = Step::more;
	while (step == Step::more && tail->current < tail->source_count) {
		step = read_step(*tail, *line);
	}
	return step == Step::line;
}

unsigned long long qc_log_tail_backlog(const qc_log_tail *tail) {
	require_tail(tail, "qc_log_tail_backlog");
	unsigned long long left = 0;
	for (int i = 0; tail->budget_spent && i < tail->source_count; ++i) {
		const Source &source = tail->sources[i];
		left += source.limit > source.done.offset ? source.limit - source.done.offset : 0;
	}
	return left;
}

void qc_log_tail_commit(qc_log_tail *tail) {
	require_tail(tail, "qc_log_tail_commit");
	// The log's place, its owner and its fingerprint; then the rotated
	// file's place, while one is read.
	const Source &log = tail->sources[tail->source_count - 1];
	char text[256];
	std::snprintf(text, sizeof text, "%llu %llu %llu %d %llu %llu", log.done.identity.device, log.done.identity.inode,
		      log.done.offset, log.done.inside_cut_line ? 1 : 0, tail->owner,
		      fingerprint_before(log.fd, log.done.offset, "qc_log_tail_commit"));
	if (tail->source_count == 2) {
		append_place(text, sizeof text, tail->sources[0]);
	}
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
