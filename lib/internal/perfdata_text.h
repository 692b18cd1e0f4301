// Writers of the performance-data text forms into a growing buffer. The
// public *_to_string operations and the renderer share them, so a whole
// output is written in one pass without intermediate texts.
#ifndef QCPLUGIN_INTERNAL_PERFDATA_TEXT_H
#define QCPLUGIN_INTERNAL_PERFDATA_TEXT_H

#include <qcplugin/perfdata.h>
#include "text_buffer.h"
#include "walk_stack.h"

namespace qc {

// `operation` names the public operation whose rule a value without type breaks.
void append_value(TextBuffer &out, const qc_perfdata_value &value, const char *operation);
void append_range(TextBuffer &out, const qc_range &range);
void append_record(TextBuffer &out, const qc_perfdata &record);
// The records from `first` to the end of its list, joined by one blank.
// With `record_ends`, the end of each record in `out` is pushed onto it.
void append_list(TextBuffer &out, const pd_list &first, WalkStack<std::size_t> *record_ends = nullptr);

} // namespace qc

#endif
