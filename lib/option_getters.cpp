// Reading the parsed options back, typed.
#include "internal/fatal.h"
#include "internal/parsed_options.h"

namespace {

// Turns a name into the index shared by `known.entries` and `slots`, which run in parallel. A null
// argument or an unknown name ends the plugin as its author's fault, reported under the caller's
// `operation`, so callers use the index without a check of their own.
std::size_t option_index(const qc_options *options, const char *name, const char *operation) {
	if (options == nullptr || name == nullptr) {
		qc::die_author_fault(operation, name, "no parsed options or no name");
	}
	std::size_t index = qc::find_long_option(options->known, name);
	// A miss comes back as the count, which would index one past the last slot.
	if (index == options->known.count) {
		qc::die_author_fault(operation, name, "the command line has no such option");
	}
	return index;
}

// The option's last value, or NULL when it has none; the option must be of
// `kind`.
const qc_option_value *last_value(const qc_options *options, const char *name, qc_option_kind kind,
				  const char *operation) {
	std::size_t index = option_index(options, name, operation);
	if (options->known.entries[index].option->kind != kind) {
		qc::die_author_fault(operation, name, "the option is of another kind");
	}
	std::size_t count = 0;
	const qc_option_value *values = qc::effective_values(*options, index, count);
	return count > 0 ? &values[count - 1] : nullptr;
}

} // namespace

extern "C" {

// Counts what was given and leaves the default out, which is how require_options notices a missing
// option. The command line replaces the file rather than adding to it: two values there and three
// in the file make 2.
size_t qc_option_count(const qc_options *options, const char *name) {
	const qc::OptionSlot &slot = options->slots[option_index(options, name, "qc_option_count")];
	return slot.command_line.count > 0 ? slot.command_line.count : slot.file.count;
}

// Unlike qc_option_count, this yields the default as a single value when nothing was given. The
// array belongs to `options` and ends with qc_options_free.
const qc_option_value *qc_option_values(const qc_options *options, const char *name, size_t *count) {
	return qc::effective_values(*options, option_index(options, name, "qc_option_values"), *count);
}

// No kind is checked here. NULL can also come from a flag that was given, as a flag's value has no
// text.
const char *qc_option_text(const qc_options *options, const char *name) {
	std::size_t index = option_index(options, name, "qc_option_text");
	std::size_t count = 0;
	const qc_option_value *values = qc::effective_values(*options, index, count);
	return count > 0 ? values[count - 1].text : nullptr;
}

// A result of 0 can mean no value at all; the count from qc_option_values tells the two apart.
long long qc_option_integer(const qc_options *options, const char *name) {
	const qc_option_value *value = last_value(options, name, QC_OPTION_INTEGER, "qc_option_integer");
	return value != nullptr ? value->integer : 0;
}

double qc_option_number(const qc_options *options, const char *name) {
	const qc_option_value *value = last_value(options, name, QC_OPTION_NUMBER, "qc_option_number");
	return value != nullptr ? value->number : 0;
}

unsigned long long qc_option_bytes(const qc_options *options, const char *name) {
	const qc_option_value *value = last_value(options, name, QC_OPTION_SIZE, "qc_option_bytes");
	return value != nullptr ? value->bytes : 0;
}

// For "timeout" this is what -t gave, or 0 without it, even when the timer was armed with the
// interval left in place.
double qc_option_seconds(const qc_options *options, const char *name) {
	const qc_option_value *value = last_value(options, name, QC_OPTION_DURATION, "qc_option_seconds");
	return value != nullptr ? value->seconds : 0;
}

const qc_range *qc_option_range(const qc_options *options, const char *name) {
	const qc_option_value *value = last_value(options, name, QC_OPTION_RANGE, "qc_option_range");
	return value != nullptr ? &value->range : nullptr;
}

// The result points into `own`, so the caller's array must outlive it. A side without a value is
// NULL and its element of `own` stays untouched.
qc_thresholds qc_option_thresholds(const qc_options *options, const char *warning, const char *critical,
				   qc_range own[2]) {
	qc_range *sides[2] = {nullptr, nullptr};
	const char *names[2] = {warning, critical};
	for (int i = 0; i < 2; ++i) {
		if (const qc_option_value *value = last_value(options, names[i], QC_OPTION_RANGE, "qc_option_thresholds")) {
			own[i] = value->range;
			sides[i] = &own[i];
		}
	}
	return qc_thresholds{sides[0], sides[1]};
}

const char *const *qc_option_operands(const qc_options *options, size_t *count) {
	if (options == nullptr) {
		QC_FATAL_AT(options_null, "qc_option_operands");
	}
	*count = options->operand_count;
	return options->operand_count > 0 ? options->operands : nullptr;
}

} // extern "C"
