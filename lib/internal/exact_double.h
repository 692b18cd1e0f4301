// Doubles written as they are: the shortest decimal text that reads back as
// the same double, in the C locale, for formats that take any precision
// (JSON, metric samples) where "%f" would round.
#ifndef QCPLUGIN_INTERNAL_EXACT_DOUBLE_H
#define QCPLUGIN_INTERNAL_EXACT_DOUBLE_H

#include "text_buffer.h"

namespace qc {

// Appends a finite `value` as "%.15g", "%.16g" or "%.17g" writes it, the
// first that reads back exactly ("0.1", "1e+300", "-0", "5e-324"): a JSON
// number and a sample value alike.
void append_exact_double(TextBuffer &out, double value);

} // namespace qc

#endif
