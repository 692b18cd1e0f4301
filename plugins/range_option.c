/*
 * Checks a range text strictly, then leaves its conversion to parse_qc_range_string.
 * parse_range_option splits a NUL-terminated copy at the first colon and has is_number test each
 * bound given; `range` is written only after every test has passed.
 */
#include "range_option.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <qcplugin/utils_base.h>

/* Whether the `length` bytes at `text` are one finite number and nothing else. */
static bool is_number(const char *text, size_t length, double *value) {
	if (length == 0 || length >= 64) {
		return false;
	}
	char copy[64];
	memcpy(copy, text, length);
	copy[length] = '\0';
	char *end = NULL;
	*value = strtod(copy, &end);
	return end == copy + length && isfinite(*value);
}

bool parse_range_option(const char *text, size_t length, qc_range *range) {
	char copy[128];
	/* A NUL inside would make the string functions below judge a shorter text than the caller
	   gave. */
	if (length >= sizeof copy || memchr(text, '\0', length) != NULL) {
		return false;
	}
	memcpy(copy, text, length);
	copy[length] = '\0';
	const char *bounds = copy[0] == '@' ? copy + 1 : copy;
	const char *colon = strchr(bounds, ':');
	const char *upper = colon != NULL ? colon + 1 : bounds;
	double lower_value = 0;
	double upper_value = 0;
	bool lower_finite = colon == NULL || !(colon - bounds == 1 && bounds[0] == '~');
	if (colon != NULL && lower_finite && !is_number(bounds, (size_t)(colon - bounds), &lower_value)) {
		return false;
	}
	bool upper_finite = *upper != '\0';
	if (upper_finite && !is_number(upper, strlen(upper), &upper_value)) {
		return false;
	}
	if (colon == NULL && !upper_finite) {
		return false; /* an empty text or a lone "@" names no range */
	}
	/* Without a colon the lower bound is 0, so "-5" is refused here, while "~:-5" has no finite
	   lower bound and passes. */
	if (lower_finite && upper_finite && upper_value < lower_value) {
		return false;
	}
	*range = parse_qc_range_string(copy);
	return true;
}
