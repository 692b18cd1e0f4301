// Appending to a public singly linked list (a node with a `next` pointer)
// without walking it each time: the library allocates each node with a hint
// to the last node of the list it heads. The hint is only a starting point:
// the walk goes on from it to the real end, so nodes linked by other means
// are still found.
#ifndef QCPLUGIN_INTERNAL_LIST_TAIL_HINT_H
#define QCPLUGIN_INTERNAL_LIST_TAIL_HINT_H

#include <type_traits>

namespace qc {

// A list node as the library allocates it: the public node first, so that a
// pointer to the public node is one to the whole, then the hint (NULL until
// something is appended after it).
template <class Node> struct HintedNode {
	Node node;
	Node *last;
};

// The hinted node that `node`, allocated as one, is the front of.
template <class Node> HintedNode<Node> &hinted(Node *node) {
	static_assert(std::is_standard_layout_v<HintedNode<Node>>);
	return *reinterpret_cast<HintedNode<Node> *>(node);
}

// The last node of the list that `head` heads, from its hint on.
template <class Node> Node *list_end(HintedNode<Node> &head) {
	Node *last = head.last != nullptr ? head.last : &head.node;
	while (last->next != nullptr) {
		last = last->next;
	}
	return last;
}

} // namespace qc

#endif
