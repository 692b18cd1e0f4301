// The states that rendering shows: the computed state of every subcheck of a
// tree, each made once, and the counts of the top-level ones for the
// generated summary. A line thus shows what its subcheck counts as.
#ifndef QCPLUGIN_INTERNAL_RESULT_TREE_STATES_H
#define QCPLUGIN_INTERNAL_RESULT_TREE_STATES_H

#include <cstddef>

#include <qcplugin/output.h>
#include <qcplugin/states.h>

#include "text_buffer.h"
#include "walk_stack.h"

namespace qc {

class StateCounts {
public:
	void add(qc_state_enum state);
	// "ok=%u, warning=%u, critical=%u, unknown=%u". A state outside OK to
	// UNKNOWN among those added ends the process with "Unknown state in
	// get_subcheck_summary".
	void append_to(TextBuffer &out) const;

private:
	unsigned int counts_[4] = {0, 0, 0, 0};
	bool uncountable_ = false;
};

class TreeStates {
public:
	// Computes the states in one walk of the tree, without recursion. Only
	// with `every_line` are the states of all subchecks kept for their
	// lines; otherwise those of the top-level ones alone are made.
	TreeStates(const qc_check &check, bool every_line);
	TreeStates(const TreeStates &) = delete;
	TreeStates &operator=(const TreeStates &) = delete;

	// As qc_compute_check_state gives it.
	[[nodiscard]] qc_state_enum check_state() const { return check_state_; }
	// The computed states of the top-level subchecks.
	[[nodiscard]] const StateCounts &top_level_counts() const { return top_level_counts_; }
	// The computed state of `subcheck`, the next subcheck in the order of
	// the subcheck lines: depth first, each parent before its children.
	qc_state_enum next_in_line_order(const qc_subcheck &subcheck) {
		return subcheck.subchecks == nullptr ? leaf_state(subcheck) : in_line_order_[read_++];
	}

private:
	// The computed state of a subcheck without children.
	static qc_state_enum leaf_state(const qc_subcheck &subcheck) {
		return subcheck.state_set_explicitly ? subcheck.state : subcheck.default_state;
	}
	void add_top_level(qc_state_enum state);
	void compute_every_line(const qc_check &check);

	WalkStack<qc_state_enum> in_line_order_; // of the subchecks with children
	std::size_t read_ = 0;
	qc_state_enum check_state_;
	StateCounts top_level_counts_;
};

} // namespace qc

#endif
