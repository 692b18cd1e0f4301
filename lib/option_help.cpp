// The help text made from a plugin's options: usage, description, one
// aligned entry per option, and how the kinds in use are written.
#include <algorithm>
#include <cstring>
#include <string_view>

#include <qcplugin/context.h>
#include <qcplugin/options.h>
#include <qcplugin/states.h>

#include "internal/parsed_options.h"
#include "internal/text_buffer.h"

namespace {

using qc::KnownOption;
using qc::OptionRole;
using qc::TextBuffer;

constexpr std::size_t line_width = 80;
// Help texts start in one column, at most this far in; an option spelled
// wider gets its help on the next line.
constexpr std::size_t widest_help_column = 30;

struct KindNote {
	qc_option_kind kind;
	const char *argument;
	const char *note;
};

constexpr KindNote kind_notes[] = {
	{QC_OPTION_NONE, "", nullptr},
	{QC_OPTION_TEXT, "TEXT", nullptr},
	{QC_OPTION_INTEGER, "INTEGER", nullptr},
	{QC_OPTION_NUMBER, "NUMBER", nullptr},
	{QC_OPTION_RANGE, "RANGE",
	 "A RANGE is 10 (0 to 10), 10: (10 or more), ~:10 (up to 10) or 10:20; after @ a value alerts inside it "
	 "instead of outside."},
	{QC_OPTION_SIZE, "SIZE",
	 "A SIZE is bytes, with an optional unit: K, M, G, T, P, E or KiB, MiB, ... for powers of 1024; KB, MB, ... "
	 "for powers of 1000."},
	{QC_OPTION_DURATION, "DURATION",
	 "A DURATION is seconds, or numbers with the units ms, s, m, h, d, w, largest first: 250ms, 90s, 1h30m."},
};

// Appends words from `column` on, starting a new line indented by `indent`
// before a word would pass the line width; a blank goes before each word
// that follows another. A word wider than a line stands alone on one.
class Wrapper {
public:
	Wrapper(TextBuffer &out, std::size_t column, std::size_t indent, bool after_word = false)
	    : out_(out), column_(column), indent_(indent), line_has_words_(after_word) {}

	// One word, which may hold blanks that must not break.
	void word(std::string_view word) {
		std::size_t needed = word.size() + (line_has_words_ ? 1 : 0);
		if (line_has_words_ && column_ + needed > line_width) {
			out_.append('\n');
			out_.append_repeated(' ', indent_);
			column_ = indent_;
			needed = word.size();
		} else if (line_has_words_) {
			out_.append(' ');
		}
		out_.append(word);
		column_ += needed;
		line_has_words_ = true;
	}

	// The words of `text`, split at blanks.
	void words(std::string_view text) {
		while (!text.empty()) {
			std::size_t blank = std::min(text.find(' '), text.size());
			if (blank > 0) {
				word(std::string_view(text.data(), blank));
			}
			text.remove_prefix(std::min(blank + 1, text.size()));
		}
	}

private:
	TextBuffer &out_;
	std::size_t column_;
	std::size_t indent_;
	bool line_has_words_;
};

void append_paragraphs(TextBuffer &out, std::string_view text) {
	while (true) {
		std::size_t newline = text.find('\n');
		std::string_view paragraph(text.data(), newline == std::string_view::npos ? text.size() : newline);
		Wrapper(out, 0, 0).words(paragraph);
		out.append('\n');
		if (newline == std::string_view::npos) {
			return;
		}
		text.remove_prefix(newline + 1);
	}
}

const char *argument_name(const qc_option &option) {
	return option.argument != nullptr ? option.argument : kind_notes[option.kind].argument;
}

// "  -w, --warning RANGE", "      --file PATH", "      --extra-opts[=SECTION][@FILE]".
void append_spelling(TextBuffer &out, const KnownOption &known) {
	const qc_option &option = *known.option;
	if (option.letter != 0) {
		out.appendf("  -%c, --%s", option.letter, option.name);
	} else {
		out.appendf("      --%s", option.name);
	}
	if (known.role == OptionRole::extra_opts) {
		out.append(argument_name(option));
	} else if (option.kind != QC_OPTION_NONE) {
		out.appendf(" %s", argument_name(option));
	}
}

std::size_t spelling_width(const KnownOption &known) {
	TextBuffer spelling;
	append_spelling(spelling, known);
	return spelling.size();
}

// The option's help with what the table adds to it: defaults, "required",
// "repeatable".
void append_option_help(TextBuffer &text, const qc_command_line &command_line, const KnownOption &known) {
	const qc_option &option = *known.option;
	text.append(option.help != nullptr ? option.help : "");
	if (known.role == OptionRole::timeout) {
		// Only a plugin that arms the timer itself has a timeout without -t.
		if ((command_line.standard & QC_OPTIONS_TIMEOUT) != 0) {
			text.appendf(" (default: %u:%s)", timeout_interval, state_text(timeout_state));
		} else {
			text.appendf(" (default: no timeout; STATE %s)", state_text(timeout_state));
		}
	} else if (known.role == OptionRole::extra_opts) {
		text.appendf(" (default: %s@%s)", command_line.name, qc::default_extra_opts_file());
	}
	if (option.required) {
		text.append(" (required)");
	}
	if (option.repeatable) {
		text.append(" (repeatable)");
	}
	if (option.default_text != nullptr) {
		text.appendf(" (default: %s)", option.default_text);
	}
}

void append_usage(TextBuffer &out, const qc_command_line &command_line, const qc::KnownOptions &known) {
	out.appendf("Usage: %s", command_line.name);
	std::size_t column = std::strlen("Usage: ") + std::strlen(command_line.name);
	Wrapper usage(out, column, column + 1, true);
	for (std::size_t i = 0; i < known.count; ++i) {
		const qc_option &option = *known.entries[i].option;
		if (option.required) {
			// A required option and its argument stay together on one line.
			TextBuffer word;
			if (option.letter != 0) {
				word.appendf("-%c %s", option.letter, argument_name(option));
			} else {
				word.appendf("--%s %s", option.name, argument_name(option));
			}
			usage.word(word.view());
		}
	}
	usage.word("[OPTION]...");
	if (command_line.operands != nullptr) {
		TextBuffer word;
		word.appendf(command_line.operands_required ? "%s" : "[%s]", command_line.operands);
		usage.word(word.view());
	}
	out.append('\n');
}

void append_options(TextBuffer &out, const qc_command_line &command_line, const qc::KnownOptions &known) {
	std::size_t help_column = 0;
	for (std::size_t i = 0; i < known.count; ++i) {
		std::size_t width = spelling_width(known.entries[i]) + 2;
		if (width <= widest_help_column && width > help_column) {
			help_column = width;
		}
	}
	for (std::size_t i = 0; i < known.count; ++i) {
		std::size_t start = out.size();
		append_spelling(out, known.entries[i]);
		std::size_t column = out.size() - start;
		if (column + 2 > help_column) {
			out.append('\n');
			column = 0;
		}
		out.append_repeated(' ', help_column - column);
		TextBuffer help;
		append_option_help(help, command_line, known.entries[i]);
		Wrapper(out, help_column, help_column).words(help.view());
		out.append('\n');
	}
}

void append_kind_notes(TextBuffer &out, const qc::KnownOptions &known) {
	for (const KindNote &note : kind_notes) {
		if (note.note == nullptr) {
			continue;
		}
		for (std::size_t i = 0; i < known.count; ++i) {
			if (known.entries[i].role == OptionRole::plain && known.entries[i].option->kind == note.kind) {
				out.append('\n');
				append_paragraphs(out, note.note);
				break;
			}
		}
	}
}

} // namespace

extern "C" char *qc_options_help(const qc_command_line *command_line) {
	qc::KnownOptions known = qc::known_options(*command_line, "qc_options_help");
	TextBuffer out;
	append_usage(out, *command_line, known);
	if (command_line->description != nullptr) {
		out.append('\n');
		append_paragraphs(out, command_line->description);
	}
	out.append("\nOptions:\n");
	append_options(out, *command_line, known);
	append_kind_notes(out, known);
	qc::release_known_options(known);
	return out.release();
}
