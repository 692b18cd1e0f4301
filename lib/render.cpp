// Rendering a check as plugin output text, printing it and ending with it.
#include <cstdio>
#include <cstdlib>

#include "internal/fatal.h"
#include "internal/output_exit.h"
#include "internal/perfdata_text.h"
#include "internal/text_buffer.h"
#include "internal/tree_states.h"
#include "internal/walk_stack.h"
#include <qcplugin/output.h>
#include <qcplugin/utils_base.h>

namespace {

bool is_known_format(qc_output_format format) {
	return format == CLASSIC_FORMAT || format == ICINGA2_FORMAT || format == SUMMARY_ONLY;
}

// Summaries and outputs often carry names a plugin did not choose (files,
// interfaces, processes). A "|" in them would start the performance data and
// a line break a forged line, so each becomes a blank: the first line stays
// one line, and so does every subcheck's.
constexpr qc::ByteSet line_breakers = qc::ByteSet::control_bytes().with("|");

void append_text(qc::TextBuffer &out, const char *text) {
	if (text != nullptr) {
		out.append_replacing(text, line_breakers, ' ');
	}
}

// "\t...\_[STATE] - output\n" with `depth` tabs.
void append_subcheck_line(qc::TextBuffer &out, const qc_subcheck &subcheck, qc_state_enum state, std::size_t depth) {
	out.append_repeated('\t', depth);
	out.append("\\_[");
	out.append(state_text(static_cast<int>(state)));
	out.append("] - ");
	append_text(out, subcheck.output);
	out.append('\n');
}

// The subcheck's line and, depth first, those of everything below it, each
// with its computed state. The stack holds, per open level, the next sibling
// still to be written.
void append_subcheck_block(qc::TextBuffer &out, const qc_subcheck &top, qc::TreeStates &states) {
	append_subcheck_line(out, top, states.next_in_line_order(), 1);
	if (top.subchecks == nullptr) {
		return;
	}
	qc::WalkStack<const qc_subcheck_list *> levels(qc::fatal<qc::Fatal::formatting_failed>);
	levels.push(top.subchecks);
	while (!levels.empty()) {
		const qc_subcheck_list *node = levels.top();
		if (node == nullptr) {
			levels.pop();
			continue;
		}
		levels.top() = node->next;
		append_subcheck_line(out, node->subcheck, states.next_in_line_order(), levels.size() + 1);
		levels.push(node->subcheck.subchecks);
	}
}

struct PerfdataLevel {
	const qc_subcheck_list *next_child;
	std::size_t parent_start; // where the parent's text begins in the buffer
};

// The performance data of a subcheck and, depth first, of everything below
// it: its own records, then each child's text, joined by one blank once the
// text so far is not empty (even when the child's text is). Each text is
// written in place, so "the text so far" of a subcheck is the buffer from
// its start. Returns whether any record was written.
bool append_subcheck_perfdata(qc::TextBuffer &out, const qc_subcheck &top) {
	bool any_record = false;
	auto append_own = [&](const qc_subcheck &subcheck) {
		if (subcheck.perfdata != nullptr) {
			qc::append_list(out, *subcheck.perfdata);
			any_record = true;
		}
	};
	std::size_t top_start = out.size();
	append_own(top);
	if (top.subchecks == nullptr) {
		return any_record;
	}
	qc::WalkStack<PerfdataLevel> levels(qc::fatal<qc::Fatal::formatting_failed>);
	levels.push({top.subchecks, top_start});
	while (!levels.empty()) {
		PerfdataLevel &level = levels.top();
		const qc_subcheck_list *node = level.next_child;
		if (node == nullptr) {
			levels.pop();
			continue;
		}
		level.next_child = node->next;
		if (out.size() > level.parent_start) {
			out.append(' ');
		}
		std::size_t child_start = out.size();
		append_own(node->subcheck);
		levels.push({node->subcheck.subchecks, child_start});
	}
	return any_record;
}

// "|" and the performance data of the whole tree, then a newline: the texts
// of the top-level subchecks joined by one blank each, even where a side is
// empty. Written only when the tree holds a record at all, so a tree without
// performance data leaves no "| " behind.
void append_perfdata_section(qc::TextBuffer &out, const qc_check &check) {
	std::size_t section_start = out.size();
	out.append('|');
	bool any_record = false;
	for (const qc_subcheck_list *node = check.subchecks; node != nullptr; node = node->next) {
		if (node != check.subchecks) {
			out.append(' ');
		}
		any_record = append_subcheck_perfdata(out, node->subcheck) || any_record;
	}
	if (!any_record) {
		out.truncate(section_start);
		return;
	}
	out.append('\n');
}

} // namespace

extern "C" {

char *get_subcheck_summary(qc_check check) {
	qc::StateCounts counts;
	for (const qc_subcheck_list *node = check.subchecks; node != nullptr; node = node->next) {
		counts.add(qc_compute_subcheck_state(node->subcheck));
	}
	qc::TextBuffer summary;
	counts.append_to(summary);
	return summary.release();
}

char *qc_fmt_output(qc_check check) {
	if (!is_known_format(check.format)) {
		QC_FATAL(invalid_format);
	}
	bool bracketed = check.format == ICINGA2_FORMAT;
	qc::TreeStates states(check, bracketed);
	qc::TextBuffer out;
	const char *state_name = state_text(static_cast<int>(states.check_state()));
	if (bracketed) {
		out.appendf("[%s] - ", state_name);
	} else {
		out.appendf("%s: ", state_name);
	}
	if (check.summary == nullptr) {
		states.top_level_counts().append_to(out);
	} else {
		append_text(out, check.summary);
	}
	if (check.format == SUMMARY_ONLY) {
		return out.release();
	}
	for (const qc_subcheck_list *node = check.subchecks; node != nullptr; node = node->next) {
		if (bracketed) {
			out.append('\n');
			append_subcheck_block(out, node->subcheck, states);
		} else {
			out.append(" - ");
			append_text(out, node->subcheck.output);
		}
	}
	append_perfdata_section(out, check);
	return out.release();
}

void qc_print_output(qc_check check) {
	char *text = qc_fmt_output(check);
	std::fputs(text, stdout);
	std::fputc('\n', stdout);
	std::free(text);
}

void qc_exit(qc_check check) {
	qc_print_output(check);
	qc::exit_after_output(static_cast<int>(qc_compute_check_state(check)));
}

} // extern "C"
