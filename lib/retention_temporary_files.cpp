// Temporary files "KEY.XXXXXX" beside the state file. They are named as
// mkstemp names them, but created in the open state directory: mkstemp only
// takes a path, whose levels would be looked up again, symbolic links
// followed.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal/retention_temporary_files.h"

namespace {

constexpr char name_letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t letter_count = sizeof name_letters - 1;
constexpr std::size_t random_length = 6;
constexpr int attempts = 100;
constexpr std::time_t stale_after_seconds = 3600;

bool is_name_letter(char c) { return c != '\0' && std::strchr(name_letters, c) != nullptr; }

// The directory is the user's own, so nobody else can take a name first and
// the names need not be unpredictable: only distinct between writers.
std::uint64_t next_random(std::uint64_t &state) {
	std::uint64_t z = (state += 0x9e3779b97f4a7c15U);
	z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9U;
	z = (z ^ (z >> 27U)) * 0x94d049bb133111ebU;
	return z ^ (z >> 31U);
}

std::uint64_t random_seed() {
	timespec now{};
	clock_gettime(CLOCK_REALTIME, &now);
	return static_cast<std::uint64_t>(now.tv_sec) * 1000000000U + static_cast<std::uint64_t>(now.tv_nsec) +
	       (static_cast<std::uint64_t>(getpid()) << 40U);
}

void fill_random_letters(char *letters, std::uint64_t &state) {
	std::uint64_t value = next_random(state);
	for (std::size_t i = 0; i < random_length; ++i) {
		letters[i] = name_letters[value % letter_count];
		value /= letter_count;
	}
}

bool is_temporary_name_of(const char *entry, const char *key_name) {
	std::size_t key_length = std::strlen(key_name);
	if (std::strncmp(entry, key_name, key_length) != 0 || entry[key_length] != '.') {
		return false;
	}
	const char *letters = entry + key_length + 1;
	for (std::size_t i = 0; i < random_length; ++i) {
		if (!is_name_letter(letters[i])) {
			return false;
		}
	}
	return letters[random_length] == '\0';
}

} // namespace

namespace qc {

int create_temporary_file(int directory, const char *key_name, char (&name)[temporary_name_size]) {
	int length = std::snprintf(name, sizeof name, "%s.XXXXXX", key_name);
	if (length < 0 || static_cast<std::size_t>(length) >= sizeof name) {
		errno = ENAMETOOLONG;
		return -1;
	}
	char *letters = name + length - random_length;
	std::uint64_t state = random_seed();
	for (int attempt = 0; attempt < attempts; ++attempt) {
		fill_random_letters(letters, state);
		int fd = openat(directory, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
		if (fd >= 0 || errno != EEXIST) {
			return fd;
		}
	}
	return -1;
}

// Listing the directory costs a plugin more than the write itself, and a
// file left behind is only removed once it is an hour old: looking in each
// hour still removes it within an hour of that, as long as the key is
// written. The directory's own time tells less: other keys' writes change
// it, and a file left before the key's last write may turn stale later.
bool stale_temporary_files_due(std::time_t state_file_changed, std::time_t now) {
	constexpr std::time_t hour = 3600;
	return state_file_changed < 0 || state_file_changed / hour != now / hour;
}

void remove_stale_temporary_files(int directory, const char *key_name, uid_t user) {
	int listing = fcntl(directory, F_DUPFD_CLOEXEC, 0);
	DIR *entries = listing >= 0 ? fdopendir(listing) : nullptr;
	if (entries == nullptr) {
		if (listing >= 0) {
			close(listing);
		}
		return;
	}
	std::time_t stale_before = std::time(nullptr) - stale_after_seconds;
	for (const dirent *entry = readdir(entries); entry != nullptr; entry = readdir(entries)) {
		struct stat status {};
		// Judged and removed by name in the open directory: a symbolic
		// link is judged as itself, and unlinkat never follows one.
		if (is_temporary_name_of(entry->d_name, key_name) &&
		    fstatat(directory, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
		    status.st_uid == user && status.st_mtime < stale_before) {
			unlinkat(directory, entry->d_name, 0);
		}
	}
	closedir(entries);
}

} // namespace qc
