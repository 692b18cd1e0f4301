// How much one run of a log tail reads before it leaves the rest to the next
// run; tests make it small to reach that with a small log.
#ifndef QCPLUGIN_INTERNAL_LOG_TAIL_BUDGET_H
#define QCPLUGIN_INTERNAL_LOG_TAIL_BUDGET_H

#include <cstdint>

namespace qc {

// What a run reads at most, in bytes, unless changed.
inline constexpr std::uint64_t default_log_tail_budget = std::uint64_t{256} << 20;

// Sets what a run reads before it stops: once it has read this many bytes
// it reads no further chunk (it reads one at least, so every run goes on).
void set_log_tail_budget(std::uint64_t bytes);

} // namespace qc

#endif
