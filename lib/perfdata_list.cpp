// Lists of performance-data records.
#include <cstdlib>

#include <qcplugin/perfdata.h>

#include "internal/fatal.h"
#include "internal/list_tail_hint.h"
#include "internal/perfdata_text.h"

namespace {

// A list node as the library allocates it, with the hint to the last node
// reached from it, so an append does not walk the list.
using ListNode = qc::HintedNode<pd_list>;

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
	ListNode &anchor = qc::hinted(pdl);
	pd_list *last = qc::list_end(anchor);
	if (!is_empty_slot(last)) {
		last->next = new_node();
		last = last->next;
	}
	last->data = pd;
	anchor.last = last;
}

void pd_list_free(pd_list *pdl) {
	while (pdl != nullptr) {
		pd_list *next = pdl->next;
		std::free(&qc::hinted(pdl));
		pdl = next;
	}
}

char *pd_list_to_string(pd_list pd) {
	qc::TextBuffer text;
	qc::append_list(text, pd);
	return text.release();
}

} // extern "C"
