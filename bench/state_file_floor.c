/* The floor of a stateful plugin's run: the file work of check_counter_rate
 * written by hand in C, without the library. It reads a counters file and
 * the state file, writes the new state to a temporary file, syncs it, renames
 * it into place and syncs the directory, then prints one line.
 *   state_file_floor fsync|fdatasync COUNTERS_FILE STATE_FILE
 * The state file's directory must exist. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static char buffer[65536];

/* Reads the whole file into `buffer`; -1 when it cannot be opened. */
static long read_file(const char *name) {
	int fd = open(name, O_RDONLY | O_CLOEXEC);
	if (fd < 0) {
		return -1;
	}
	long total = 0;
	ssize_t got;
	while ((got = read(fd, buffer + total, sizeof buffer - (size_t)total)) > 0) {
		total += got;
	}
	close(fd);
	return total;
}

static int fail(const char *what) {
	perror(what);
	return 3;
}

int main(int argc, char **argv) {
	if (argc != 4 || (strcmp(argv[1], "fsync") != 0 && strcmp(argv[1], "fdatasync") != 0)) {
		fputs("usage: state_file_floor fsync|fdatasync COUNTERS_FILE STATE_FILE\n", stderr);
		return 3;
	}
	int (*sync_file)(int) = strcmp(argv[1], "fsync") == 0 ? fsync : fdatasync;
	const char *state_file = argv[3];
	long counters = read_file(argv[2]);
	if (counters < 0) {
		return fail(argv[2]);
	}
	read_file(state_file); /* a missing state file is a first run */

	char temporary[4096];
	char directory[4096];
	snprintf(temporary, sizeof temporary, "%s.XXXXXX", state_file);
	snprintf(directory, sizeof directory, "%s", state_file);
	char *slash = strrchr(directory, '/');
	if (slash == NULL) {
		strcpy(directory, ".");
	} else {
		*slash = '\0';
	}
	int fd = mkstemp(temporary);
	if (fd < 0) {
		return fail(temporary);
	}
	char text[256];
	int length = snprintf(text, sizeof text, "# VX State file\n1\n1\n%ld\ncounters=%ld\n", (long)time(NULL), counters);
	if (fchmod(fd, 0640) != 0 || write(fd, text, (size_t)length) != length || sync_file(fd) != 0 || close(fd) != 0 ||
	    rename(temporary, state_file) != 0) {
		unlink(temporary);
		return fail("writing the state file");
	}
	int directory_fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (directory_fd < 0 || fsync(directory_fd) != 0) {
		return fail(directory);
	}
	close(directory_fd);
	printf("OK: %ld bytes of counters\n", counters);
	return 0;
}
