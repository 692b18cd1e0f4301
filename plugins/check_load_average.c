/* check_load_average: judges the 1, 5 and 15 minute load averages against
 * warning and critical ranges. */
#include <errno.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qcplugin/output.h>
#include <qcplugin/strict_range.h>
#include <qcplugin/utils_base.h>
#include <qcplugin/version.h>

#include "load_averages.h"

#define PROGRAM "check_load_average"

enum { AVERAGES = 3 };

static const char *const labels[AVERAGES] = {"load1", "load5", "load15"};
static const char *const periods[AVERAGES] = {"1 minute", "5 minutes", "15 minutes"};

static void print_usage(void) {
	printf("Usage: " PROGRAM " [-w RANGE[,RANGE,RANGE]] [-c RANGE[,RANGE,RANGE]] [--file PATH]\n"
	       "\n"
	       "Judges the 1, 5 and 15 minute load averages. A range applies to all three\n"
	       "averages; three comma-separated ranges apply to them in turn. A range is\n"
	       "\"10\" (0 to 10), \"10:\" (10 and above), \"~:10\", \"10:20\", or \"@10:20\" to\n"
	       "alert inside.\n"
	       "\n"
	       "  -w, --warning RANGES   warn when an average lies outside its range\n"
	       "  -c, --critical RANGES  critical when an average lies outside its range\n"
	       "  -f, --file PATH        read PATH instead of /proc/loadavg\n"
	       "  -h, --help             print this help and exit\n"
	       "  -V, --version          print the version and exit\n");
}

/* Splits one range text, or three separated by commas, into `ranges`. */
static void parse_ranges(const char *option, const char *text, qc_range ranges[AVERAGES]) {
	const char *parts[AVERAGES] = {text, NULL, NULL};
	size_t lengths[AVERAGES] = {strlen(text), 0, 0};
	const char *comma = strchr(text, ',');
	if (comma != NULL) {
		parts[1] = comma + 1;
		const char *second_comma = strchr(parts[1], ',');
		if (second_comma == NULL || strchr(second_comma + 1, ',') != NULL) {
			die(STATE_UNKNOWN, "UNKNOWN - %s needs one range or three separated by commas: '%s'\n", option, text);
		} else {
			parts[2] = second_comma + 1;
		}
		lengths[0] = (size_t)(comma - text);
		lengths[1] = (size_t)(parts[2] - 1 - parts[1]);
		lengths[2] = strlen(parts[2]);
	}
	for (int i = 0; i < AVERAGES; ++i) {
		const char *part = parts[comma != NULL ? i : 0];
		size_t length = lengths[comma != NULL ? i : 0];
		if (qc_parse_range_strict_n(part, length, &ranges[i]) != QC_RANGE_OK) {
			die(STATE_UNKNOWN, "UNKNOWN - invalid range for %s: '%.*s'\n", option, (int)length, part);
		}
	}
}

/* Reads the three averages from the first line of `path`. */
static void read_averages(const char *path, double averages[AVERAGES]) {
	FILE *file = fopen(path, "r");
	if (file == NULL) {
		die(STATE_UNKNOWN, "UNKNOWN - cannot read %s: %s\n", path, strerror(errno));
	}
	char line[256];
	bool read = fgets(line, sizeof line, file) != NULL;
	fclose(file);
	if (!read || !parse_load_averages(line, averages)) {
		die(STATE_UNKNOWN, "UNKNOWN - %s holds no load averages\n", path);
	}
}

int main(int argc, char **argv) {
	static const struct option options[] = {
		{"warning", required_argument, NULL, 'w'}, {"critical", required_argument, NULL, 'c'},
		{"file", required_argument, NULL, 'f'},    {"help", no_argument, NULL, 'h'},
		{"version", no_argument, NULL, 'V'},       {NULL, 0, NULL, 0},
	};
	qc_range warning[AVERAGES];
	qc_range critical[AVERAGES];
	bool have_warning = false;
	bool have_critical = false;
	const char *path = "/proc/loadavg";

	vx_init(PROGRAM, argc, argv);
	opterr = 0;
	for (int option; (option = getopt_long(argc, argv, "w:c:f:hV", options, NULL)) != -1;) {
		switch (option) {
		case 'w':
			parse_ranges("-w", optarg, warning);
			have_warning = true;
			break;
		case 'c':
			parse_ranges("-c", optarg, critical);
			have_critical = true;
			break;
		case 'f':
			path = optarg;
			break;
		case 'h':
			print_usage();
			vx_cleanup();
			return STATE_OK;
		case 'V':
			printf(PROGRAM " (qcplugin) %s\n", QCPLUGIN_VERSION);
			vx_cleanup();
			return STATE_OK;
		default:
			die(STATE_UNKNOWN, "UNKNOWN - unknown option or missing argument: '%s' (see --help)\n", argv[optind - 1]);
		}
	}
	if (optind < argc) {
		die(STATE_UNKNOWN, "UNKNOWN - unexpected argument: '%s' (see --help)\n", argv[optind]);
	}

	double averages[AVERAGES];
	read_averages(path, averages);

	char summary[128];
	snprintf(summary, sizeof summary, "load average: %.2f, %.2f, %.2f", averages[0], averages[1], averages[2]);
	char outputs[AVERAGES][64];
	qc_check check = qc_check_init();
	qc_add_summary(&check, summary);
	for (int i = 0; i < AVERAGES; ++i) {
		qc_perfdata record = perfdata_init();
		record.label = labels[i];
		record = qc_set_pd_value_double(record, averages[i]);
		record.warn_present = have_warning;
		record.crit_present = have_critical;
		qc_thresholds limits = {NULL, NULL};
		if (have_warning) {
			record.warn = warning[i];
			limits.warning = &warning[i];
		}
		if (have_critical) {
			record.crit = critical[i];
			limits.critical = &critical[i];
		}
		record.min_present = true;
		record.min = qc_set_pd_value_int(perfdata_init(), 0).value;

		snprintf(outputs[i], sizeof outputs[i], "%s: %.2f", periods[i], averages[i]);
		qc_subcheck average = qc_subcheck_init();
		average.output = outputs[i];
		average = qc_set_subcheck_state(average, (qc_state_enum)get_status2(record.value, &limits));
		qc_add_perfdata_to_subcheck(&average, record);
		qc_add_subcheck_to_check(&check, average);
	}
	vx_cleanup();
	qc_exit(check);
}
