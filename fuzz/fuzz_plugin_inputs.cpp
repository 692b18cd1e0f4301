// What check_counter_rate reads from /proc/net/dev: any text either lists
// interfaces or is refused with a reason.
#include <string>

#include "fuzz_support.h"
#include "interface_counters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
	std::string raw(reinterpret_cast<const char *>(data), size);
	std::string error;
	if (auto sample = counters::parse_net_dev(raw, error); sample) {
		fuzz::require(!sample->empty(), "a parsed file lists interfaces");
	} else {
		fuzz::require(!error.empty(), "a refused file has a reason");
	}
	return 0;
}
