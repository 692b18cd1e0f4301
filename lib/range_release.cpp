// Release of older ranges and threshold pairs.
#include <cstdlib>

#include <qcplugin/ranges.h>

extern "C" {

void range_free(range *r) {
	if (r != nullptr) {
		std::free(r->text);
		std::free(r);
	}
}

void thresholds_free(thresholds *pair) {
	if (pair != nullptr) {
		range_free(pair->warning);
		range_free(pair->critical);
		std::free(pair);
	}
}

} // extern "C"
