/* check_load_average: judges the 1, 5 and 15 minute load averages against
 * warning and critical ranges. */
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qcplugin/qcplugin.h>

/* Repeatable range options take "15,10,5" as three ranges. */
static const qc_option options_table[] = {
	{.name = "warning", .letter = 'w', .kind = QC_OPTION_RANGE, .repeatable = true, .argument = "RANGE[,RANGE,RANGE]",
	 .help = "WARNING when an average lies outside its range"},
	{.name = "critical", .letter = 'c', .kind = QC_OPTION_RANGE, .repeatable = true, .argument = "RANGE[,RANGE,RANGE]",
	 .help = "CRITICAL when an average lies outside its range"},
	{.name = "file", .letter = 'f', .kind = QC_OPTION_TEXT, .default_text = "/proc/loadavg", .argument = "PATH",
	 .help = "read the averages from PATH"},
	{0},
};

static const qc_command_line command_line = {
	.name = "check_load_average", .version = QCPLUGIN_VERSION, .options = options_table, .standard = QC_OPTIONS_TIMEOUT,
	.description = "Judges the 1, 5 and 15 minute load averages: one range applies to all, three to each in turn.",
};

/* The range of option `name` for average `i`, copied into `own` (a pair's
 * ranges are not const); NULL when the option is not given. */
static qc_range *range_for(const qc_options *options, const char *name, int i, qc_range *own) {
	size_t count = 0;
	const qc_option_value *values = qc_option_values(options, name, &count);
	/* Two ranges are refused because they are neither one for all averages nor one for each. */
	if (count == 2 || count > 3) {
		qc_exit_unknown("--%s: %zu ranges given; one or three are needed (see --help)", name, count);
	}
	/* With "15,10,5" average 1 gets 10; with a single range index 0 serves all three. memcpy
	   returns `own`, so the result is valid only as long as the caller's storage. */
	return count == 0 ? NULL : memcpy(own, &values[count == 3 ? i : 0].range, sizeof *own);
}

int main(int argc, char **argv) {
	static const char *const names[3][2] = {{"load1", "1 minute"}, {"load5", "5 minutes"}, {"load15", "15 minutes"}};
	qc_options *options = qc_options_parse(&command_line, argc, argv);
	const char *path = qc_option_text(options, "file");
	qc_timeout_stage(qc_tree_text("reading %s", path));
	FILE *file = fopen(path, "r");
	if (file == NULL) {
		qc_exit_unknown("cannot read %s: %s", path, strerror(errno));
	}
	char line[256], *end = NULL;
	/* An empty or unreadable file becomes an empty line, which the first strtod in the loop then
	   turns into the "no load averages" exit. */
	const char *at = fgets(line, sizeof line, file) != NULL ? line : "";
	fclose(file);

	qc_check check = qc_check_init();
	double load[3];
	for (int i = 0; i < 3; ++i) {
		/* "0.52 0.58 0.59 1/1234 5678": each average ends in a blank or the line's end. */
		load[i] = strtod(at, &end);
		/* `end == at` means that no number was found, as when the line holds fewer than three.
		   strtod also accepts "inf" and "nan", hence isfinite; "0.52x" fails on the character
		   after the number. */
		if (end == at || (*end != ' ' && *end != '\n' && *end != '\0') || !isfinite(load[i]) || load[i] < 0) {
			qc_exit_unknown("%s holds no load averages", path);
		}
		/* The next strtod starts at the blank and skips it itself. */
		at = end;
		/* Storage for this average's two ranges; `pair` points into it, so it must live until the
		   thresholds have been applied. */
		qc_range own[2];
		qc_thresholds pair = {range_for(options, "warning", i, &own[0]), range_for(options, "critical", i, &own[1])};
		qc_perfdata record = qc_pd_record(names[i][0], qc_pd_double(load[i]), NULL);
		record.min_present = true;
		record.min = qc_pd_int(0);
		qc_subcheck average = qc_subcheck_init();
		average.output = qc_tree_text("%s: %.2f", names[i][1], load[i]);
		/* Subchecks are passed by value: the state and the record must be in `average` before it
		   is added to the check. */
		average = qc_set_subcheck_state(average, qc_pd_apply_thresholds(&record, &pair));
		qc_add_perfdata_to_subcheck(&average, record);
		qc_add_subcheck_to_check(&check, average);
	}
	/* The summary needs all three values, which is why `load` is declared outside the loop. */
	qc_add_summary(&check, qc_tree_text("load average: %.2f, %.2f, %.2f", load[0], load[1], load[2]));
	/* Freed only here, since `path` and the ranges are read from the options throughout the loop. */
	qc_options_free(options);
	vx_cleanup();
	qc_exit(check);
}
