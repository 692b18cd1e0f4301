// The result tree: building it from the bottom up and deriving its state.
#include <cstddef>
#include <cstdlib>

#include <qcplugin/output.h>
#include <qcplugin/perfdata.h>
#include <qcplugin/states.h>

#include "internal/fatal.h"
#include "internal/list_tail_hint.h"
#include "internal/result_tree_arena.h"
#include "internal/walk_stack.h"

namespace {

// A list node as the library allocates it, with the hint to its list's
// last node, so an append does not walk the list.
using TreeNode = qc::HintedNode<qc_subcheck_list>;

// Tree nodes are never released. They are carved out of chunks that a
// global list keeps reachable, so leak checkers see them as live memory
// until the process ends, and an add costs no allocator call most times.
// The nodes of a chunk follow its header.
struct Chunk {
	Chunk *previous;
	std::size_t capacity;
	std::size_t used;

	TreeNode *nodes() { return reinterpret_cast<TreeNode *>(this + 1); }
};
static_assert(sizeof(Chunk) % alignof(TreeNode) == 0);

constexpr std::size_t first_chunk_nodes = 16;
constexpr std::size_t largest_chunk_nodes = 65536;

Chunk *newest_chunk = nullptr;

TreeNode *allocate_node(const char *operation) {
	if (newest_chunk == nullptr || newest_chunk->used == newest_chunk->capacity) {
		std::size_t capacity = newest_chunk == nullptr ? first_chunk_nodes : newest_chunk->capacity * 2;
		if (capacity > largest_chunk_nodes) {
			capacity = largest_chunk_nodes;
		}
		auto *chunk = static_cast<Chunk *>(std::calloc(1, sizeof(Chunk) + capacity * sizeof(TreeNode)));
		if (chunk == nullptr) {
			QC_FATAL_AT(node_no_memory, operation);
		}
		chunk->previous = newest_chunk;
		chunk->capacity = capacity;
		newest_chunk = chunk;
	}
	return &newest_chunk->nodes()[newest_chunk->used++];
}

void append_subcheck(qc_subcheck_list *&head, const qc_subcheck &subcheck, const char *operation) {
	if (subcheck.output == nullptr) {
		QC_FATAL_AT(subcheck_output_null, operation);
	}
	TreeNode *added = allocate_node(operation);
	added->node.subcheck = subcheck;
	if (head == nullptr) {
		head = &added->node;
		added->last = head;
		return;
	}
	TreeNode &first = qc::hinted(head);
	qc::list_end(first)->next = &added->node;
	first.last = &added->node;
}

} // namespace

void qc::release_all_tree_nodes() {
	while (newest_chunk != nullptr) {
		Chunk *previous = newest_chunk->previous;
		std::free(newest_chunk);
		newest_chunk = previous;
	}
}

namespace {

[[noreturn]] void walk_exhausted() { QC_FATAL_AT(node_no_memory, "qc_compute_subcheck_state"); }

// `result` combined with the computed state of every subcheck in the list
// that starts at `first`. max_state_alt is the maximum of a total order, so
// the states may be combined in any order: the walk visits each node once,
// keeps the unvisited siblings and children on a stack, and skips the
// subtrees below an explicit state.
qc_state_enum combine_with_list(qc_state_enum result, const qc_subcheck_list *first) {
	qc::WalkStack<const qc_subcheck_list *> pending(walk_exhausted);
	if (first != nullptr) {
		pending.push(first);
	}
	while (!pending.empty()) {
		const qc_subcheck_list *node = pending.top();
		pending.pop();
		if (node->next != nullptr) {
			pending.push(node->next);
		}
		const qc_subcheck &child = node->subcheck;
		if (child.state_set_explicitly) {
			result = max_state_alt(result, child.state);
			continue;
		}
		result = max_state_alt(result, child.default_state);
		if (child.subchecks != nullptr) {
			pending.push(child.subchecks);
		}
	}
	return result;
}

} // namespace

extern "C" {

qc_check qc_check_init(void) {
	qc_check check{};
	check.format = ICINGA2_FORMAT;
	return check;
}

qc_subcheck qc_subcheck_init(void) {
	qc_subcheck subcheck{};
	subcheck.state = STATE_OK;
	subcheck.default_state = STATE_UNKNOWN;
	return subcheck;
}

int qc_add_subcheck_to_check(qc_check *check, qc_subcheck sc) {
	if (check == nullptr) {
		QC_FATAL_AT(check_null, "qc_add_subcheck_to_check");
	}
	append_subcheck(check->subchecks, sc, "qc_add_subcheck_to_check");
	return 0;
}

int qc_add_subcheck_to_subcheck(qc_subcheck *check, qc_subcheck sc) {
	if (check == nullptr) {
		QC_FATAL_AT(parent_null, "qc_add_subcheck_to_subcheck");
	}
	append_subcheck(check->subchecks, sc, "qc_add_subcheck_to_subcheck");
	return 0;
}

void qc_add_summary(qc_check *check, const char *summary) {
	if (check == nullptr) {
		QC_FATAL_AT(check_null, "qc_add_summary");
	}
	check->summary = summary;
}

qc_subcheck qc_set_subcheck_state(qc_subcheck check, qc_state_enum state) {
	check.state = state;
	check.state_set_explicitly = true;
	return check;
}

qc_subcheck qc_set_subcheck_default_state(qc_subcheck check, qc_state_enum state) {
	check.default_state = state;
	return check;
}

qc_state_enum qc_compute_subcheck_state(qc_subcheck check) {
	if (check.state_set_explicitly) {
		return check.state;
	}
	return combine_with_list(check.default_state, check.subchecks);
}

qc_state_enum qc_compute_check_state(qc_check check) {
	if (check.subchecks == nullptr) {
		return STATE_UNKNOWN; // nothing was checked; OK would hide that
	}
	return combine_with_list(STATE_OK, check.subchecks);
}

void qc_add_perfdata_to_subcheck(qc_subcheck *check, qc_perfdata pd) {
	if (check == nullptr) {
		QC_FATAL_AT(subcheck_null, "qc_add_perfdata_to_subcheck");
	}
	if (check->perfdata == nullptr) {
		check->perfdata = pd_list_init();
	}
	pd_list_append(check->perfdata, pd);
}

} // extern "C"
