// Result trees built from the fuzz bytes: any shape, states outside 0 to 4,
// all three layouts, own summaries, records of both value types, and texts
// that try to forge lines and records. Rendering twice gives the same text,
// the first line names the computed state, "|" appears once exactly when
// some record exists, and the multi-line layout has one line per subcheck,
// in depth-first order, showing its depth and computed state.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "internal/tree_arena.h"
#include "fuzz_support.h"
#include "texts.h"
#include <qcplugin/output.h>
#include <qcplugin/utils_base.h>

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
			       "a|forged=666", "eth0\n\t\\_[CRITICAL] - forged", "\r\x7f\x1b|"};
const char *const summaries[] = {"own summary", "own|summary\n\t\\_[OK] - forged", ""};
const char *const labels[] = {"load", "my disk", "it's", "a=b", "", "/var", "in|out", "eth0\n|x=1", "it's|\t"};
const char *const units[] = {nullptr, "B", "", "B;1;1 x=7|", "5s", "'\"\n", "-"};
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

	for (pd_list *list : built.lists) {
		pd_list_free(list);
	}
	qc::release_all_tree_nodes();
	return 0;
}
