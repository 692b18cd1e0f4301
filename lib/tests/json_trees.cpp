// Writes the JSON documents of a fixed set of generated result trees, one a
// line, for json_schema_test.py to validate: trees of every shape up to a
// few levels, states outside the five, all three layouts, own summaries,
// records of both value types (NaN and the infinities among the doubles),
// ranges of every kind, and texts of hostile bytes, no UTF-8 among them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#include <qcplugin/output.h>
#include <qcplugin/ranges.h>

namespace {

// A fixed sequence, so every run validates the same documents.
class Draws {
public:
	// A linear congruential step that relies on unsigned 64-bit wraparound. Only the upper 31 bits
	// are handed out, since the low bits of such a generator repeat after short periods; results
	// run from 0 to 2^31 - 1.
	std::uint64_t next() {
		state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
		return state_ >> 33;
	}
	// Gives 0 to bound - 1; a bound of 0 would divide by zero.
	std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
	template <class T, std::size_t N>
	T pick(T (&items)[N]) {
		return items[below(N)];
	}

private:
	std::uint64_t state_ = 24;
};

// The literal is split before the "e" because a hex escape takes in every hex digit that follows,
// and "e" is one.
const char *texts[] = {"disk /var", "", "a \"quoted\" \\ back\\slash", "tab\there\r\nnew line", "\x01\x1b[31m\x7f",
		       "Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xe9", "\x80\xbf", "\xe2\x82", "\xc0\x80 overlong",
		       "\xed\xa0\x80 surrogate", "\xf4\x90\x80\x80 too large", "\xef\xbf\xbd genuine", "a|forged=666"};
const char *units[] = {nullptr, "B", "s", "%", "", "KB", "c", "\xff", "B;1 x=7"};
const char *ranges[] = {"10", "10:", "~:10", "@1:2", "", "1.5:2.5", "~:", "@", "-5:-1", "@~:0.25"};

qc_perfdata_value some_value(Draws &draws) {
	constexpr double specials[] = {0.1, -0.0, 1e300, 5e-324, std::numeric_limits<double>::quiet_NaN(),
				       std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0.30000000000000004};
	// The last one is 2^53 + 1, which a double cannot hold: a detour through double would change
	// it.
	constexpr long long integers[] = {0, -1, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max(), 9007199254740993};
	qc_perfdata_value value{};
	if (draws.below(2) == 0) {
		value.type = PD_TYPE_INT;
		// One integer in three is a special one; the others are shifted by 2^30 so that both signs
		// occur.
		value.pd_int = draws.below(3) == 0 ? integers[draws.below(std::size(integers))] : static_cast<long long>(draws.next()) - (1LL << 30);
	} else {
		value.type = PD_TYPE_DOUBLE;
		value.pd_double = draws.below(3) == 0 ? specials[draws.below(std::size(specials))]
						      : static_cast<double>(draws.next()) / 977.0 - 1000.0;
	}
	return value;
}

qc_perfdata some_record(Draws &draws) {
	qc_perfdata record = perfdata_init();
	record.label = draws.pick(texts);
	record.uom = draws.pick(units);
	record.value = some_value(draws);
	// One draw decides four flags, a bit each: 5 is binary 0101 and sets the warning range and the
	// minimum. The limits are filled in even where their flag stays false.
	std::size_t present = draws.below(16);
	record.warn_present = (present & 1) != 0;
	record.warn = parse_qc_range_string(draws.pick(ranges));
	record.crit_present = (present & 2) != 0;
	record.crit = parse_qc_range_string(draws.pick(ranges));
	record.min_present = (present & 4) != 0;
	record.min = some_value(draws);
	record.max_present = (present & 8) != 0;
	record.max = some_value(draws);
	return record;
}

// Recursion ends by depth: main starts at 1 and subchecks of depth 3 get no children, so a tree
// has at most three levels, with up to two children under each node.
qc_subcheck some_subcheck(Draws &draws, int depth) {
	qc_subcheck subcheck = qc_subcheck_init();
	subcheck.output = draws.pick(texts);
	// Draws 0 to 7, so values beyond the named states occur too.
	subcheck = qc_set_subcheck_default_state(subcheck, static_cast<qc_state_enum>(draws.below(8)));
	if (draws.below(2) == 0) {
		subcheck = qc_set_subcheck_state(subcheck, static_cast<qc_state_enum>(draws.below(8)));
	}
	for (std::size_t i = draws.below(3); i > 0; --i) {
		qc_add_perfdata_to_subcheck(&subcheck, some_record(draws));
	}
	for (std::size_t i = depth < 3 ? draws.below(3) : 0; i > 0; --i) {
		qc_add_subcheck_to_subcheck(&subcheck, some_subcheck(draws, depth + 1));
	}
	return subcheck;
}

// Looks at the computed states of the top-level subchecks only; a check without subchecks passes.
bool can_count(const qc_check &check) {
	for (const qc_subcheck_list *node = check.subchecks; node != nullptr; node = node->next) {
		if (qc_compute_subcheck_state(node->subcheck) > STATE_UNKNOWN) {
			return false;
		}
	}
	return true;
}

} // namespace

int main(int argc, char **argv) {
	// A text that is no number gives 0 and so no documents.
	long documents = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 200;
	Draws draws;
	for (long i = 0; i < documents; ++i) {
		qc_check check = qc_check_init();
		check.format = static_cast<qc_output_format>(draws.below(3));
		for (std::size_t top = draws.below(5); top > 0; --top) {
			qc_add_subcheck_to_check(&check, some_subcheck(draws, 1));
		}
		// A check that fails can_count must get a summary of its own; the others get one in about
		// a third of the cases.
		if (draws.below(3) == 0 || !can_count(check)) {
			qc_add_summary(&check, draws.pick(texts));
		}
		char *document = qc_output_json(check);
		// The caller owns the returned text. puts adds the line feed that separates the documents.
		std::puts(document);
		std::free(document);
	}
	return 0;
}
