// Rendering a check as plugin output text, printing it and ending with it.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <qcplugin/output.h>
#include <qcplugin/states.h>

#include "internal/fatal.h"
#include "internal/output_exit.h"
#include "internal/output_forms.h"
#include "internal/perfdata_text.h"
#include "internal/render_marks.h"
#include "internal/result_tree_states.h"
#include "internal/state_names.h"
#include "internal/text_buffer.h"
#include "internal/walk_stack.h"

namespace {

bool is_known_format(qc_output_format format) {
	return format == CLASSIC_FORMAT || format == ICINGA2_FORMAT || format == SUMMARY_ONLY;
}

// Summaries and outputs often carry names a plugin did not choose (files,
// interfaces, processes). A "|" in them would start the performance data and
// a line break a forged line, so each becomes a blank: the first line stays
// one line, and so does every subcheck's.
std::string_view text_or_empty(const char *text) { return text != nullptr ? text : std::string_view(); }

void append_text(qc::TextBuffer &out, const char *text) {
	out.append_replacing(text_or_empty(text), qc::line_breakers, ' ');
}

void mark_line(qc::RenderMarks *marks, std::size_t start, std::size_t end, std::size_t depth, qc_state_enum state) {
	if (marks != nullptr) {
		marks->lines.push({start, end, depth, state != STATE_OK, false});
	}
}

// "\t...\_[STATE] - output\n" with `depth` tabs, written into room made
// for all of it at once.
void append_subcheck_line(qc::TextBuffer &out, const qc_subcheck &subcheck, qc_state_enum state, std::size_t depth,
			  qc::RenderMarks *marks) {
	std::size_t start = out.size();
	std::string_view name = qc::state_name(static_cast<int>(state));
	std::string_view text = text_or_empty(subcheck.output);
	char *to = out.begin_writing(depth + name.size() + text.size() + sizeof "\\_[] - \n");
	constexpr std::string_view tabs = "\t\t\t\t\t\t\t\t";
	std::size_t tabs_left = depth;
	for (; tabs_left > tabs.size(); tabs_left -= tabs.size()) {
		to = qc::write_text(to, tabs);
	}
	to = qc::write_text(to, std::string_view(tabs.data(), tabs_left));
	to = qc::write_text(to, "\\_[");
	to = qc::write_text(to, name);
	to = qc::write_text(to, "] - ");
	to = qc::write_replacing(to, text, qc::line_breakers, ' ');
	*to++ = '\n';
	out.end_writing(to);
	mark_line(marks, start, out.size(), depth, state);
}

// The subcheck's line and, depth first, those of everything below it, each
// with its computed state. The stack holds, per open level, the next sibling
// still to be written.
void append_subcheck_block(qc::TextBuffer &out, const qc_subcheck &top, qc::TreeStates &states, qc::RenderMarks *marks) {
	append_subcheck_line(out, top, states.next_in_line_order(top), 1, marks);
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
		append_subcheck_line(out, node->subcheck, states.next_in_line_order(node->subcheck), levels.size() + 1, marks);
		levels.push(node->subcheck.subchecks);
	}
}

struct PerfdataLevel {
	const qc_subcheck_list *next_child;
	std::size_t parent_start; // where the parent's text begins in the buffer
};

// A subcheck's own records; whether it has any.
bool append_own_records(qc::TextBuffer &out, const qc_subcheck &subcheck, qc::WalkStack<std::size_t> *record_ends) {
	if (subcheck.perfdata == nullptr) {
		return false;
	}
	qc::append_list(out, *subcheck.perfdata, record_ends);
	return true;
}

// The records of everything below `parent`, depth first, after the parent's
// text that begins at `parent_start`: each child's text joined by one blank
// once the text so far is not empty (even when the child's text is). Each
// text is written in place, so "the text so far" of a subcheck is the buffer
// from its start. Returns whether any record was written.
bool append_descendant_records(qc::TextBuffer &out, const qc_subcheck &parent, std::size_t parent_start,
			       qc::WalkStack<std::size_t> *record_ends) {
	bool any_record = false;
	qc::WalkStack<PerfdataLevel> levels(qc::fatal<qc::Fatal::formatting_failed>);
	levels.push({parent.subchecks, parent_start});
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
		any_record = append_own_records(out, node->subcheck, record_ends) || any_record;
		levels.push({node->subcheck.subchecks, child_start});
	}
	return any_record;
}

// The performance data of a subcheck and, depth first, of everything below
// it: its own records, then those below it. Returns whether any record was
// written.
bool append_subcheck_perfdata(qc::TextBuffer &out, const qc_subcheck &top, qc::WalkStack<std::size_t> *record_ends) {
	std::size_t top_start = out.size();
	bool any_record = append_own_records(out, top, record_ends);
	if (top.subchecks != nullptr) {
		any_record = append_descendant_records(out, top, top_start, record_ends) || any_record;
	}
	return any_record;
}

// "|" and the performance data of the whole tree, then a newline: the texts
// of the top-level subchecks joined by one blank each, even where a side is
// empty. Written only when the tree holds a record at all, so a tree without
// performance data leaves no "| " behind.
void append_perfdata_section(qc::TextBuffer &out, const qc_check &check, qc::RenderMarks *marks) {
	std::size_t section_start = out.size();
	if (marks != nullptr) {
		marks->perfdata_start = section_start;
	}
	qc::WalkStack<std::size_t> *record_ends = marks != nullptr ? &marks->record_ends : nullptr;
	out.append('|');
	bool any_record = false;
	for (const qc_subcheck_list *node = check.subchecks; node != nullptr; node = node->next) {
		if (node != check.subchecks) {
			out.append(' ');
		}
		any_record = append_subcheck_perfdata(out, node->subcheck, record_ends) || any_record;
	}
	if (!any_record) {
		out.truncate(section_start);
		return;
	}
	out.append('\n');
}

void print_text(char *text) {
	std::fputs(text, stdout);
	std::fputc('\n', stdout);
	std::free(text);
}

// The text qc_exit writes: in the form the environment chooses, and in the
// text layouts within the limit it sets.
char *result_text(const qc_check &check) {
	switch (qc::output_form_from_environment()) {
	case qc::OutputForm::json:
		return qc_output_json(check);
	case qc::OutputForm::openmetrics:
		return qc_output_openmetrics(check);
	case qc::OutputForm::text:
		break;
	}
	std::size_t limit = 0;
	// The newline after the text is relayed too, so it counts.
	return qc::output_limit_from_environment(&limit) ? qc_fmt_output_limited(check, limit - 1) : qc_fmt_output(check);
}

} // namespace

namespace qc {

RenderMarks::RenderMarks() : lines(fatal<Fatal::formatting_failed>), record_ends(fatal<Fatal::formatting_failed>) {}

void render_check(TextBuffer &out, const qc_check &check, RenderMarks *marks) {
	if (!is_known_format(check.format)) {
		QC_FATAL(invalid_format);
	}
	bool bracketed = check.format == ICINGA2_FORMAT;
	TreeStates states(check, bracketed);
	std::string_view state_name = qc::state_name(static_cast<int>(states.check_state()));
	if (bracketed) {
		out.append('[');
		out.append(state_name);
		out.append("] - ");
	} else {
		out.append(state_name);
		out.append(": ");
	}
	if (check.summary == nullptr) {
		states.top_level_counts().append_to(out);
	} else {
		append_text(out, check.summary);
	}
	if (marks != nullptr) {
		marks->first_line_end = out.size();
		marks->perfdata_start = out.size();
	}
	if (check.format == SUMMARY_ONLY) {
		return;
	}
	for (const qc_subcheck_list *node = check.subchecks; node != nullptr; node = node->next) {
		if (bracketed) {
			out.append('\n');
			append_subcheck_block(out, node->subcheck, states, marks);
		} else {
			std::size_t start = out.size();
			out.append(" - ");
			append_text(out, node->subcheck.output);
			// The classic layout keeps no state per piece; only the
			// limited rendering asks for one.
			if (marks != nullptr) {
				mark_line(marks, start, out.size(), 1, qc_compute_subcheck_state(node->subcheck));
			}
		}
	}
	append_perfdata_section(out, check, marks);
}

} // namespace qc

extern "C" {

char *get_subcheck_summary(qc_check check) {
	qc::TextBuffer summary;
	qc::TreeStates(check, false).top_level_counts().append_to(summary);
	return summary.release();
}

char *qc_fmt_output(qc_check check) {
	qc::TextBuffer out;
	qc::render_check(out, check, nullptr);
	return out.release();
}

void qc_print_output(qc_check check) { print_text(qc_fmt_output(check)); }

int qc_output_write(qc_check check) {
	char *text = result_text(check);
	int status = static_cast<int>(qc_compute_check_state(check));
	qc::begin_result_output();
	print_text(text);
	return qc::finish_result_output(status);
}

void qc_exit(qc_check check) { std::exit(qc_output_write(check)); }

} // extern "C"
