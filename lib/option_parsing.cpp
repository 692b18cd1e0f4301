// Reading a plugin's command line against its options. The walk keeps its
// place in a local record rather than in getopt's globals, so it can run
// any number of times in one process, and argv stays as it was.
#include <cstdlib>
#include <cstring>

#include <qcplugin/context.h>
#include <qcplugin/options.h>
#include <qcplugin/perfdata.h>
#include <qcplugin/ranges.h>
#include <qcplugin/states.h>
#include <qcplugin/timeout.h>

#include "internal/ascii_digit.h"
#include "internal/fatal.h"
#include "internal/parsed_options.h"
#include "internal/text_buffer.h"

namespace {

using qc::KnownOption;
using qc::OptionRole;
using qc::Origin;

constexpr const char *parse_operation = "qc_options_parse";

// "-5", "-0.5", "-.5": a value, not a cluster of short options.
bool looks_negative(const char *word) {
	return word[0] == '-' && (qc::is_ascii_digit(word[1]) || (word[1] == '.' && qc::is_ascii_digit(word[2])));
}

qc_options *make_options(const qc_command_line &command_line) {
	auto *options = static_cast<qc_options *>(std::calloc(1, sizeof(qc_options)));
	if (options == nullptr) {
		QC_FATAL(no_memory);
	}
	options->command_line = &command_line;
	options->known = qc::known_options(command_line, parse_operation);
	options->slots = static_cast<qc::OptionSlot *>(std::calloc(options->known.count, sizeof(qc::OptionSlot)));
	if (options->slots == nullptr) {
		QC_FATAL(no_memory);
	}
	return options;
}

// Defaults are read when parsing starts, so that a table with a default its
// kind refuses fails at once, whatever the command line holds.
void read_defaults(qc_options &options) {
	for (std::size_t i = 0; i < options.known.count; ++i) {
		const qc_option &option = *options.known.entries[i].option;
		if (option.default_text == nullptr) {
			continue;
		}
		qc::OptionSlot &slot = options.slots[i];
		if (const char *fault = qc::read_option_value(option.kind, option.default_text, slot.default_value)) {
			qc::TextBuffer text;
			text.appendf("the default '%s': %s", option.default_text, fault);
			qc::die_author_fault(parse_operation, option.name, text.release());
		}
		slot.has_default = true;
	}
}

// The words of argv after the program, one at a time.
struct Words {
	int argc;
	char **argv;
	int next = 1;

	const char *take() { return next < argc ? argv[next++] : nullptr; }
};

const char *required_argument(Words &words, const qc_option &option, const char *attached) {
	if (attached != nullptr) {
		return attached;
	}
	const char *argument = words.take();
	if (argument == nullptr) {
		qc::die_usage("--%s: missing argument", option.name);
	}
	return argument;
}

// "--name", "--name=value" or "--name value"; `word` follows the "--".
void take_long_option(qc_options &options, Words &words, const char *word) {
	const char *equals = std::strchr(word, '=');
	std::size_t name_length = equals != nullptr ? static_cast<std::size_t>(equals - word) : std::strlen(word);
	const char *attached = equals != nullptr ? equals + 1 : nullptr;
	// "--extra-opts@FILE" names a file without a section: there the "@" ends
	// the name, and stays the start of the argument.
	constexpr std::string_view extra_opts_file = "extra-opts@";
	if (name_length >= extra_opts_file.size() && std::memcmp(word, extra_opts_file.data(), extra_opts_file.size()) == 0) {
		name_length = extra_opts_file.size() - 1;
		attached = word + name_length;
	}
	std::size_t index = qc::find_long_option(options.known, std::string_view(word, name_length));
	if (index == options.known.count) {
		// Only the name: what follows "=" may be a secret.
		qc::die_usage("--%.*s: unknown option", static_cast<int>(name_length), word);
	}
	const KnownOption &known = options.known.entries[index];
	if (known.role == OptionRole::extra_opts) {
		qc::take_occurrence(options, index, attached, Origin{});
	} else if (known.option->kind == QC_OPTION_NONE) {
		if (attached != nullptr) {
			qc::die_usage("--%s: takes no argument", known.option->name);
		}
		qc::take_occurrence(options, index, nullptr, Origin{});
	} else {
		qc::take_occurrence(options, index, required_argument(words, *known.option, attached), Origin{});
	}
}

// "-v", "-vv", "-w5" or "-w 5"; `word` follows the "-".
void take_short_options(qc_options &options, Words &words, const char *word) {
	for (const char *letter = word; *letter != '\0'; ++letter) {
		std::size_t index = qc::find_short_option(options.known, *letter);
		if (index == options.known.count) {
			qc::die_usage("-%c: unknown option", *letter);
		}
		const qc_option &option = *options.known.entries[index].option;
		if (option.kind == QC_OPTION_NONE) {
			qc::take_occurrence(options, index, nullptr, Origin{});
			continue;
		}
		const char *attached = letter[1] != '\0' ? letter + 1 : nullptr;
		qc::take_occurrence(options, index, required_argument(words, option, attached), Origin{});
		return;
	}
}

void take_operand(qc_options &options, const char *word) {
	if (options.command_line->operands == nullptr) {
		qc::die_usage("'%s': unexpected argument", word);
	}
	options.operands[options.operand_count++] = word;
}

void walk(qc_options &options, int argc, char **argv) {
	options.operands = static_cast<const char **>(std::calloc(argc > 0 ? static_cast<std::size_t>(argc) : 1, sizeof(char *)));
	if (options.operands == nullptr) {
		QC_FATAL(no_memory);
	}
	Words words{argc, argv};
	bool options_ended = false;
	for (const char *word = words.take(); word != nullptr; word = words.take()) {
		if (options_ended || word[0] != '-' || word[1] == '\0' || looks_negative(word)) {
			take_operand(options, word);
		} else if (std::strcmp(word, "--") == 0) {
			options_ended = true;
		} else if (word[1] == '-') {
			take_long_option(options, words, word + 2);
		} else {
			take_short_options(options, words, word + 1);
		}
	}
	if (options.operand_count == 0 && options.command_line->operands_required) {
		qc::die_usage("missing %s", options.command_line->operands);
	}
}

void require_options(const qc_options &options) {
	for (std::size_t i = 0; i < options.known.count; ++i) {
		const qc_option &option = *options.known.entries[i].option;
		if (option.required && qc_option_count(&options, option.name) == 0) {
			qc::die_usage("--%s: required, but not given", option.name);
		}
	}
}

// -t sets the process-wide timeout settings and arms the timer; a plugin
// that asks for a timeout gets one with the interval it left in place.
void apply_timeout(const qc_options &options) {
	std::size_t index = qc::find_long_option(options.known, "timeout");
	std::size_t count = 0;
	const qc_option_value *values = qc::effective_values(options, index, count);
	if (count > 0) {
		unsigned int seconds = 0;
		int state = 0;
		qc::read_timeout(values[count - 1].text, seconds, state);
		timeout_interval = seconds;
		timeout_state = state;
	}
	if (count > 0 || (options.command_line->standard & QC_OPTIONS_TIMEOUT) != 0) {
		qc_timeout_start(timeout_interval);
	}
}

[[noreturn]] void print_help(const qc_command_line &command_line) {
	char *help = qc_options_help(&command_line);
	die(STATE_OK, "%s", help);
}

[[noreturn]] void print_version(const qc_command_line &command_line) {
	const char *version = command_line.version != nullptr ? command_line.version : "";
	die(STATE_OK, "%s %s\n", command_line.name, version);
}

// A repeatable range option takes several ranges in one argument, separated
// by commas ("-w 15,10,5"), the way load checks have always been given
// them. No range holds a comma, so the list cannot be misread. Each range
// keeps the whole argument as its text.
void take_range_list(qc::ValueList &list, const qc_option &option, const Origin &origin, const char *argument) {
	for (const char *part = argument;;) {
		std::size_t length = std::strcspn(part, ",");
		qc_option_value value{};
		value.text = argument;
		if (qc_range_fault fault = qc_parse_range_strict_n(part, length, &value.range); fault != QC_RANGE_OK) {
			qc::die_value_fault(option, origin, argument, qc_range_fault_text(fault));
		}
		qc::append_value(list, value);
		if (part[length] == '\0') {
			return;
		}
		part += length + 1;
	}
}

} // namespace

namespace qc {

const qc_option_value *effective_values(const qc_options &options, std::size_t index, std::size_t &count) {
	const OptionSlot &slot = options.slots[index];
	const ValueList &given = slot.command_line.count > 0 ? slot.command_line : slot.file;
	if (given.count > 0) {
		count = given.count;
		return given.values;
	}
	count = slot.has_default ? 1 : 0;
	return slot.has_default ? &slot.default_value : nullptr;
}

void take_occurrence(qc_options &options, std::size_t index, const char *argument, const Origin &origin) {
	const KnownOption &known = options.known.entries[index];
	const qc_option &option = *known.option;
	if (known.role == OptionRole::help) {
		print_help(*options.command_line);
	}
	if (known.role == OptionRole::version) {
		print_version(*options.command_line);
	}
	OptionSlot &slot = options.slots[index];
	ValueList &list = origin.file != nullptr ? slot.file : slot.command_line;
	if (!option.repeatable && list.count > 0) {
		die_value_fault(option, origin, nullptr, "given more than once");
	}
	if (known.role == OptionRole::plain && option.kind == QC_OPTION_RANGE && option.repeatable) {
		take_range_list(list, option, origin, argument);
		return;
	}
	qc_option_value value{};
	value.text = argument;
	const char *fault = nullptr;
	if (known.role == OptionRole::timeout) {
		unsigned int seconds = 0;
		int state = 0;
		fault = read_timeout(argument, seconds, state);
		value.seconds = seconds;
	} else if (known.role == OptionRole::plain && argument != nullptr) {
		fault = read_option_value(option.kind, argument, value);
	}
	if (fault != nullptr) {
		die_value_fault(option, origin, argument, fault);
	}
	append_value(list, value);
}

} // namespace qc

extern "C" {

qc_options *qc_options_parse(const qc_command_line *command_line, int argc, char **argv) {
	if (command_line == nullptr || argv == nullptr) {
		QC_FATAL_AT(command_line_null, parse_operation);
	}
	qc_options *options = make_options(*command_line);
	read_defaults(*options);
	vx_init(command_line->name, argc, argv);
	walk(*options, argc, argv);
	std::size_t extra_opts = qc::find_long_option(options->known, "extra-opts");
	if (options->slots[extra_opts].command_line.count > 0) {
		qc::read_extra_opts(*options, options->slots[extra_opts].command_line.values[0].text);
	}
	require_options(*options);
	apply_timeout(*options);
	return options;
}

void qc_options_free(qc_options *options) {
	if (options == nullptr) {
		return;
	}
	for (std::size_t i = 0; i < options->known.count; ++i) {
		qc::release_values(options->slots[i].command_line);
		qc::release_values(options->slots[i].file);
	}
	std::free(options->slots);
	std::free(options->operands);
	qc::release_known_options(options->known);
	if (options->file_text != nullptr) {
		// The file may hold secrets: they leave no copy behind.
		explicit_bzero(options->file_text, options->file_size);
		std::free(options->file_text);
	}
	std::free(options);
}

} // extern "C"
