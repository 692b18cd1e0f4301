/*
 * Reads the averages with strtod, each from where the last one ended.
 */
#include "load_averages.h"

#include <stdlib.h>

bool parse_load_averages(const char *line, double averages[3]) {
	const char *at = line;
	for (int i = 0; i < 3; ++i) {
		char *end = NULL;
		averages[i] = strtod(at, &end);
		/* The comparison is negated so that NaN fails too. */
		if (end == at || (*end != ' ' && *end != '\n' && *end != '\0') || !(averages[i] >= 0)) {
			return false;
		}
		at = end;
	}
	return true;
}
