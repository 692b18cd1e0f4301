// The byte counters of network interfaces for check_counter_rate, read from
// /proc/net/dev.
#ifndef QCPLUGIN_PLUGINS_INTERFACE_COUNTERS_H
#define QCPLUGIN_PLUGINS_INTERFACE_COUNTERS_H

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

} // namespace counters

#endif
