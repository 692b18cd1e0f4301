/* Every public header, included and used from C: a small check is built,
 * rendered in each layout and compared with the expected texts. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qcplugin/common.h>
#include <qcplugin/context.h>
#include <qcplugin/counters.h>
#include <qcplugin/log_tail.h>
#include <qcplugin/options.h>
#include <qcplugin/output.h>
#include <qcplugin/perfdata.h>
#include <qcplugin/qcplugin.h>
#include <qcplugin/range_release.h>
#include <qcplugin/ranges.h>
#include <qcplugin/record_thresholds.h>
#include <qcplugin/records.h>
#include <qcplugin/retention.h>
#include <qcplugin/states.h>
#include <qcplugin/strict_range.h>
#include <qcplugin/tap.h>
#include <qcplugin/text.h>
#include <qcplugin/thresholds.h>
#include <qcplugin/timeout.h>
#include <qcplugin/tree_text.h>
#include <qcplugin/unit_parsing.h>
#include <qcplugin/units.h>
#include <qcplugin/utils_base.h>
#include <qcplugin/version.h>

/* Builds one small tree of subchecks and sends it through the text outputs, then calls the other C
   interfaces one after another and reports each result through ok. The check is a plain struct
   that main changes between renderings, first the format and then the summary, so the expected
   texts depend on that order. A rendered text belongs to the caller, and same_text frees what it
   is given, which lets a fresh text be passed straight in. The number given to plan_tests must
   match the ok calls that follow, 18 here. */
static int same_text(char *actual, const char *expected) {
	int same = actual != NULL && strcmp(actual, expected) == 0;
	if (!same) {
		diag("got: %s", actual != NULL ? actual : "(none)");
	}
	/* Freed after diag has printed it. A null text reaches this line too, and free does nothing
	   with it. */
	free(actual);
	return same;
}

static qc_check disk_check(void) {
	qc_perfdata used = perfdata_init();
	used.label = "used";
	used.uom = "%";
	used = qc_set_pd_value_double(used, 81.5);
	used.warn_present = true;
	/* The setters return a changed copy of the range, so the inner call sets the start to 0 and
	   the outer one adds the end, 80. The reading of 81.5 lies above this end and below the
	   critical one of 90, which agrees with the WARNING set by hand on root_fs. */
	used.warn = set_range_end_int(set_range_start_int(used.warn, 0), 80);
	used.crit_present = true;
	used.crit = set_range_end_int(set_range_start_int(used.crit, 0), 90);

	qc_subcheck root_fs = qc_subcheck_init();
	root_fs.output = "/ is 81.5% full";
	root_fs = qc_set_subcheck_state(root_fs, STATE_WARNING);
	qc_add_perfdata_to_subcheck(&root_fs, used);

	qc_subcheck boot_fs = qc_subcheck_init();
	boot_fs.output = "/boot is fine";
	boot_fs = qc_set_subcheck_state(boot_fs, STATE_OK);

	qc_check check = qc_check_init();
	qc_add_subcheck_to_check(&check, root_fs);
	qc_add_subcheck_to_check(&check, boot_fs);
	return check;
}

int main(void) {
	plan_tests(18);

	qc_check check = disk_check();
	ok(qc_compute_check_state(check) == STATE_WARNING, "the check state derives from its subchecks");
	ok(same_text(qc_fmt_output(check), "[WARNING] - ok=1, warning=1, critical=0, unknown=0\n"
					   "\t\\_[WARNING] - / is 81.5% full\n"
					   "\n"
					   "\t\\_[OK] - /boot is fine\n"
					   "|used=81.500000%;80;90; \n"),
	   "the multi-line layout");
	check.format = CLASSIC_FORMAT;
	ok(same_text(qc_fmt_output(check),
		     "WARNING: ok=1, warning=1, critical=0, unknown=0 - / is 81.5% full - /boot is fine"
		     "|used=81.500000%;80;90; \n"),
	   "the one-line layout");
	check.format = SUMMARY_ONLY;
	qc_add_summary(&check, "disks checked");
	ok(same_text(qc_fmt_output(check), "WARNING: disks checked"), "the summary layout");
	/* The limit counts the prefix too: "WARNING: " takes 9 of the 12 characters and leaves 3 for
	   the summary. */
	ok(same_text(qc_fmt_output_limited(check, 12), "WARNING: dis"), "a layout within a limit");
	const char *json_start = "{\"state\":\"WARNING\",\"exit_status\":1,\"summary\":\"disks checked\",";
	char *json = qc_output_json(check);
	ok(strncmp(json, json_start, strlen(json_start)) == 0, "the JSON document");
	free(json);
	char *metrics = qc_output_openmetrics(check);
	ok(strstr(metrics, "\nqcplugin_perfdata_percent{plugin=\"c_api_test\",subcheck=\"1\",label=\"used\"} 81.5\n") != NULL,
	   "the metrics");
	free(metrics);

	char *text = NULL;
	/* The count is tested first, since that call is what fills text; same_text then frees it. */
	ok(xasprintf(&text, "%s=%d", "load", 3) == 6 && same_text(text, "load=3"), "xasprintf formats");
	ok(strcmp(state_text(STATE_DEPENDENT), "DEPENDENT") == 0 && qc_translate_state("critical") == STATE_CRITICAL &&
		   qc_translate_state("4") == ERROR,
	   "state names both ways");

	qc_range warn = parse_qc_range_string("80");
	qc_range crit = parse_qc_range_string("90");
	qc_thresholds limits = {&warn, &crit};
	qc_perfdata_value reading = qc_set_pd_value_double(perfdata_init(), 85.5).value;
	ok(get_status2(reading, &limits) == STATE_WARNING, "thresholds judge a reading");

	qc_perfdata load = qc_pd_record("load", qc_pd_double(5.5), NULL);
	thresholds *older = NULL;
	set_thresholds(&older, "5", "10");
	/* Judging must come before rendering, as it also puts the pair into load: 5.5 is above 5 and
	   below 10, and the text then carries 5;10. */
	ok(qc_pd_apply_older_thresholds(&load, older) == STATE_WARNING && same_text(pd_to_string(load), "load=5.500000;5;10;"),
	   "an older pair put into a record and judged");
	thresholds_free(older);
	range_free(parse_range_string("@1:2"));
	ok(same_text(pd_to_string(qc_perfdata_bound(qc_pd_record("used", qc_pd_double(81.5), "%"), qc_pd_int(0), qc_pd_int(100))),
		     "used=81.500000%;;;0;100"),
	   "a record with a minimum and a maximum in one call");

	/* 1536 is 1.5 times 1024, and 11040 seconds are 3 * 3600 + 4 * 60. */
	ok(strcmp(qc_tree_text("%s is %s, %s old", "/var/log", qc_format_bytes_iec(1536), qc_format_duration(11040)),
		  "/var/log is 1.5 KiB, 3h 4m old") == 0,
	   "texts the tree owns, with units");

	qc_timeout_stage("checking");
	qc_timeout_start(60);
	/* Zero disarms the timer of 60 seconds, so that it cannot fire during the checks that follow. */
	qc_timeout_start(0);
	qc_timeout_stage(NULL);
	ok(1, "the timer is armed and disarmed");

	char *args[] = {"check_disk", NULL};
	vx_init("check_disk", 1, args);
	varnel *context = NULL;
	_get_varnel(&context);
	ok(context != NULL && strcmp(context->plugin_name, "check_disk") == 0, "the plugin context");
	vx_cleanup();

	char version[32];
	snprintf(version, sizeof version, "%d.%d.%d", QCPLUGIN_VERSION_MAJOR, QCPLUGIN_VERSION_MINOR, QCPLUGIN_VERSION_PATCH);
	ok(strcmp(version, QCPLUGIN_VERSION) == 0, "the version text and its numbers agree");

	qc_range strict;
	unsigned long long bytes = 0;
	double seconds = 0;
	ok(qc_parse_range_strict("10:5", &strict) == QC_RANGE_END_BELOW_START && qc_parse_size("1K", &bytes) == QC_UNIT_OK &&
		   bytes == 1024 && qc_parse_duration("1m30s", &seconds) == QC_UNIT_OK && seconds == 90,
	   "strict ranges, sizes and durations");

	/* The zeroed last entry ends the table, as no length is passed with it; -w is not listed here
	   but comes from the standard set. */
	static const qc_option disk_options[] = {
		{.name = "path", .letter = 'p', .kind = QC_OPTION_TEXT, .help = "check PATH"},
		{0},
	};
	static const qc_command_line disk_line = {
		.name = "check_disk", .version = "1", .options = disk_options, .standard = QC_OPTIONS_WARNING};
	char *disk_args[] = {"check_disk", "-w", "80", "--path", "/", NULL};
	/* The count of 5 leaves out the closing NULL. */
	qc_options *options = qc_options_parse(&disk_line, 5, disk_args);
	const qc_range *warning = qc_option_range(options, "warning");
	ok(warning != NULL && warning->end.pd_int == 80 && strcmp(qc_option_text(options, "path"), "/") == 0,
	   "options from a table");
	qc_options_free(options);
	vx_cleanup();

	return exit_status();
}
