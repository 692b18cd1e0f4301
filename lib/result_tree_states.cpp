// The computed states of a tree's subchecks, made in one walk.
#include "internal/result_tree_states.h"

#include <qcplugin/output.h>
#include <qcplugin/states.h>

#include "internal/fatal.h"

namespace {

// A subcheck whose children are still being visited.
struct OpenSubcheck {
	const qc_subcheck *subcheck;
	const qc_subcheck_list *next_child;
	std::size_t position;   // of its state in line order
	qc_state_enum combined; // its default state and the states of the children done so far
};

} // namespace

namespace qc {

void StateCounts::add(qc_state_enum state) {
	if (state <= STATE_UNKNOWN) {
		++counts_[state];
	} else {
		uncountable_ = true;
	}
}

void StateCounts::append_to(TextBuffer &out) const {
	if (uncountable_) {
		QC_FATAL(unknown_summary_state);
	}
	out.appendf("ok=%u, warning=%u, critical=%u, unknown=%u", counts_[STATE_OK], counts_[STATE_WARNING],
		    counts_[STATE_CRITICAL], counts_[STATE_UNKNOWN]);
}

TreeStates::TreeStates(const qc_check &check, bool every_line)
	: in_line_order_(fatal<Fatal::formatting_failed>),
	  check_state_(check.subchecks == nullptr ? STATE_UNKNOWN : STATE_OK) {
	if (every_line) {
		compute_every_line(check);
		return;
	}
	// Without lines below them, the subtrees under an explicit state need
	// not be visited, and no place is kept per subcheck.
	for (const qc_subcheck_list *top = check.subchecks; top != nullptr; top = top->next) {
		add_top_level(qc_compute_subcheck_state(top->subcheck));
	}
}

void TreeStates::add_top_level(qc_state_enum state) {
	top_level_counts_.add(state);
	check_state_ = max_state_alt(check_state_, state);
}

// A subcheck's state is known once all its children are done: the walk
// reserves its place in line order when it opens the subcheck, and fills it
// in when it closes it, handing the state on to the parent. A leaf's state
// is its own, so leaves are neither opened nor given a place.
void TreeStates::compute_every_line(const qc_check &check) {
	WalkStack<OpenSubcheck> open(fatal<Fatal::formatting_failed>);
	auto open_subcheck = [&](const qc_subcheck &subcheck) {
		open.push({&subcheck, subcheck.subchecks, in_line_order_.size(), subcheck.default_state});
		in_line_order_.push(subcheck.default_state);
	};
	for (const qc_subcheck_list *top = check.subchecks; top != nullptr; top = top->next) {
		if (top->subcheck.subchecks == nullptr) {
			add_top_level(leaf_state(top->subcheck));
			continue;
		}
		std::size_t top_position = in_line_order_.size();
		open_subcheck(top->subcheck);
		while (!open.empty()) {
			OpenSubcheck &current = open.top();
			if (const qc_subcheck_list *child = current.next_child; child != nullptr) {
				current.next_child = child->next;
				if (child->subcheck.subchecks == nullptr) {
					current.combined = max_state_alt(current.combined, leaf_state(child->subcheck));
				} else {
					open_subcheck(child->subcheck);
				}
				continue;
			}
			const qc_subcheck &subcheck = *current.subcheck;
			qc_state_enum state = subcheck.state_set_explicitly ? subcheck.state : current.combined;
			in_line_order_[current.position] = state;
			open.pop();
			if (!open.empty()) {
				open.top().combined = max_state_alt(open.top().combined, state);
			}
		}
		add_top_level(in_line_order_[top_position]);
	}
}

} // namespace qc
