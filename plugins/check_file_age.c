/* check_file_age: judges the age (time since the last change) and the size
 * of each file named on the command line against warning and critical
 * limits, one subcheck per file. */
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <qcplugin/qcplugin.h>

static const qc_option options_table[] = {
	{.name = "warning", .letter = 'w', .kind = QC_OPTION_DURATION, .help = "WARNING when a file is older than DURATION"},
	{.name = "critical", .letter = 'c', .kind = QC_OPTION_DURATION, .help = "CRITICAL when a file is older than DURATION"},
	{.name = "size-warning", .letter = 'W', .kind = QC_OPTION_SIZE, .help = "WARNING when a file is larger than SIZE"},
	{.name = "size-critical", .letter = 'C', .kind = QC_OPTION_SIZE, .help = "CRITICAL when a file is larger than SIZE"},
	{0},
};

static const qc_command_line command_line = {
	.name = "check_file_age",
	.version = QCPLUGIN_VERSION,
	.description = "Judges the age (the time since its last change) and the size of each FILE. A file "
		       "that cannot be examined, a missing one included, is UNKNOWN.",
	.options = options_table,
	.operands = "FILE...",
	.operands_required = true,
	.standard = QC_OPTIONS_TIMEOUT,
};

/* The range from 0 to `end` in `own`, so that a value above the limit (or a
 * file changed in the future, whose age is below 0) alerts. */
static qc_range *up_to(qc_perfdata_value end, qc_range *own) {
	*own = (qc_range){.start = qc_pd_int(0), .end = end};
	return own;
}

/* The limits of a duration option and of a size option as ranges; a side
 * not given stays NULL. Whole numbers are written as integers. */
static qc_thresholds age_limits(const qc_options *options, qc_range own[2]) {
	static const char *const names[] = {"warning", "critical"};
	qc_range *sides[2] = {NULL, NULL};
	for (int i = 0; i < 2; ++i) {
		double seconds = qc_option_seconds(options, names[i]);
		bool whole = seconds <= 9e18 && seconds == (double)(long long)seconds;
		if (qc_option_count(options, names[i]) > 0) {
			sides[i] = up_to(whole ? qc_pd_int((long long)seconds) : qc_pd_double(seconds), &own[i]);
		}
	}
	return (qc_thresholds){sides[0], sides[1]};
}

static qc_thresholds size_limits(const qc_options *options, qc_range own[2]) {
	static const char *const names[] = {"size-warning", "size-critical"};
	qc_range *sides[2] = {NULL, NULL};
	for (int i = 0; i < 2; ++i) {
		unsigned long long bytes = qc_option_bytes(options, names[i]);
		if (qc_option_count(options, names[i]) > 0) {
			sides[i] = up_to(bytes <= LLONG_MAX ? qc_pd_int((long long)bytes) : qc_pd_double((double)bytes), &own[i]);
		}
	}
	return (qc_thresholds){sides[0], sides[1]};
}

/* One file's subcheck: its age and size with their records, or UNKNOWN with
 * the reason it could not be examined. */
static qc_subcheck judge_file(const char *path, time_t now, const qc_thresholds *age, const qc_thresholds *size) {
	qc_timeout_stage(qc_tree_text("examining %s", path));
	qc_subcheck file = qc_subcheck_init();
	struct stat status;
	if (stat(path, &status) != 0) {
		file.output = qc_tree_text("%s: %s", path, strerror(errno));
		return qc_set_subcheck_state(file, STATE_UNKNOWN);
	}
	/* A time of change may lie anywhere in 64 bits (tmpfs keeps what touch
	 * sets): an age beyond them is the largest one, never a wrapped one. */
	long long seconds = 0;
	if (__builtin_sub_overflow((long long)now, (long long)status.st_mtime, &seconds)) {
		seconds = status.st_mtime < 0 ? LLONG_MAX : LLONG_MIN;
	}
	qc_perfdata age_record = qc_pd_record(qc_tree_text("%s_age", path), qc_pd_int(seconds), "s");
	qc_perfdata size_record = qc_pd_record(qc_tree_text("%s_size", path), qc_pd_int((long long)status.st_size), "B");
	size_record.min_present = true;
	size_record.min = qc_pd_int(0);
	qc_state_enum state = max_state_alt(qc_pd_apply_thresholds(&age_record, age),
					    qc_pd_apply_thresholds(&size_record, size));
	file.output = qc_tree_text("%s: %s old, %s", path, qc_format_duration(seconds),
				   qc_format_bytes_iec((unsigned long long)status.st_size));
	qc_add_perfdata_to_subcheck(&file, age_record);
	qc_add_perfdata_to_subcheck(&file, size_record);
	return qc_set_subcheck_state(file, state);
}

int main(int argc, char **argv) {
	qc_options *options = qc_options_parse(&command_line, argc, argv);
	qc_range own[4];
	qc_thresholds age = age_limits(options, &own[0]);
	qc_thresholds size = size_limits(options, &own[2]);
	size_t count = 0;
	const char *const *paths = qc_option_operands(options, &count);
	time_t now = time(NULL);
	qc_check check = qc_check_init();
	for (size_t i = 0; i < count; ++i) {
		qc_add_subcheck_to_check(&check, judge_file(paths[i], now, &age, &size));
	}
	qc_options_free(options);
	vx_cleanup();
	qc_exit(check);
}
