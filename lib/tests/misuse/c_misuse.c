/* Misuses of the C interface that must not compile without a warning, one
 * case per MISUSE_<case> macro; with SOUND defined each case holds its sound
 * form, which must compile cleanly. */
#include <qcplugin/strict_range.h>
#include <qcplugin/unit_parsing.h>

#if defined(SOUND)
#define MISUSE 0
#else
#define MISUSE 1
#endif

int main(void) {
	int used = 0;
#if defined(MISUSE_parse_size_dropped)
	unsigned long long bytes = 0;
#if MISUSE
	qc_parse_size("10G", &bytes);
#else
	used = qc_parse_size("10G", &bytes) == QC_UNIT_OK;
#endif
	used += bytes > 0;
#elif defined(MISUSE_parse_duration_dropped)
	double seconds = 0;
#if MISUSE
	qc_parse_duration("5m", &seconds);
#else
	used = qc_parse_duration("5m", &seconds) == QC_UNIT_OK;
#endif
	used += seconds > 0;
#elif defined(MISUSE_parse_range_dropped)
	qc_range range = {0};
#if MISUSE
	qc_parse_range_strict("10:5", &range);
#else
	used = qc_parse_range_strict("10:5", &range) == QC_RANGE_OK;
#endif
	used += range.alert_on;
#else
#error "no case selected"
#endif
	return used;
}
