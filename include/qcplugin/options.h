/* The command line of a plugin: a table of its options, the standard options
 * beside them (-h, -V, -v, -t, --extra-opts, and -w and -c on request), help
 * generated from the table, values read back typed, and further options
 * read from a section of an ini file.
 *
 * Faults of the user end the process through die with STATE_UNKNOWN and one
 * line that names the option and the fault:
 *   UNKNOWN - --warning: '10:5': the end is below the start (see --help)
 * Line breaks, other control bytes and "|" in what the line quotes are
 * written as "_", so that it stays one line without performance data.
 * Values read from an extra-opts file are never shown in such a line, since
 * the file may hold secrets; the line names the file and line instead.
 * Faults of the plugin's author (a broken table, asking for an option the
 * table does not have or as the wrong kind) end the process the same way
 * with a message naming the function. */
#ifndef QCPLUGIN_OPTIONS_H
#define QCPLUGIN_OPTIONS_H

#include <stdbool.h>
#include <stddef.h>

#include <qcplugin/compiler.h>
#include <qcplugin/perfdata.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What an option's argument is, and how it is read. */
typedef enum qc_option_kind QC_ENUM_U32 {
	QC_OPTION_NONE = 0,    /* no argument: a flag, counted each time it is given */
	QC_OPTION_TEXT = 1,    /* any text, the empty one included */
	QC_OPTION_INTEGER = 2, /* a decimal integer of 64 bits: "42", "-7" */
	QC_OPTION_NUMBER = 3,  /* a finite decimal number: "2.5", "-1e3" */
	QC_OPTION_RANGE = 4,   /* a range, as qc_parse_range_strict reads it: "10:20" */
	QC_OPTION_SIZE = 5,    /* bytes, as qc_parse_size reads them: "10G" */
	QC_OPTION_DURATION = 6 /* seconds, as qc_parse_duration reads them: "5m" */
} qc_option_kind;

/* One option of a plugin's table; the caller's to fill. A table ends with an
 * entry whose `name` is NULL, and must outlive the parsed options.
 * - name: the long name without "--": lower-case letters, digits, inner "-".
 * - letter: the short option, an ASCII letter; 0 for none.
 * - repeatable: may be given more than once; the values are kept in order.
 *   A repeatable QC_OPTION_RANGE option also takes a list of ranges
 *   separated by commas in one argument ("-w 15,10,5" gives three values,
 *   each with the whole argument as its text); a default is one range.
 * - required: must be given, on the command line or in the extra-opts file.
 * - default_text: read as the argument when the option is not given; NULL
 *   for none.
 * - help: one line for --help, which wraps it at 80 columns.
 * - argument: the argument's name in --help; NULL for the kind's ("RANGE").
 * The fields stand in the order of a table's columns, padding and all. */
typedef struct qc_option_struct { /* NOLINT(clang-analyzer-optin.performance.Padding) */
	const char *name QC_ZERO_BY_DEFAULT;
	char letter QC_ZERO_BY_DEFAULT;
	qc_option_kind kind QC_ZERO_BY_DEFAULT;
	bool repeatable QC_ZERO_BY_DEFAULT;
	bool required QC_ZERO_BY_DEFAULT;
	const char *default_text QC_ZERO_BY_DEFAULT;
	const char *help QC_ZERO_BY_DEFAULT;
	const char *argument QC_ZERO_BY_DEFAULT;
} qc_option;

/* Standard options a plugin asks for, or-ed into qc_command_line.standard.
 * -h/--help, -V/--version, -v/--verbose, -t/--timeout and --extra-opts are
 * always there; their names and letters are not the table's to use. */
enum {
	QC_OPTIONS_WARNING = 1u << 0,  /* -w/--warning RANGE */
	QC_OPTIONS_CRITICAL = 1u << 1, /* -c/--critical RANGE */
	QC_OPTIONS_TIMEOUT = 1u << 2   /* arm the timer with timeout_interval even without -t */
};

/* What a plugin's command line holds; the caller's to fill.
 * - name: the plugin's name, for the usage line, --version, vx_init and the
 *   default extra-opts section.
 * - version: for --version.
 * - description: for --help, what the plugin checks; each "\n" starts a new
 *   line, which is wrapped at 80 columns.
 * - options: the plugin's table, or NULL for none.
 * - standard: QC_OPTIONS_ flags.
 * - operands: the arguments that are no options, as --help names them
 *   ("FILE..."); NULL when the plugin takes none.
 * - operands_required: at least one operand must be given. */
typedef struct qc_command_line_struct {
	const char *name QC_ZERO_BY_DEFAULT;
	const char *version QC_ZERO_BY_DEFAULT;
	const char *description QC_ZERO_BY_DEFAULT;
	const qc_option *options QC_ZERO_BY_DEFAULT;
	unsigned int standard QC_ZERO_BY_DEFAULT;
	const char *operands QC_ZERO_BY_DEFAULT;
	bool operands_required QC_ZERO_BY_DEFAULT;
} qc_command_line;

/* The parsed options; made by qc_options_parse, released by qc_options_free. */
typedef struct qc_options_struct qc_options;

/* One value of an option. `text` is the argument as given (in argv, in the
 * extra-opts file as the result keeps it, or the table's default); NULL for
 * a flag. The member for the option's kind holds it read. Owned by the
 * parsed options. */
typedef struct qc_option_value_struct {
	const char *text;
	union {
		long long integer;        /* QC_OPTION_INTEGER */
		double number;            /* QC_OPTION_NUMBER */
		qc_range range;           /* QC_OPTION_RANGE */
		unsigned long long bytes; /* QC_OPTION_SIZE */
		double seconds;           /* QC_OPTION_DURATION, and -t */
	};
} qc_option_value;

/* Reads the command line once, argv[0] being the program. Options may stand
 * before, between and after operands; "--" ends them. "--name value",
 * "--name=value", "-x value", "-xvalue" and clusters of flags ("-vv") are
 * read; a long name must be given whole. The argument of an option is the
 * next word even when it starts with "-" ("-w -5:5"), and a word that looks
 * like a negative number ("-5") is an operand, never an option. A
 * non-repeatable option given twice is a fault.
 * --extra-opts[=SECTION][@FILE] then reads the options of the section (the
 * plugin's name by default) of the file (QC_EXTRA_OPTS_FILE, else
 * "/etc/qcplugin/plugins.ini"), a regular file owned by root or the
 * plugin's user (real or effective) that only root's group and the
 * plugin's may write besides (any other file is a fault): "[SECTION]"
 * lines start sections, each line of one is "name = value" or a flag's
 * name alone, lines starting with "#" or ";" are comments, blanks around
 * names and values are dropped, and a value is taken as it stands (no
 * quotes, no comment after it). --extra-opts, --help and --version are
 * faults in the file, and so is a NUL byte on any line. An option given on
 * the command line wins over the file. When the real user or group differ
 * from the effective ones, or the program was started with rights of its
 * own (file capabilities), QC_EXTRA_OPTS_FILE is ignored and the file is
 * opened with the real user and group and no capability in effect.
 * -t SECONDS[:STATE] stores SECONDS (a duration of whole seconds, at least
 * 1) in timeout_interval and STATE (as qc_translate_state reads it, "OK" to
 * "UNKNOWN" or 0 to 3) in timeout_state, and arms the timer with
 * qc_timeout_start (timeout.h). With QC_OPTIONS_TIMEOUT the timer is armed
 * without -t too, with the timeout_interval set before the call.
 * Calls vx_init with the plugin's name and the command line unless a context
 * exists. Ends the process: with the help and status 0 for -h/--help; with
 * "NAME VERSION\n" and status 0 for -V/--version; with STATE_UNKNOWN and one
 * line for a fault. argv is neither changed nor copied and must outlive the
 * result, which the caller releases with qc_options_free. Keeps no state
 * between calls. */
QC_API QC_MUST_USE qc_options *qc_options_parse(const qc_command_line *command_line, int argc, char **argv);

/* Releases the parsed options with their values and extra-opts file copy,
 * which is cleared first. NULL does nothing. */
QC_API void qc_options_free(qc_options *options);

/* The help that --help prints: a usage line, the description, one aligned
 * line per option, and how the kinds in use are written, all wrapped at 80
 * columns. A new text for the caller (free). Ends the process on a broken
 * table. */
QC_API QC_MUST_USE char *qc_options_help(const qc_command_line *command_line);

/* The functions below take an option's long name, that of a standard option
 * ("verbose", "timeout", "warning") included, and end the process for a
 * name the command line does not know. */

/* How often the option was given: on the command line, or else in the
 * extra-opts file; each range of a list counts. The verbosity for
 * "verbose". 0 when only its default applies. */
QC_API size_t qc_option_count(const qc_options *options, const char *name);

/* The option's values in the order given, stored in *count: those of the
 * command line, or else those of the file, or else the default alone.
 * NULL and 0 when there are none. Owned by the parsed options. */
QC_API const qc_option_value *qc_option_values(const qc_options *options, const char *name, size_t *count);

/* The text of the option's last value (of any kind but NONE), or NULL when
 * it has none. Owned by the parsed options, or argv. */
QC_API const char *qc_option_text(const qc_options *options, const char *name);

/* The last value of an option of kind QC_OPTION_INTEGER, QC_OPTION_NUMBER,
 * QC_OPTION_SIZE or QC_OPTION_DURATION in this order (seconds for -t too);
 * 0 when it has none. Asking an option of another kind ends the process. */
QC_API long long qc_option_integer(const qc_options *options, const char *name);
QC_API double qc_option_number(const qc_options *options, const char *name);
QC_API unsigned long long qc_option_bytes(const qc_options *options, const char *name);
QC_API double qc_option_seconds(const qc_options *options, const char *name);

/* The last value of a QC_OPTION_RANGE option, or NULL when it has none.
 * Owned by the parsed options, and read-only: copy it into a range of your
 * own for a qc_thresholds pair, whose pointers are not const. */
QC_API const qc_range *qc_option_range(const qc_options *options, const char *name);

/* A threshold pair of copies of the last values of two QC_OPTION_RANGE
 * options (e.g. "warning" and "critical"), kept in the caller's `own[2]`:
 * each side points to its copy, or is NULL when its option was not given.
 * The pair needs neither the parsed options nor a release; it lives as long
 * as `own`. */
QC_API QC_USE_RESULT qc_thresholds qc_option_thresholds(const qc_options *options, const char *warning,
							 const char *critical, qc_range own[2]);

/* The operands in the order given, their number stored in *count; NULL and
 * 0 when there are none. The texts are argv's. */
QC_API const char *const *qc_option_operands(const qc_options *options, size_t *count);

#ifdef __cplusplus
}
#endif

#endif
