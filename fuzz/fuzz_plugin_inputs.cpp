// What the plugins read: interface counters and their stored line. A stored
// line decodes to what encoding it again gives back.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "interface_counters.h"

namespace {

bool same(const counters::Sample &a, const counters::Sample &b) {
	if (a.size() != b.size()) {
		return false;
	}
	for (const auto &[name, counters] : a) {
		auto other = b.find(name);
		if (other == b.end() || other->second.received != counters.received ||
		    other->second.transmitted != counters.transmitted) {
			return false;
		}
	}
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
	std::string raw(reinterpret_cast<const char *>(data), size);

	std::string error;
	if (auto sample = counters::parse_net_dev(raw, error); sample) {
		fuzz::require(!sample->empty(), "a parsed file lists interfaces");
		fuzz::require(same(counters::decode(counters::encode(*sample)), *sample), "a sample survives its stored line");
	} else {
		fuzz::require(!error.empty(), "a refused file has a reason");
	}

	counters::Sample decoded = counters::decode(raw);
	fuzz::require(same(counters::decode(counters::encode(decoded)), decoded), "a decoded line encodes back");
	return 0;
}
