#include "internal/c_numbers.h"

#include <atomic>
#include <cstdlib>

#include "internal/fatal.h"

namespace {

constexpr locale_t no_locale{};

// Made on first use, so a plugin that converts no number pays nothing at
// start-up. An atomic pointer rather than a function-local static: the guard
// of such a static lives in the C++ runtime, which C plugins do not link.
constinit std::atomic<locale_t> made_c_locale{no_locale};

} // namespace

namespace qc {

locale_t c_locale() {
	locale_t made = made_c_locale.load(std::memory_order_acquire);
	if (made != no_locale) {
		return made;
	}
	locale_t fresh = newlocale(LC_ALL_MASK, "C", no_locale);
	if (fresh == no_locale) {
		QC_FATAL(no_memory);
	}
	// Two threads may make one at once: the first to store it wins.
	if (!made_c_locale.compare_exchange_strong(made, fresh, std::memory_order_acq_rel)) {
		freelocale(fresh);
		return made;
	}
	return fresh;
}

double read_double(const char *text, char **end) { return strtod_l(text, end, c_locale()); }

long read_long(const char *text, char **end, int base) { return strtol_l(text, end, base, c_locale()); }

long long read_long_long(const char *text, char **end, int base) { return strtoll_l(text, end, base, c_locale()); }

unsigned long read_unsigned_long(const char *text, char **end, int base) {
	return strtoul_l(text, end, base, c_locale());
}

} // namespace qc
