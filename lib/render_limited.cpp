// Rendering a check within a number of bytes. Agents that relay plugin
// output cut it after a fixed size, from the end, where the performance data
// is; a text made to fit keeps the first line and the records, and says what
// it left out.
#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include <qcplugin/output.h>
#include <qcplugin/units.h>

#include "internal/fatal.h"
#include "internal/render_marks.h"
#include "internal/text_buffer.h"
#include "internal/walk_stack.h"

namespace {

using qc::LineMark;

// No relay cuts beyond this; a larger value is taken for a mistake.
constexpr unsigned long long largest_limit = 1ULL << 30;

// A line whose subtree holds a problem counts as one itself, so the lines
// above a kept line are kept too and every kept line stays under its own
// parent. The stack holds the line's ancestors; each line closed hands its
// mark to its parent.
void mark_problem_subtrees(qc::WalkStack<LineMark> &lines) {
	qc::WalkStack<std::size_t> ancestors(qc::fatal<qc::Fatal::formatting_failed>);
	auto close_innermost = [&] {
		bool problem = lines[ancestors.top()].problem;
		ancestors.pop();
		if (problem && !ancestors.empty()) {
			lines[ancestors.top()].problem = true;
		}
	};
	for (std::size_t line = 0; line < lines.size(); ++line) {
		while (!ancestors.empty() && lines[ancestors.top()].depth >= lines[line].depth) {
			close_innermost();
		}
		ancestors.push(line);
	}
	while (!ancestors.empty()) {
		close_innermost();
	}
}

std::size_t digits(std::size_t count) {
	std::size_t digits = 1;
	for (; count >= 10; count /= 10) {
		++digits;
	}
	return digits;
}

const char *plural(std::size_t count) { return count == 1 ? "" : "s"; }

// "(N subchecks left out)", or "(N subchecks and M perfdata records left
// out)". Its size is worked out without writing it, as the search for what
// fits tries one count after another.
struct Note {
	std::size_t lines;
	std::size_t records;

	[[nodiscard]] std::size_t size() const {
		std::size_t size = sizeof "( subchecks left out)" - 1 + digits(lines) - (lines == 1 ? 1 : 0);
		if (records != 0) {
			size += sizeof " and  perfdata records" - 1 + digits(records) - (records == 1 ? 1 : 0);
		}
		return size;
	}

	void append_to(qc::TextBuffer &out) const {
		if (records == 0) {
			out.appendf("(%zu subcheck%s left out)", lines, plural(lines));
		} else {
			out.appendf("(%zu subcheck%s and %zu perfdata record%s left out)", lines, plural(lines), records,
				    plural(records));
		}
	}
};

class Fitting {
public:
	Fitting(const qc::TextBuffer &full, qc::RenderMarks &marks, bool multi_line)
		: text_(full.view()), marks_(marks), multi_line_(multi_line), records_(marks.record_ends.size()) {
		for (std::size_t line = 0; line < marks.lines.size(); ++line) {
			kept_line_bytes_ += marks.lines[line].end - marks.lines[line].start;
			kept_top_level_ += marks.lines[line].depth == 1 ? 1 : 0;
		}
	}

	void drop(LineMark &line) {
		line.dropped = true;
		kept_line_bytes_ -= line.end - line.start;
		kept_top_level_ -= line.depth == 1 ? 1 : 0;
	}

	// The size of the text with the lines dropped so far, the note and the
	// first `kept_records` records.
	[[nodiscard]] std::size_t size(const Note &note, std::size_t kept_records) const {
		std::size_t between_blocks = multi_line_ && kept_top_level_ > 1 ? kept_top_level_ - 1 : 0;
		std::size_t around_note = multi_line_ ? 2 : 3; // two newlines, or " - "
		return marks_.first_line_end + kept_line_bytes_ + between_blocks + note.size() + around_note +
		       perfdata_size(kept_records);
	}

	[[nodiscard]] char *text(const Note &note, std::size_t kept_records) const {
		qc::TextBuffer out;
		out.append(piece(0, marks_.first_line_end));
		if (multi_line_) {
			out.append('\n');
		}
		bool first_block = true;
		for (std::size_t index = 0; index < marks_.lines.size(); ++index) {
			const LineMark &line = marks_.lines[index];
			if (line.dropped) {
				continue;
			}
			if (multi_line_ && line.depth == 1 && !std::exchange(first_block, false)) {
				out.append('\n');
			}
			out.append(piece(line.start, line.end));
		}
		out.append(multi_line_ ? "" : " - ");
		note.append_to(out);
		out.append(multi_line_ ? "\n" : "");
		if (kept_records == records_) {
			out.append(piece(marks_.perfdata_start, text_.size()));
		} else if (kept_records > 0) {
			out.append(piece(marks_.perfdata_start, marks_.record_ends[kept_records - 1]));
			out.append('\n');
		}
		return out.release();
	}

	[[nodiscard]] std::size_t records() const { return records_; }

private:
	// The rendered text from `start` to `end`; substr would bring in the
	// exceptions of the standard library.
	[[nodiscard]] std::string_view piece(std::size_t start, std::size_t end) const {
		return {text_.data() + start, end - start};
	}

	// All records keep the section as rendered, blanks of empty sides
	// included; fewer end after the last record kept.
	[[nodiscard]] std::size_t perfdata_size(std::size_t kept_records) const {
		if (kept_records == records_) {
			return text_.size() - marks_.perfdata_start;
		}
		return kept_records == 0 ? 0 : marks_.record_ends[kept_records - 1] - marks_.perfdata_start + 1;
	}

	std::string_view text_;
	qc::RenderMarks &marks_;
	bool multi_line_;
	std::size_t records_;
	std::size_t kept_line_bytes_ = 0;
	std::size_t kept_top_level_ = 0;
};

// The order in which lines are left out: OK before problem, deeper before
// shallower, later before earlier. A counting sort over (problem, depth)
// keeps it linear in the lines.
void put_in_dropping_order(qc::WalkStack<LineMark> &lines, qc::WalkStack<std::size_t> &order) {
	std::size_t count = lines.size();
	std::size_t deepest = 0;
	for (std::size_t line = 0; line < count; ++line) {
		deepest = std::max(deepest, lines[line].depth);
		order.push(0);
	}
	// Buckets in the order they are left out, depths 1 to deepest of each
	// kind: a bucket's number, then its first place in `order`.
	auto bucket = [&lines, deepest](std::size_t line) {
		return (lines[line].problem ? deepest : 0) + deepest - lines[line].depth;
	};
	qc::WalkStack<std::size_t> places(qc::fatal<qc::Fatal::formatting_failed>);
	for (std::size_t b = 0; b <= 2 * deepest; ++b) {
		places.push(0);
	}
	for (std::size_t line = 0; line < count; ++line) {
		++places[bucket(line) + 1];
	}
	for (std::size_t b = 1; b <= 2 * deepest; ++b) {
		places[b] += places[b - 1];
	}
	for (std::size_t line = count; line-- > 0;) {
		order[places[bucket(line)]++] = line;
	}
}

// Leaves out lines, then records, until the text fits; NULL when even the
// first line and the note alone do not.
char *fitted(const qc::TextBuffer &full, qc::RenderMarks &marks, bool multi_line, std::size_t limit) {
	qc::WalkStack<LineMark> &lines = marks.lines;
	std::size_t count = lines.size();
	if (count == 0) {
		return nullptr;
	}
	mark_problem_subtrees(lines);
	qc::WalkStack<std::size_t> order(qc::fatal<qc::Fatal::formatting_failed>);
	put_in_dropping_order(lines, order);
	Fitting fitting(full, marks, multi_line);
	std::size_t records = fitting.records();
	for (std::size_t dropped = 1; dropped <= count; ++dropped) {
		fitting.drop(lines[order[dropped - 1]]);
		Note note{dropped, 0};
		if (fitting.size(note, records) <= limit) {
			return fitting.text(note, records);
		}
	}
	for (std::size_t kept = records; kept-- > 0;) {
		Note note{count, records - kept};
		if (fitting.size(note, kept) <= limit) {
			return fitting.text(note, kept);
		}
	}
	return nullptr;
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U; }

// The bytes of the sequence that `lead` begins; 1 for any other byte.
std::size_t sequence_length(char lead) {
	auto byte = static_cast<unsigned char>(lead);
	return byte >= 0xF0U ? 4 : byte >= 0xE0U ? 3 : byte >= 0xC0U ? 2 : 1;
}

// Where a text is cut to at most `limit` bytes: before a UTF-8 sequence
// that the limit would split. Bytes that are no such sequence are cut at the
// limit, so a text cut once is kept whole at its own size.
std::size_t cut_before_sequence(std::string_view text, std::size_t limit) {
	if (text.size() <= limit || !is_continuation(text[limit])) {
		return std::min(text.size(), limit);
	}
	std::size_t lead = limit;
	while (lead > 0 && limit - lead < 3 && is_continuation(text[lead - 1])) {
		--lead;
	}
	if (lead > 0 && lead - 1 + sequence_length(text[lead - 1]) > limit) {
		return lead - 1;
	}
	return limit;
}

} // namespace

namespace qc {

bool output_limit_from_environment(std::size_t *limit) {
	const char *value = std::getenv("QC_OUTPUT_LIMIT");
	unsigned long long bytes = 0;
	if (value == nullptr || qc_parse_size(value, &bytes) != QC_UNIT_OK || bytes == 0 || bytes > largest_limit) {
		return false;
	}
	*limit = static_cast<std::size_t>(bytes);
	return true;
}

} // namespace qc

extern "C" {

char *qc_fmt_output_limited(qc_check check, size_t limit) {
	qc::TextBuffer full;
	qc::RenderMarks marks;
	qc::render_check(full, check, &marks);
	if (full.size() <= limit) {
		return full.release();
	}
	if (char *text = fitted(full, marks, check.format == ICINGA2_FORMAT, limit); text != nullptr) {
		return text;
	}
	std::string_view first_line(full.view().data(), marks.first_line_end);
	full.truncate(cut_before_sequence(first_line, limit));
	return full.release();
}

} // extern "C"
