// Writers of the performance-data text forms into a growing buffer. The
// public *_to_string operations and the renderer share them, so a whole
// output is written in one pass without intermediate texts.
#ifndef QCPLUGIN_INTERNAL_PERFDATA_TEXT_H
#define QCPLUGIN_INTERNAL_PERFDATA_TEXT_H

#include <cstddef>

#include <qcplugin/perfdata.h>
#include "decimal_digits.h"
#include "fixed_decimal.h"
#include "text_buffer.h"
#include "walk_stack.h"

namespace qc {

// Room for the text of any value: "%f" writes up to 309 digits of a
// double before the point, a sign, the point and six decimals.
inline constexpr std::size_t value_room = 320;
// Room for the text of any range: "@", a start and ":", an end.
inline constexpr std::size_t range_room = 2 * value_room + 2;

// The texts written into room made beforehand (see write_text): each
// returns the place after what it wrote. `operation` names the public
// operation whose rule a value without type breaks.

// Any value, doubles with printf; ends the process for a value without type.
char *write_value_with_printf(char *to, const qc_perfdata_value &value, const char *operation);
// The same, with integers and doubles of everyday size (nearly every value)
// written inline.
inline char *write_value(char *to, const qc_perfdata_value &value, const char *operation) {
	if (value.type == PD_TYPE_INT) {
		return write_integer(to, value.pd_int);
	}
	if (value.type == PD_TYPE_DOUBLE) {
		if (std::size_t length = write_fixed_decimal(value.pd_double, to); length != 0) {
			return to + length;
		}
	}
	return write_value_with_printf(to, value, operation);
}
char *write_range(char *to, const qc_range &range);

// The same texts appended to a buffer.
void append_value(TextBuffer &out, const qc_perfdata_value &value, const char *operation);
void append_range(TextBuffer &out, const qc_range &range);
void append_record(TextBuffer &out, const qc_perfdata &record);
// The records from `first` to the end of its list, joined by one blank.
// With `record_ends`, the end of each record in `out` is pushed onto it.
void append_list(TextBuffer &out, const pd_list &first, WalkStack<std::size_t> *record_ends = nullptr);

} // namespace qc

#endif
