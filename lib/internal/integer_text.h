// The integer test shared by is_integer and the range parser.
#ifndef QCPLUGIN_INTERNAL_INTEGER_TEXT_H
#define QCPLUGIN_INTERNAL_INTEGER_TEXT_H

#include <cstddef>

namespace qc {

// Whether the `length` bytes at `text` hold only "-0123456789 " and read, as
// strtol in base 10 reads them, as a value of a 32-bit int. The byte at
// text[length] must not be a digit (a NUL or a ":"), so that strtol stops
// within the part.
bool is_integer_part(const char *text, std::size_t length);

} // namespace qc

#endif
