// The options a command line knows: the standard ones and the plugin's
// table, checked once so that parsing and help can trust them.
#include <cstdlib>
#include <cstring>

#include "internal/ascii_digit.h"
#include "internal/fatal.h"
#include "internal/parsed_options.h"

namespace {

using qc::KnownOption;
using qc::OptionRole;

// This entry and the next join the set only when `standard` has their bit, and they pass
// add_checked before the plugin's table does. With the bit set, a plugin option named "warning" or
// lettered 'w' is then refused as taken; without it, both are free.
constexpr qc_option warning_option = {
	"warning", 'w', QC_OPTION_RANGE, false, false, nullptr, "WARNING when a value lies outside RANGE", nullptr};
constexpr qc_option critical_option = {
	"critical", 'c', QC_OPTION_RANGE, false, false, nullptr, "CRITICAL when a value lies outside RANGE", nullptr};

// The role, not the name, tells take_occurrence what an option does: help and version end the
// process there, while plain options are read by their kind.
struct StandardOption {
	qc_option option;
	OptionRole role;
};

// After the plugin's own options, in this order.
constexpr StandardOption standard_options[] = {
	{{"timeout", 't', QC_OPTION_DURATION, false, false, nullptr, "stop after SECONDS, ending with STATE",
	  "SECONDS[:STATE]"},
	 OptionRole::timeout},
	{{"extra-opts", 0, QC_OPTION_TEXT, false, false, nullptr, "read more options from SECTION of FILE",
	  "[=SECTION][@FILE]"},
	 OptionRole::extra_opts},
	{{"verbose", 'v', QC_OPTION_NONE, true, false, nullptr, "report more detail", nullptr}, OptionRole::plain},
	{{"help", 'h', QC_OPTION_NONE, false, false, nullptr, "print this help and exit", nullptr}, OptionRole::help},
	{{"version", 'V', QC_OPTION_NONE, false, false, nullptr, "print the name and version and exit", nullptr},
	 OptionRole::version},
};

constexpr std::size_t standard_count = sizeof standard_options / sizeof standard_options[0];

bool is_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || qc::is_ascii_digit(c); }

// Tested by ASCII range, so the locale has no say in which letters pass.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Lower-case letters, digits and inner "-": a name that "--" can precede
// and an ini file can hold as a key.
bool is_valid_name(const char *name) {
	std::size_t length = std::strlen(name);
	// The length test must come first: for an empty name, `length - 1` would wrap around and index
	// outside the text. "-a" and "a-" fail here, while "a-b" goes on to the loop.
	if (length == 0 || name[0] == '-' || name[length - 1] == '-') {
		return false;
	}
	for (std::size_t i = 0; i < length; ++i) {
		if (!is_lower_or_digit(name[i]) && name[i] != '-') {
			return false;
		}
	}
	return true;
}

bool is_reserved(const qc_option &option) {
	for (const StandardOption &standard : standard_options) {
		// A letter of 0 means no short form. "extra-opts" has 0 too, so without the first test any
		// plugin option lacking a letter would clash with it.
		if (std::strcmp(option.name, standard.option.name) == 0 ||
		    (option.letter != 0 && option.letter == standard.option.letter)) {
			return true;
		}
	}
	return false;
}

// The fault of one of the plugin's options against the standard ones and
// those before it, or NULL.
const char *entry_fault(const qc::KnownOptions &known, const qc_option &option) {
	if (!is_valid_name(option.name)) {
		return "the name holds other characters than a-z, 0-9 and inner -";
	}
	if (option.letter != 0 && !is_ascii_letter(option.letter)) {
		return "the short option is no ASCII letter";
	}
	// This takes QC_OPTION_DURATION as the highest kind: a kind placed after it in the enum is
	// refused until this bound moves.
	if (option.kind > QC_OPTION_DURATION) {
		return "the kind is unknown";
	}
	// The standard entries are added last, so a search of `known` cannot find them yet;
	// is_reserved covers them. The searches catch duplicates among the entries already added, so
	// of two equal options the second is reported.
	if (is_reserved(option) || qc::find_long_option(known, option.name) != known.count ||
	    (option.letter != 0 && qc::find_short_option(known, option.letter) != known.count)) {
		return "the name or short option is taken";
	}
	if (option.kind == QC_OPTION_NONE && option.default_text != nullptr) {
		return "a flag has no default";
	}
	if (option.required && option.default_text != nullptr) {
		return "a required option has no default";
	}
	return nullptr;
}

void add_checked(qc::KnownOptions &known, const qc_option &option, const char *caller) {
	if (const char *fault = entry_fault(known, option); fault != nullptr) {
		qc::die_author_fault(caller, option.name, fault);
	}
	// Stores the option's address, not a copy, so the plugin's table must outlive the set. There
	// is no check for room here: known_options allocates enough beforehand.
	known.entries[known.count++] = KnownOption{&option, OptionRole::plain};
}

// The table ends at the first entry with a null name, and a null table counts as empty. Without
// that closing entry the loop would run past the array.
std::size_t table_size(const qc_option *table) {
	std::size_t size = 0;
	while (table != nullptr && table[size].name != nullptr) {
		++size;
	}
	return size;
}

} // namespace

namespace qc {

KnownOptions known_options(const qc_command_line &command_line, const char *caller) {
	if (command_line.name == nullptr || *command_line.name == '\0') {
		QC_FATAL_AT(plugin_unnamed, caller);
	}
	std::size_t plugin_count = table_size(command_line.options);
	KnownOptions known;
	// Room for the largest case, whether or not warning and critical are asked for: 3 plugin
	// options give 3 + 2 + 5 = 10 entries. The count is never zero, so a null result can only mean
	// that memory ran out.
	known.entries = static_cast<KnownOption *>(std::calloc(plugin_count + 2 + standard_count, sizeof(KnownOption)));
	if (known.entries == nullptr) {
		QC_FATAL(no_memory);
	}
	if ((command_line.standard & QC_OPTIONS_WARNING) != 0) {
		add_checked(known, warning_option, caller);
	}
	if ((command_line.standard & QC_OPTIONS_CRITICAL) != 0) {
		add_checked(known, critical_option, caller);
	}
	// The order of adding fixes each option's index, and the parser uses the same index for its
	// slots.
	for (std::size_t i = 0; i < plugin_count; ++i) {
		add_checked(known, command_line.options[i], caller);
	}
	// These skip add_checked, as is_reserved has kept their names and letters free. They are added
	// whatever `standard` holds, and the parser counts on that: it looks up "timeout" and
	// "extra-opts" and uses the index without testing for a miss.
	for (const StandardOption &standard : standard_options) {
		known.entries[known.count++] = KnownOption{&standard.option, standard.role};
	}
	return known;
}

void release_known_options(KnownOptions &known) {
	// Only the array is freed; the options it points to belong to the plugin's table or to the
	// constants above.
	std::free(known.entries);
	known = KnownOptions{};
}

// Takes a view because the parser passes the part before "=" of an argument, which has no
// terminator of its own. The whole name must match: "warn" does not find "warning". A miss returns
// `known.count`, which callers must test for before indexing.
std::size_t find_long_option(const KnownOptions &known, std::string_view name) {
	for (std::size_t i = 0; i < known.count; ++i) {
		if (name == known.entries[i].option->name) {
			return i;
		}
	}
	return known.count;
}

// A letter of 0 would match the first option without a short form, so callers keep it out:
// entry_fault tests for it, and take_short_options stops at the terminator.
std::size_t find_short_option(const KnownOptions &known, char letter) {
	for (std::size_t i = 0; i < known.count; ++i) {
		if (known.entries[i].option->letter == letter) {
			return i;
		}
	}
	return known.count;
}

} // namespace qc
