// Lists of performance-data records.
#include <cstdlib>
#include <type_traits>

#include <qcplugin/perfdata.h>

#include "internal/fatal.h"
#include "internal/perfdata_text.h"

namespace {

// A list node as the library allocates it: the public node first, then a
// hint to the last node reached from it, so an append does not walk the
// list. The hint is only a starting point: the walk goes on from it to the
// real end, so nodes linked by other means are still found.
struct ListNode {
	pd_list node;
	pd_list *last;
};
static_assert(std::is_standard_layout_v<ListNode>);

ListNode *as_list_node(pd_list *node) { return reinterpret_cast<ListNode *>(node); }

pd_list *new_node() {
	auto *allocated = static_cast<ListNode *>(std::calloc(1, sizeof(ListNode)));
	if (allocated == nullptr) {
		QC_FATAL(calloc_failed);
	}
	return &allocated->node;
}

bool is_empty_slot(const pd_list *node) { return node->data.value.type == PD_TYPE_NONE; }

} // namespace

namespace qc {

void append_list(TextBuffer &out, const pd_list &first, WalkStack<std::size_t> *record_ends) {
	if (is_empty_slot(&first)) {
		QC_FATAL_AT(list_without_record, "pd_list_to_string");
	}
	for (const pd_list *node = &first; node != nullptr; node = node->next) {
		if (node != &first) {
			out.append(' ');
		}
		append_record(out, node->data);
		if (record_ends != nullptr) {
			record_ends->push(out.size());
		}
	}
}

} // namespace qc

extern "C" {

pd_list *pd_list_init(void) { return new_node(); }

void pd_list_append(pd_list *pdl, qc_perfdata pd) {
	if (pdl == nullptr) {
		QC_FATAL_AT(list_null, "pd_list_append");
	}
	if (is_empty_slot(pdl)) {
		pdl->data = pd;
		return;
	}
	ListNode *anchor = as_list_node(pdl);
	pd_list *last = anchor->last != nullptr ? anchor->last : pdl;
	while (last->next != nullptr) {
		last = last->next;
	}
	if (!is_empty_slot(last)) {
		last->next = new_node();
		last = last->next;
	}
	last->data = pd;
	anchor->last = last;
}

void pd_list_free(pd_list *pdl) {
	while (pdl != nullptr) {
		pd_list *next = pdl->next;
		std::free(as_list_node(pdl));
		pdl = next;
	}
}

char *pd_list_to_string(pd_list pd) {
	qc::TextBuffer text;
	qc::append_list(text, pd);
	return text.release();
}

} // extern "C"
