// Where a key's state file lies, kept in its parts: the directory code opens
// them level by level, and the plugin's name may hold slashes of its own, so
// a path joined from them could not be taken apart again with certainty.
#ifndef QCPLUGIN_INTERNAL_RETENTION_LOCATION_H
#define QCPLUGIN_INTERNAL_RETENTION_LOCATION_H

#include <sys/types.h>

#include <qcplugin/retention.h>

namespace qc {

// The parts of "PREFIX/EUID/PLUGIN/KEY". Trivial to destroy, as the session
// that keeps it is a global: a destructor would tie the library to the C++
// runtime's exit handlers.
struct StateLocation {
	// The prefix as the administrator gave it, from malloc; its holder
	// releases it with free.
	char *prefix = nullptr;
	// The effective user, whose level lies below the prefix.
	uid_t user = 0;
	// The key's plugin name, one level for each part between slashes; the
	// key's own text.
	const char *plugin = nullptr;
	// The key's name, that of its file; the key's own text.
	const char *key = nullptr;
};

// Where the state file of `key` lies for this process: the prefix that its
// environment chooses, its effective user, the key's plugin and name. The
// prefix is NULL when out of memory.
StateLocation locate_state(const state_key &key);

// Where the state file of a key that the library did not make lies: below
// the prefix that its own `_filename` names (the part before the user's
// level), with this process's user, the key's plugin and name. A key
// without a file name lies where locate_state puts it. The prefix is NULL
// when out of memory.
StateLocation locate_state_of_file(const state_key &key);

// "PREFIX/EUID/PLUGIN", the directory of the state file, or with `name`
// "PREFIX/EUID/PLUGIN/NAME"; the caller releases it with free. NULL when
// out of memory.
char *location_path(const StateLocation &location, const char *name);

} // namespace qc

#endif
