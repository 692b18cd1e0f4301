// The one session of the process: state retention has one key at a time,
// the context's.
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "internal/fatal.h"
#include "internal/retention_access.h"
#include "internal/retention_session.h"

namespace {

// Caches one key's location and directory descriptor, matched by the key's address; state_session
// rebuilds it when asked about another key, and releasing the key ends it.
qc::StateSession session;

void end_session() {
	if (session.directory >= 0) {
		close(session.directory);
	}
	std::free(session.location.directory);
	session = qc::StateSession{};
}

// Runs as the state_key_released hook: without it, a new key allocated at the freed address would
// match and inherit the old key's directory.
void end_session_of(const state_key *key) {
	if (key != nullptr && key == session.key) {
		end_session();
	}
}

} // namespace

namespace qc {

void start_state_session(const state_key &key, StateLocation &location, const char *earlier_name) {
	end_session();
	session.key = &key;
	session.location = location;
	location.directory = nullptr; // the session's now
	if (earlier_name != nullptr) {
		std::strncpy(session.earlier_name, earlier_name, sizeof session.earlier_name - 1);
	}
	state_key_released = end_session_of;
}

StateSession &state_session(const state_key &key) {
	if (session.key != &key) {
		StateLocation location = locate_state_of_file(key);
		if (location.directory == nullptr) {
			QC_FATAL(no_memory);
		}
		// With no earlier name given, read_state tries no second file when the key's own is
		// missing.
		start_state_session(key, location, nullptr);
	}
	return session;
}

} // namespace qc
