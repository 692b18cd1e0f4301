// What the plugins read: interface counters. A text is read or refused with
// a reason, and every interface read comes from a line of the text.
#include <string>

#include "fuzz_support.h"
#include "interface_counters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
	const std::string raw(reinterpret_cast<const char *>(data), size);
	const qc::Parsed<counters::Sample> sample = counters::parse_net_dev(raw);
	if (sample) {
		fuzz::require(!sample->empty(), "a parsed file lists interfaces");
		for (const auto &[name, bytes] : *sample) {
			fuzz::require(!name.empty() && raw.find(name + ":") != std::string::npos, "an interface is named in the text");
		}
	} else {
		fuzz::require(!sample.error().empty(), "a refused file has a reason");
	}
	return 0;
}
