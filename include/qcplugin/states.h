/* Result states of a check, their names, and the precedence by which two of
 * them combine. The values double as the exit codes of a plugin. */
#ifndef QCPLUGIN_STATES_H
#define QCPLUGIN_STATES_H

#include <qcplugin/compiler.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A result state. Values outside 0 to 4 are stored and combined as they are;
 * no operation rejects them. */
typedef enum state_enum QC_ENUM_U32 {
	STATE_OK = 0,
	STATE_WARNING = 1,
	STATE_CRITICAL = 2,
	STATE_UNKNOWN = 3,
	STATE_DEPENDENT = 4
} qc_state_enum;

/* The name of a state: "OK", "WARNING", "CRITICAL", "UNKNOWN", "DEPENDENT";
 * "UNKNOWN" for any other value. A constant text, not to be released. */
QC_API const char *state_text(int result);

/* Parses a state name: "OK", "WARNING", "CRITICAL", "UNKNOWN" in any letter
 * case, or exactly "0" to "3". Gives the state, or -1 (ERROR) for any other
 * text, NULL included. */
QC_API int qc_translate_state(const char *state_text);

/* The more severe of two states, in the order
 * OK < DEPENDENT < UNKNOWN < WARNING < CRITICAL (not the numeric order).
 * A value outside the five loses against each of them; of two such values
 * the larger one wins. */
static inline qc_state_enum max_state_alt(qc_state_enum a, qc_state_enum b) {
	if (a == STATE_CRITICAL || b == STATE_CRITICAL) {
		return STATE_CRITICAL;
	}
	if (a == STATE_WARNING || b == STATE_WARNING) {
		return STATE_WARNING;
	}
	if (a == STATE_UNKNOWN || b == STATE_UNKNOWN) {
		return STATE_UNKNOWN;
	}
	if (a == STATE_DEPENDENT || b == STATE_DEPENDENT) {
		return STATE_DEPENDENT;
	}
	if (a == STATE_OK || b == STATE_OK) {
		return STATE_OK;
	}
	return a > b ? a : b;
}

#ifdef __cplusplus
}
#endif

#endif
