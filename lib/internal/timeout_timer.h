// The timer behind qc_timeout_start, with an interval finer than seconds so
// that tests can time out within milliseconds.
#ifndef QCPLUGIN_INTERNAL_TIMEOUT_TIMER_H
#define QCPLUGIN_INTERNAL_TIMEOUT_TIMER_H

#include <cstdint>
#include <optional>

namespace qc {

// As qc_timeout_start(shown_seconds), but the timer fires after
// `microseconds`; 0 disarms it.
void arm_timeout(unsigned int shown_seconds, std::uint64_t microseconds);

// The microseconds until the armed timer fires, or nullopt when none is
// armed: for work that stops short of the timeout to keep what it did.
std::optional<std::uint64_t> timeout_left_microseconds();

// From now on the result is being written: a timer that fires ends the
// process with STATE_UNKNOWN and writes nothing, so no timeout line lands
// in the middle of the result.
void timer_result_writing();

// The result is out in full: a timer that fires ends the process with
// `status` and writes nothing.
void timer_result_written(int status);

// Whether timer_result_written was called: the process has spoken, and
// what goes wrong later is no result of its own.
bool result_was_written();

} // namespace qc

#endif
