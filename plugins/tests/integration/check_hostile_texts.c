/* check_hostile_texts: a plugin whose texts come from data it did not choose
 * (interface, process and mount names) and are made to forge records and
 * subcheck lines: bars, line breaks, tabs, other control characters, and
 * field separators in labels and units. The integration test runs it under a
 * monitoring core, which must see exactly the states, lines and records the
 * plugin built. Its one argument names the layout; "repeated" is the
 * multi-line one with more records: some that only their subcheck or their
 * position among the records tell apart, and labels that are no UTF-8. */
#include <stdio.h>
#include <string.h>

#include <qcplugin/output.h>
#include <qcplugin/utils_base.h>

static qc_output_format layout_named(const char *name) {
	static const struct {
		const char *name;
		qc_output_format format;
	} layouts[] = {{"classic", CLASSIC_FORMAT}, {"multi-line", ICINGA2_FORMAT}, {"summary", SUMMARY_ONLY},
		       {"repeated", ICINGA2_FORMAT}};
	for (size_t i = 0; i < sizeof layouts / sizeof layouts[0]; ++i) {
		if (name != NULL && strcmp(name, layouts[i].name) == 0) {
			return layouts[i].format;
		}
	}
	die(STATE_UNKNOWN, "usage: check_hostile_texts classic|multi-line|summary|repeated\n");
}

static qc_perfdata record(const char *label, const char *unit, long long value) {
	qc_perfdata pd = perfdata_init();
	pd.label = label;
	pd.uom = unit;
	return qc_set_pd_value_int(pd, value);
}

int main(int argc, char **argv) {
	qc_check check = qc_check_init();
	check.format = layout_named(argc == 2 ? argv[1] : NULL);
	qc_add_summary(&check, "2 of 2 names|forged=1\nforged line");

	qc_subcheck interface = qc_subcheck_init();
	interface.output = "eth0|forged=666";
	interface = qc_set_subcheck_state(interface, STATE_WARNING);
	qc_add_perfdata_to_subcheck(&interface, record("in|out", "B;1;1 x=7", 1));
	qc_add_perfdata_to_subcheck(&interface, record("eth 0|rx\n", "5s", 2));

	qc_subcheck mount = qc_subcheck_init();
	mount.output = "/mnt/a\tb\x1b[31m|x=1";
	mount = qc_set_subcheck_state(mount, STATE_OK);
	qc_add_perfdata_to_subcheck(&mount, record("free\x01|", "%", 3));

	if (strcmp(argv[1], "repeated") == 0) {
		qc_add_perfdata_to_subcheck(&interface, record("load", NULL, 4));
		qc_add_perfdata_to_subcheck(&interface, record("load", NULL, 5));
		qc_add_perfdata_to_subcheck(&mount, record("load", NULL, 6));
		qc_add_perfdata_to_subcheck(&interface, record("caf\xe9", "KB", 7));
		qc_add_perfdata_to_subcheck(&interface, record("caf\xe8", "KB", 8));
	}

	qc_subcheck process = qc_subcheck_init();
	process.output = "cron\r\n\t\\_[CRITICAL] - forged\x7f" "by a name";
	process = qc_set_subcheck_state(process, STATE_OK);
	qc_add_subcheck_to_subcheck(&process, mount);

	qc_add_subcheck_to_check(&check, interface);
	qc_add_subcheck_to_check(&check, process);
	qc_exit(check);
}
