// A command line read in a child process, and what it gave as one line of
// text, for tables of option lines and their results or faults.
#ifndef QCPLUGIN_TESTS_OPTION_RUNS_H
#define QCPLUGIN_TESTS_OPTION_RUNS_H

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "program_run.h"
#include <qcplugin/utils_base.h>
#include <qcplugin/options.h>

namespace qc::testing {

// The value of one occurrence as the option's kind reads it.
inline std::string value_text(qc_option_kind kind, const qc_option_value &value) {
	char number[64];
	switch (kind) {
	case QC_OPTION_INTEGER:
		std::snprintf(number, sizeof number, "%lld", value.integer);
		return number;
	case QC_OPTION_NUMBER:
	case QC_OPTION_DURATION:
		std::snprintf(number, sizeof number, "%g", kind == QC_OPTION_NUMBER ? value.number : value.seconds);
		return number;
	case QC_OPTION_SIZE:
		std::snprintf(number, sizeof number, "%llu", value.bytes);
		return number;
	case QC_OPTION_RANGE: {
		char *text = qc_range_to_string(value.range);
		std::string range = text;
		std::free(text);
		return range;
	}
	default:
		return value.text != nullptr ? value.text : "(none)";
	}
}

// "name=value,value" for one option with values, nothing for one without.
inline std::string describe_option(const qc_options *options, const char *name, qc_option_kind kind) {
	size_t count = 0;
	const qc_option_value *values = qc_option_values(options, name, &count);
	if (count == 0) {
		return "";
	}
	std::string text = std::string(" ") + name + "=";
	if (kind == QC_OPTION_NONE) {
		return text + std::to_string(qc_option_count(options, name));
	}
	for (size_t i = 0; i < count; ++i) {
		text += (i > 0 ? "," : "") + value_text(kind, values[i]);
	}
	return text;
}

// Every option of the command line that has a value, the verbosity, the
// timeout settings when -t was given, and the operands, on one line.
inline std::string describe(const qc_options *options, const qc_command_line &command_line) {
	std::string text;
	if ((command_line.standard & QC_OPTIONS_WARNING) != 0) {
		text += describe_option(options, "warning", QC_OPTION_RANGE);
	}
	if ((command_line.standard & QC_OPTIONS_CRITICAL) != 0) {
		text += describe_option(options, "critical", QC_OPTION_RANGE);
	}
	for (const qc_option *option = command_line.options; option != nullptr && option->name != nullptr; ++option) {
		text += describe_option(options, option->name, option->kind);
	}
	text += describe_option(options, "verbose", QC_OPTION_NONE);
	if (qc_option_count(options, "timeout") > 0) {
		text += " timeout=" + std::to_string(timeout_interval) + ":" + state_text(timeout_state);
	}
	size_t operand_count = 0;
	const char *const *operands = qc_option_operands(options, &operand_count);
	for (size_t i = 0; i < operand_count; ++i) {
		text += (i == 0 ? " operands=" : ",") + std::string(operands[i]);
	}
	return (text.empty() ? text : text.substr(1)) + "\n";
}

// Reads `arguments` (after the program's name) in a child process, which
// prints what they gave and exits with 0, unless parsing ended it first.
// `prepare` runs in the child before; a non-zero result ends it with that.
inline ChildOutcome parse_in_child(const qc_command_line &command_line, std::vector<std::string> arguments,
				   const std::function<int()> &prepare = [] { return 0; }) {
	arguments.insert(arguments.begin(), command_line.name);
	return run_in_child([&] {
		if (int prepared = prepare(); prepared != 0) {
			return prepared;
		}
		std::vector<char *> argv = argv_of(arguments);
		qc_options *options = qc_options_parse(&command_line, static_cast<int>(arguments.size()), argv.data());
		std::fputs(describe(options, command_line).c_str(), stdout);
		qc_options_free(options);
		vx_cleanup();
		return 0;
	});
}

} // namespace qc::testing

#endif
