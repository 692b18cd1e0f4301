// The renderer's one pass over a check, and the places in its text that the
// limited rendering cuts at. Without marks the pass writes the text alone;
// with them it also notes where each subcheck line and each record ends, so
// that a text too long for a limit is put together from pieces of this one
// rendering instead of being rendered again per line left out.
#ifndef QCPLUGIN_INTERNAL_RENDER_MARKS_H
#define QCPLUGIN_INTERNAL_RENDER_MARKS_H

#include <cstddef>

#include <qcplugin/output.h>
#include "text_buffer.h"
#include "walk_stack.h"

namespace qc {

// A subcheck's line in the multi-line layout, or its " - output" piece in
// the classic one.
struct LineMark {
	std::size_t start; // its first tab, or the " - " of the piece
	std::size_t end;   // after its newline, or after the piece
	std::size_t depth; // 1 at the top level
	bool problem;      // its computed state is not OK
	bool dropped;      // left out by the limited rendering
};

struct RenderMarks {
	RenderMarks();
	WalkStack<LineMark> lines;             // in the order of the text
	WalkStack<std::size_t> record_ends;    // after each record, in the order of the text
	std::size_t first_line_end = 0;        // before the newline or piece that follows it
	std::size_t perfdata_start = 0;        // the "|"; the text's end without records
};

// Appends qc_fmt_output's text of `check` to `out`; with `marks`, notes the
// places above. Ends the process as qc_fmt_output does.
void render_check(TextBuffer &out, const qc_check &check, RenderMarks *marks);

// Reads the limit that qc_exit applies from the environment: true and the
// number of bytes in *limit when one is set and sensible.
bool output_limit_from_environment(std::size_t *limit);

} // namespace qc

#endif
