// Release of all result-tree nodes at once, for fuzzers that build millions
// of trees in one process. Not part of the library's interface: every tree
// made so far becomes invalid.
#ifndef QCPLUGIN_INTERNAL_RESULT_TREE_ARENA_H
#define QCPLUGIN_INTERNAL_RESULT_TREE_ARENA_H

namespace qc {

void release_all_tree_nodes();

} // namespace qc

#endif
