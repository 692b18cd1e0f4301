/* check_log_errors: counts the lines a log gained since the previous run
 * that hold a text or match an extended regular expression. */
#define _GNU_SOURCE /* memmem */
#include <regex.h>
#include <stdio.h>
#include <string.h>

#include <qcplugin/qcplugin.h>

#define PROGRAM "check_log_errors"

/* The most of the last matching line that the output shows: enough to tell
 * what happened, short enough for the agents that cut long output. */
enum { SHOWN_BYTES = 200 };

static const qc_option options[] = {
	{.name = "file", .letter = 'f', .kind = QC_OPTION_TEXT, .required = true, .argument = "PATH",
	 .help = "the log to read"},
	{.name = "match", .letter = 'm', .kind = QC_OPTION_TEXT, .argument = "TEXT",
	 .help = "count the new lines that hold TEXT"},
	{.name = "regex", .letter = 'r', .kind = QC_OPTION_TEXT, .argument = "ERE",
	 .help = "count the new lines that match the extended regular expression ERE"},
	{.name = "rotated", .kind = QC_OPTION_TEXT, .argument = "PATH",
	 .help = "the file the log is rotated to (PATH.1, say), whose rest is read first after a rotation"},
	{.name = "all", .letter = 'a', .kind = QC_OPTION_NONE,
	 .help = "count the whole log on the first run, not only what it gains after it"},
	{.name = "no-follow", .kind = QC_OPTION_NONE,
	 .help = "refuse a log that is a symbolic link, and pass over a rotated file that is one"},
	{.name = NULL},
};

static const qc_command_line command_line = {
	.name = PROGRAM,
	.version = QCPLUGIN_VERSION,
	.description = "Counts the lines that the log gained since the previous run and that hold TEXT or "
		       "match ERE, judges the count against -w and -c, and shows the last such line. "
		       "The first run starts at the log's end. A rotated, truncated or replaced log is read "
		       "again from its beginning. A run reads at most 256 MiB and half of its time; what is "
		       "left (backlog) is read by the next runs. A log whose owner changed is not read. "
		       "Each set of arguments keeps its own place in the log.",
	.options = options,
	.standard = QC_OPTIONS_WARNING | QC_OPTIONS_CRITICAL | QC_OPTIONS_TIMEOUT,
};

struct matcher {
	const char *text; /* --match, or NULL */
	regex_t regex;    /* --regex otherwise */
};

static void make_matcher(const qc_options *parsed, struct matcher *matcher) {
	const char *match = qc_option_text(parsed, "match");
	const char *pattern = qc_option_text(parsed, "regex");
	if ((match == NULL) == (pattern == NULL)) {
		qc_exit_unknown("give one of --match and --regex (see --help)");
	}
	matcher->text = match;
	if (pattern != NULL) {
		int fault = regcomp(&matcher->regex, pattern, REG_EXTENDED | REG_NOSUB);
		if (fault != 0) {
			char reason[256];
			regerror(fault, &matcher->regex, reason, sizeof reason);
			qc_exit_unknown("--regex: '%s': %s (see --help)", pattern, reason);
		}
	}
}

static bool matches(const struct matcher *matcher, const qc_log_line *line) {
	if (matcher->text != NULL) {
		return memmem(line->text, line->length, matcher->text, strlen(matcher->text)) != NULL;
	}
	/* The whole line, as --match reads it: without REG_STARTEND a NUL byte
	 * would end the line for regexec, and a writer of the log could hide
	 * what follows it. */
	regmatch_t whole = {.rm_so = 0, .rm_eo = (regoff_t)line->length};
	return regexec(&matcher->regex, line->text, 1, &whole, REG_STARTEND) == 0;
}

/* Keeps the first SHOWN_BYTES of `line` in `shown`, cut on the start of a
 * UTF-8 character, with "..." when anything was left out. A NUL byte is
 * shown as a blank, as the output shows other control bytes, so that what
 * follows it (the part that matched, perhaps) is not lost. */
static void keep_shown(const qc_log_line *line, char shown[SHOWN_BYTES + 4]) {
	size_t length = line->length;
	bool cut = line->cut || length > SHOWN_BYTES;
	if (length > SHOWN_BYTES) {
		length = SHOWN_BYTES;
		while (length > 0 && ((unsigned char)line->text[length] & 0xc0) == 0x80) {
			--length;
		}
	}
	memcpy(shown, line->text, length);
	for (size_t i = 0; i < length; ++i) {
		if (shown[i] == '\0') {
			shown[i] = ' ';
		}
	}
	memcpy(shown + length, cut ? "..." : "", cut ? 4 : 1);
}

int main(int argc, char **argv) {
	qc_options *parsed = qc_options_parse(&command_line, argc, argv);
	const char *path = qc_option_text(parsed, "file");
	struct matcher matcher;
	make_matcher(parsed, &matcher);
	vx_enable_state(NULL, 1);

	qc_timeout_stage("waiting for the lock of the log's state");
	const char *failure = NULL;
	unsigned int flags = qc_option_count(parsed, "all") != 0 ? QC_LOG_TAIL_WHOLE_FIRST : 0;
	if (qc_option_count(parsed, "no-follow") != 0) {
		flags |= QC_LOG_TAIL_NO_FOLLOW;
	}
	qc_log_tail *tail = qc_log_tail_open(path, qc_option_text(parsed, "rotated"), flags, &failure);
	if (tail == NULL) {
		qc_exit_unknown("cannot read %s: %s", path, failure);
	}
	qc_timeout_stage("reading the log");
	long long lines = 0;
	long long matching = 0;
	char shown[SHOWN_BYTES + 4] = "";
	qc_log_line line;
	while (qc_log_tail_next(tail, &line)) {
		++lines;
		if (matches(&matcher, &line)) {
			++matching;
			keep_shown(&line, shown);
		}
	}
	qc_timeout_stage(NULL);
	unsigned long long backlog = qc_log_tail_backlog(tail);

	qc_perfdata count = qc_pd_record("matches", qc_pd_int(matching), NULL);
	count.min_present = true;
	count.min = qc_pd_int(0);
	qc_range own[2];
	qc_thresholds limits = qc_option_thresholds(parsed, "warning", "critical", own);
	qc_state_enum state = qc_pd_apply_thresholds(&count, &limits);
	qc_perfdata read = qc_pd_record("lines", qc_pd_int(lines), NULL);
	read.min_present = true;
	read.min = qc_pd_int(0);
	qc_perfdata left = qc_pd_record("backlog", qc_pd_int((long long)backlog), "B");
	left.min_present = true;
	left.min = qc_pd_int(0);

	qc_check check = qc_check_init();
	const char *rest = backlog != 0 ? qc_tree_text("; %llu bytes left for the next run", backlog) : "";
	qc_add_summary(&check, qc_tree_text("%lld of %lld new lines match in %s%s", matching, lines, path, rest));
	qc_subcheck result = qc_subcheck_init();
	result.output = matching != 0 ? qc_tree_text("last matching line: %s", shown) : "no new matching line";
	result = qc_set_subcheck_state(result, state);
	qc_add_perfdata_to_subcheck(&result, count);
	qc_add_perfdata_to_subcheck(&result, read);
	qc_add_perfdata_to_subcheck(&result, left);
	qc_add_subcheck_to_check(&check, result);

	/* The place is stored only once the result is out in full: a run that
	 * ends before (a timeout, a reader gone) hands the same lines over
	 * again next time, and one whose storing fails after it does too. */
	int status = qc_output_write(check);
	qc_log_tail_commit(tail);
	qc_log_tail_close(tail);
	if (matcher.text == NULL) {
		regfree(&matcher.regex);
	}
	qc_options_free(parsed);
	vx_cleanup();
	return status;
}
