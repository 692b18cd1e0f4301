// Reading the state file with the reason when nothing is taken back, for the
// callers that must not take a file they could not read for no state.
#ifndef QCPLUGIN_INTERNAL_RETENTION_READING_H
#define QCPLUGIN_INTERNAL_RETENTION_READING_H

#include <qcplugin/retention.h>

namespace qc {

enum class StateRead {
	missing,  // no state file (nor a level of its directory)
	rejected, // something stands there that is not taken back: another
		  // format or data version, a time in the future, a file that
		  // ends early, or no regular file of the effective user's
	taken,    // the data is the key's state data
	failed,   // it could not be read: the reason is in `error`
};

struct StateReadOutcome {
	StateRead result = StateRead::missing;
	int error = 0;                // errno of a failed read
	const char *name = nullptr;   // the file's name in the key's directory
};

// Reads the key's state file as vx_state_read does: the data, when taken,
// is attached to the key, and earlier data is released in every case. A
// derived key whose file is missing takes over the file its command line
// had before the entries' boundaries counted: read once, that file is
// linked to the key's own name, and stays for other command lines that
// shared it. Ends the process only when memory is exhausted or a directory
// is refused.
StateReadOutcome read_state(state_key &key);

} // namespace qc

#endif
