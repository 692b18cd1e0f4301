// Result trees built from the fuzz bytes: any shape, states outside 0 to 4,
// all three layouts, own summaries, records of both value types, and texts
// that try to forge lines and records. Rendering twice gives the same text,
// the first line names the computed state, "|" appears once exactly when
// some record exists, and the multi-line layout has one line per subcheck,
// in depth-first order, showing its depth and computed state. Renderings
// within a limit are at most that long, the whole text when it fits, keep
// the first line when it fits and otherwise a cut of it, keep the subcheck
// lines and the records in their order, and come back unchanged at their
// own size. The JSON document and the metrics of every tree parse.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <qcplugin/output.h>
#include <qcplugin/utils_base.h>

#include "fuzz_support.h"
#include "internal/result_tree_arena.h"
#include "output_checkers.h"
#include "texts.h"

namespace {

using qc::testing::rendered;

// Reads the fuzz bytes one at a time, then zeros.
class Bytes {
public:
	Bytes(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
	bool more() const { return at_ < size_; }
	std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
	long long next_integer() {
		unsigned long long value = 0;
		for (int i = 0; i < 8; ++i) {
			value = value << 8 | next();
		}
		return static_cast<long long>(value);
	}

private:
	const std::uint8_t *data_;
	std::size_t size_;
	std::size_t at_ = 0;
};

// Plain texts and texts that would forge a record or a line if written as
// they are.
const char *const outputs[] = {"disk", "", "a b c", "tab\there", "line\nbreak", "#hash", "x",
			       "a|forged=666", "eth0\n\t\\_[CRITICAL] - forged", "\r\x7f\x1b|", "\xed\xa0\x80\xff"};
const char *const summaries[] = {"own summary", "own|summary\n\t\\_[OK] - forged", "",
				 "Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac\xf0\x9f\x98\x80 \xe2\x82"};
const char *const labels[] = {"load", "my disk", "it's", "a=b", "", "/var", "in|out", "eth0\n|x=1", "it's|\t",
			      "caf\xe9", "caf\xe8", "C:\\ \"x\""};
const char *const units[] = {nullptr, "B", "", "B;1;1 x=7|", "5s", "'\"\n", "-", "s", "%", "KB", "\xc0\x80"};
const char *const ranges[] = {"10", "10:", "~:10", "@1:2", "", "1.5:2.5", "~:", "@"};

qc_range some_range(Bytes &bytes) { return parse_qc_range_string(ranges[bytes.next() % std::size(ranges)]); }

qc_perfdata_value some_value(Bytes &bytes) {
	qc_perfdata_value value{};
	long long bits = bytes.next_integer();
	if (bytes.next() % 2 == 0) {
		value.type = PD_TYPE_INT;
		value.pd_int = bits;
	} else {
		value.type = PD_TYPE_DOUBLE;
		std::memcpy(&value.pd_double, &bits, sizeof bits);
	}
	return value;
}

qc_perfdata some_record(Bytes &bytes) {
	qc_perfdata record = perfdata_init();
	record.label = labels[bytes.next() % std::size(labels)];
	record.uom = units[bytes.next() % std::size(units)];
	record.value = some_value(bytes);
	std::uint8_t present = bytes.next();
	record.warn_present = (present & 1) != 0;
	record.warn = some_range(bytes);
	record.crit_present = (present & 2) != 0;
	record.crit = some_range(bytes);
	record.min_present = (present & 4) != 0;
	record.min = some_value(bytes);
	record.max_present = (present & 8) != 0;
	record.max = some_value(bytes);
	return record;
}

struct Built {
	qc_check check = qc_check_init();
	bool any_record = false;
	std::size_t records = 0;
	std::size_t subchecks = 0;
	std::vector<pd_list *> lists;
};

// Opens (0), gives records to (1) and closes (2) subchecks on a stack; a
// closed subcheck is added to the one below it, or to the check.
Built build(Bytes &bytes) {
	Built built;
	std::vector<qc_subcheck> open;
	auto close_top = [&] {
		qc_subcheck done = open.back();
		open.pop_back();
		if (done.perfdata != nullptr) {
			built.lists.push_back(done.perfdata);
		}
		if (open.empty()) {
			qc_add_subcheck_to_check(&built.check, done);
		} else {
			qc_add_subcheck_to_subcheck(&open.back(), done);
		}
	};
	while (bytes.more()) {
		switch (bytes.next() % 3) {
		case 0: {
			qc_subcheck subcheck = qc_subcheck_init();
			subcheck.output = outputs[bytes.next() % std::size(outputs)];
			subcheck = qc_set_subcheck_default_state(subcheck, static_cast<qc_state_enum>(bytes.next() % 8));
			if (std::uint8_t state = bytes.next(); state < 128) {
				subcheck = qc_set_subcheck_state(subcheck, static_cast<qc_state_enum>(state % 8));
			}
			open.push_back(subcheck);
			++built.subchecks;
			break;
		}
		case 1:
			if (!open.empty()) {
				qc_add_perfdata_to_subcheck(&open.back(), some_record(bytes));
				built.any_record = true;
				++built.records;
			}
			break;
		default:
			if (!open.empty()) {
				close_top();
			}
		}
	}
	while (!open.empty()) {
		close_top();
	}
	return built;
}

// The counts can only be made of computed states 0 to 3.
bool can_count(const qc_check &check) {
	for (const qc_subcheck_list *node = check.subchecks; node != nullptr; node = node->next) {
		if (qc_compute_subcheck_state(node->subcheck) > STATE_UNKNOWN) {
			return false;
		}
	}
	return true;
}

struct Line {
	const qc_subcheck *subcheck;
	std::size_t depth;
};

// The subchecks in the order of their lines: depth first, each parent
// before its children.
std::vector<Line> in_line_order(const qc_check &check) {
	std::vector<Line> lines;
	std::vector<std::pair<const qc_subcheck_list *, std::size_t>> pending;
	pending.emplace_back(check.subchecks, 1);
	while (!pending.empty()) {
		auto [node, depth] = pending.back();
		pending.pop_back();
		if (node == nullptr) {
			continue;
		}
		lines.push_back({&node->subcheck, depth});
		pending.emplace_back(node->next, depth);
		pending.emplace_back(node->subcheck.subchecks, depth + 1);
	}
	return lines;
}

std::size_t count_of(const std::string &text, char c) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), c)); }

std::size_t top_level_count(const qc_check &check) {
	std::size_t count = 0;
	for (const qc_subcheck_list *node = check.subchecks; node != nullptr; node = node->next) {
		++count;
	}
	return count;
}

// The lines of the multi-line layout after the first: one per subcheck with
// its depth in tabs and its computed state, empty lines between top-level
// blocks, and the performance data last.
void require_subcheck_lines(const std::string &text, const qc_check &check) {
	std::vector<Line> expected = in_line_order(check);
	std::size_t next = 0;
	std::size_t at = text.find('\n');
	while (at != std::string::npos && at + 1 < text.size()) {
		std::size_t end = text.find('\n', at + 1);
		fuzz::require(end != std::string::npos, "every line after the first ends with a newline");
		std::string line = text.substr(at + 1, end - at - 1);
		at = end;
		if (line.empty()) {
			fuzz::require(next > 0 && next < expected.size() && expected[next].depth == 1, "empty lines only between top-level blocks");
			continue;
		}
		if (line[0] == '|') {
			fuzz::require(end + 1 == text.size(), "the performance data is the last line");
			break;
		}
		fuzz::require(next < expected.size(), "no more lines than subchecks");
		const Line &want = expected[next++];
		std::string name = state_text(static_cast<int>(qc_compute_subcheck_state(*want.subcheck)));
		std::string prefix = std::string(want.depth, '\t') + "\\_[" + name + "] - ";
		fuzz::require(line.compare(0, prefix.size(), prefix) == 0, "a line shows its depth and its computed state");
	}
	fuzz::require(next == expected.size(), "every subcheck has its line");
}

std::string limited(const qc_check &check, std::size_t limit) { return qc::testing::taken(qc_fmt_output_limited(check, limit)); }

std::vector<std::string> lines_of(const std::string &text) {
	std::vector<std::string> lines;
	for (std::size_t at = 0; at < text.size();) {
		std::size_t end = text.find('\n', at);
		end = end == std::string::npos ? text.size() : end + 1;
		lines.push_back(text.substr(at, end - at));
		at = end;
	}
	return lines;
}

bool is_subsequence(const std::vector<std::string> &part, const std::vector<std::string> &whole) {
	std::size_t at = 0;
	for (const std::string &line : part) {
		while (at < whole.size() && whole[at] != line) {
			++at;
		}
		if (at == whole.size()) {
			return false;
		}
		++at;
	}
	return true;
}

// The subcheck lines of a multi-line text: those that begin with a tab, as
// no other line can.
std::vector<std::string> subcheck_lines(const std::string &text) {
	std::vector<std::string> lines;
	for (const std::string &line : lines_of(text)) {
		if (line[0] == '\t') {
			lines.push_back(line);
		}
	}
	return lines;
}

// The first line: up to the first newline in the multi-line layout, else
// the one line of SUMMARY_ONLY, which the classic layout begins with.
std::string first_line_of(const qc_check &check, const std::string &text) {
	if (check.format == ICINGA2_FORMAT) {
		return text.substr(0, text.find('\n'));
	}
	qc_check summary_only = check;
	summary_only.format = SUMMARY_ONLY;
	return rendered(summary_only);
}

void require_limited_rendering(const qc_check &check, const std::string &text, std::size_t limit) {
	std::string fitted = limited(check, limit);
	fuzz::require(fitted.size() <= limit, "a limited rendering is at most the limit");
	if (text.size() <= limit) {
		fuzz::require(fitted == text, "a text that fits is rendered whole");
		return;
	}
	fuzz::require(limited(check, fitted.size()) == fitted, "a limited text comes back at its own size");
	std::string first_line = first_line_of(check, text);
	if (first_line.size() > limit) {
		fuzz::require(fitted.size() + 3 >= limit && first_line.compare(0, fitted.size(), fitted) == 0,
			      "a first line too long is cut, by less than a UTF-8 sequence");
		fuzz::require(fitted.size() == limit || (first_line[fitted.size()] & 0xC0) != 0x80,
			      "a cut short of the limit falls before a sequence");
		return;
	}
	fuzz::require(fitted.compare(0, first_line.size(), first_line) == 0, "the first line is kept when it fits");
	std::size_t bar = fitted.find('|');
	if (bar != std::string::npos) {
		std::string records = fitted.substr(bar, fitted.size() - bar - 1);
		fuzz::require(text.compare(text.find('|'), records.size(), records) == 0 && fitted.back() == '\n',
			      "the records kept are the first ones, and end the text with a newline");
	}
	if (check.format == ICINGA2_FORMAT && fitted.size() > first_line.size()) {
		std::vector<std::string> kept = subcheck_lines(fitted);
		std::vector<std::string> all = subcheck_lines(text);
		fuzz::require(is_subsequence(kept, all), "the subcheck lines kept are in their order");
		std::string note = "(" + std::to_string(all.size() - kept.size()) + " subcheck";
		fuzz::require(fitted.find("\n" + note) != std::string::npos, "the note counts the lines left out");
	}
}

// The JSON document parses strictly, with one object per subcheck, record
// and present range, and the metrics read as the node exporter reads them,
// with one sample per subcheck and record and no series twice.
void require_machine_forms(const qc_check &check, const Built &built) {
	fuzz::JsonShape shape = fuzz::JsonChecker(qc::testing::taken(qc_output_json(check))).check();
	fuzz::require(shape["state"] == built.subchecks + 1, "json: an object per subcheck");
	fuzz::require(shape["label"] == built.records, "json: an object per record");
	std::map<std::string, std::size_t> samples = fuzz::checked_metrics(qc::testing::taken(qc_output_openmetrics(check)));
	fuzz::require(samples["qcplugin_check_state"] == 1, "metrics: one sample of the check's state");
	fuzz::require(samples["qcplugin_subcheck_state"] == built.subchecks, "metrics: a state sample per subcheck");
	std::size_t record_samples = 0;
	for (const auto &[family, count] : samples) {
		record_samples += family.rfind("qcplugin_perfdata", 0) == 0 ? count : 0;
	}
	fuzz::require(record_samples == built.records, "metrics: a sample per record");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
	if (size > 4096) {
		return 0;
	}
	Bytes bytes(data, size);
	std::uint8_t settings = bytes.next();
	Built built = build(bytes);
	qc_check &check = built.check;
	check.format = static_cast<qc_output_format>(settings % 3);
	if ((settings & 4) != 0 || !can_count(check)) {
		qc_add_summary(&check, summaries[(settings >> 3) % std::size(summaries)]);
	}

	qc_state_enum state = qc_compute_check_state(check);
	fuzz::require(state <= STATE_DEPENDENT, "the check state is one of the five");
	std::string text = rendered(check);
	fuzz::require(rendered(check) == text, "rendering twice gives the same text");
	std::string name = state_text(static_cast<int>(state));
	std::string first_line = check.format == ICINGA2_FORMAT ? "[" + name + "] - " : name + ": ";
	fuzz::require(text.compare(0, first_line.size(), first_line) == 0, "the first line names the state");
	bool bar_part = built.any_record && check.format != SUMMARY_ONLY;
	fuzz::require(count_of(text, '|') == (bar_part ? 1U : 0U), "one bar exactly when records exist");
	// The fixed lines: the first, the empty ones between top-level blocks
	// and the performance data's; only the multi-line layout has the others.
	std::size_t newlines = bar_part ? 1 : 0;
	if (check.format == ICINGA2_FORMAT) {
		newlines += top_level_count(check) + built.subchecks;
		require_subcheck_lines(text, check);
	}
	fuzz::require(count_of(text, '\n') == newlines, "the line count is that of the subchecks and the fixed lines");

	// Limits around the whole text's size, around the first line's, and
	// one chosen by the last byte of the input.
	std::size_t chosen = size == 0 ? 0 : data[size - 1];
	std::size_t whole_first_line = first_line_of(check, text).size();
	for (std::size_t limit : {text.size(), text.size() - 1, text.size() / 2, whole_first_line + 24, whole_first_line - 1, chosen}) {
		if (limit <= text.size()) {
			require_limited_rendering(check, text, limit);
		}
	}

	require_machine_forms(check, built);

	for (pd_list *list : built.lists) {
		pd_list_free(list);
	}
	qc::release_all_tree_nodes();
	return 0;
}
