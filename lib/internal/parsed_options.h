// What the option files share: the options a command line knows, the values
// given for each, and the way a fault of the user ends the process.
#ifndef QCPLUGIN_INTERNAL_PARSED_OPTIONS_H
#define QCPLUGIN_INTERNAL_PARSED_OPTIONS_H

#include <cstddef>
#include <string_view>

#include <qcplugin/compiler.h>
#include <qcplugin/options.h>

namespace qc {

// What the library itself does with an option beyond keeping its values.
enum class OptionRole : unsigned char { plain, help, version, timeout, extra_opts };

struct KnownOption {
	const qc_option *option;
	OptionRole role;
};

// The options a command line knows, in the order --help lists them: -w and
// -c when asked for, the plugin's table, then the standard ones.
struct KnownOptions {
	KnownOption *entries = nullptr;
	std::size_t count = 0;
};

// Builds the known options from the plugin's table and checks the table;
// a broken one ends the process with a message naming `caller`.
KnownOptions known_options(const qc_command_line &command_line, const char *caller);
void release_known_options(KnownOptions &known);

// The index of the option with that long name or letter; known.count when
// there is none.
std::size_t find_long_option(const KnownOptions &known, std::string_view name);
std::size_t find_short_option(const KnownOptions &known, char letter);

// A growing list of values, malloc-backed.
struct ValueList {
	qc_option_value *values = nullptr;
	std::size_t count = 0;
	std::size_t capacity = 0;
};

void append_value(ValueList &list, const qc_option_value &value);
void release_values(ValueList &list);

// The values of one option: those given on the command line win over those
// of the extra-opts file, which win over the default.
struct OptionSlot {
	ValueList command_line;
	ValueList file;
	bool has_default = false;
	qc_option_value default_value{};
};

// Reads `text` as an argument of `kind` into `value`; the fault's text, or
// NULL when it was read.
const char *read_option_value(qc_option_kind kind, const char *text, qc_option_value &value);

// Reads "SECONDS[:STATE]"; the fault's text, or NULL when it was read.
const char *read_timeout(const char *text, unsigned int &seconds, int &state);

// Where an option was given, for messages: the command line (no file), or a
// line of the extra-opts file.
struct Origin {
	const char *file = nullptr;
	std::size_t line = 0;
};

// Ends the process with "UNKNOWN - ", the formatted text and " (see --help)"
// on one line: control bytes and "|" in the text are written as "_".
[[noreturn]] void die_usage(const char *format, ...) QC_PRINTF(1, 2);

// Ends the process for a fault of an option's value. The value is shown
// only when it was given on the command line: a file's may be a secret.
[[noreturn]] void die_value_fault(const qc_option &option, const Origin &origin, const char *value, const char *fault);

// Ends the process for a fault of the plugin's author about an option (a
// broken table, a question the table cannot answer), naming `operation`.
[[noreturn]] void die_author_fault(const char *operation, const char *name, const char *fault);

} // namespace qc

struct qc_options_struct {
	const qc_command_line *command_line;
	qc::KnownOptions known;
	qc::OptionSlot *slots; // one per known option
	const char **operands;
	std::size_t operand_count;
	char *file_text; // the extra-opts file, which file values point into
	std::size_t file_size;
};

namespace qc {

// The values that count for the option at `index`; NULL and 0 for none.
const qc_option_value *effective_values(const qc_options &options, std::size_t index, std::size_t &count);

// Takes one occurrence of the option at `index` with its argument (NULL for
// none) from `origin`.
void take_occurrence(qc_options &options, std::size_t index, const char *argument, const Origin &origin);

// The file --extra-opts reads when not told another: QC_EXTRA_OPTS_FILE,
// else "/etc/qcplugin/plugins.ini"; the variable is ignored in a program
// that runs with rights its caller lacks.
const char *default_extra_opts_file();

// Reads the extra-opts file that `request` ("[SECTION][@FILE]", NULL for
// the defaults) names into the options' file values.
void read_extra_opts(qc_options &options, const char *request);

} // namespace qc

#endif
