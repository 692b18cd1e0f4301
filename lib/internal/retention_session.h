// What the library keeps beside the enabled state key while a plugin runs,
// so that the key's reads and writes walk its directories once and ask the
// system for the effective user once.
#ifndef QCPLUGIN_INTERNAL_RETENTION_SESSION_H
#define QCPLUGIN_INTERNAL_RETENTION_SESSION_H

#include <cstddef>
#include <ctime>
#include <sys/types.h>

#include <qcplugin/retention.h>

#include "internal/retention_location.h"

namespace qc {

// Room for a key derived from the command line: 40 hex digits and a NUL.
constexpr std::size_t derived_key_size = 41;

struct StateSession {
	const state_key *key = nullptr;
	// Where the key's file lies, with the effective user when the key was
	// enabled: the one in its path.
	StateLocation location;
	// For a key derived from the command line: the name that libraries
	// before the arguments' boundaries counted gave it, empty otherwise.
	char earlier_name[derived_key_size] = {};
	// The key's directory once a read or write reached it; the session's.
	// A run that lasts seconds keeps it: a directory moved meanwhile gets
	// the run's writes where its reads came from.
	int directory = -1;
	// Whether the state file's last change below is known; -1 for none.
	bool file_checked = false;
	std::time_t file_changed = -1;
};

// Starts the session of `key`, whose file lies at `location` (the session
// takes over its directory, and `location` is left without one), ending the
// one before; `earlier_name` (copied) may be NULL.
void start_state_session(const state_key &key, StateLocation &location, const char *earlier_name);

// The session of `key`. A key that vx_enable_state did not make (one built
// by hand) gets a fresh session in the directory its own file name names
// (locate_state_of_file).
StateSession &state_session(const state_key &key);

} // namespace qc

#endif
