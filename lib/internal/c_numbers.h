// Numbers written and read as the "C" locale writes and reads them, with "."
// as the decimal point, whatever locale the plugin has set for its messages:
// performance data, range texts and state files must mean the same to every
// reader.
#ifndef QCPLUGIN_INTERNAL_C_NUMBERS_H
#define QCPLUGIN_INTERNAL_C_NUMBERS_H

#include <locale.h>

namespace qc {

// The "C" locale object, made on the first call and kept for the life of the
// process; ends the process when it cannot be made.
locale_t c_locale();

// strtod, strtol, strtoll and strtoul with the same rules, in the C locale.
double read_double(const char *text, char **end);
long read_long(const char *text, char **end, int base);
long long read_long_long(const char *text, char **end, int base);
unsigned long read_unsigned_long(const char *text, char **end, int base);

// While one lives, the printf family of the calling thread writes numbers as
// the C locale does. It switches only the thread's locale, so other threads
// and the messages around the numbers are unaffected.
class CNumberFormatting {
public:
	CNumberFormatting() : previous_(uselocale(c_locale())) {}
	~CNumberFormatting() { uselocale(previous_); }
	CNumberFormatting(const CNumberFormatting &) = delete;
	CNumberFormatting &operator=(const CNumberFormatting &) = delete;

private:
	locale_t previous_;
};

} // namespace qc

#endif
