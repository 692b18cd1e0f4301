// The byte counters of network interfaces for check_counter_rate, read from
// /proc/net/dev, and the bounded read of a file a plugin is told to read.
#ifndef QCPLUGIN_PLUGINS_INTERFACE_COUNTERS_H
#define QCPLUGIN_PLUGINS_INTERFACE_COUNTERS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <qcplugin/qcplugin.hpp>

namespace counters {

struct Counters {
	std::uint64_t received = 0;
	std::uint64_t transmitted = 0;
};

// Counters by interface name.
using Sample = std::map<std::string, Counters>;

// The interface lines of /proc/net/dev text, after its two heading lines:
// "NAME: RX-BYTES (7 more) TX-BYTES ...". The reason instead when a line
// holds no counters or the text lists no interface.
qc::Parsed<Sample> parse_net_dev(std::string_view text);

// The most check_counter_rate reads of its file: /proc/net/dev gives some
// 130 bytes an interface, so this holds about 60,000 of them.
inline constexpr std::size_t net_dev_limit = std::size_t{8} << 20;

// The whole text of the file at `path`, read through its end, which /proc
// files only show that way; the reason instead when it cannot be read
// ("cannot read PATH: REASON"), also once it holds more than `limit` bytes,
// so that /dev/zero or a growing file cannot exhaust the memory.
qc::Parsed<std::string> read_bounded_file(const std::string &path, std::size_t limit);

} // namespace counters

#endif
