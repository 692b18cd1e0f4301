// The timer behind qc_timeout_start, with an interval finer than seconds so
// that tests can time out within milliseconds.
#ifndef QCPLUGIN_INTERNAL_TIMEOUT_TIMER_H
#define QCPLUGIN_INTERNAL_TIMEOUT_TIMER_H

#include <cstdint>

namespace qc {

// As qc_timeout_start(shown_seconds), but the timer fires after
// `microseconds`; 0 disarms it.
void arm_timeout(unsigned int shown_seconds, std::uint64_t microseconds);

} // namespace qc

#endif
