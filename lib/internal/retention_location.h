// Where a key's state file lies, with the end of its prefix kept: the
// directory code opens the levels below it one by one, and the plugin's name
// may hold slashes of its own, so a joined path could not be taken apart
// again with certainty.
#ifndef QCPLUGIN_INTERNAL_RETENTION_LOCATION_H
#define QCPLUGIN_INTERNAL_RETENTION_LOCATION_H

#include <cstddef>
#include <sys/types.h>

#include <qcplugin/retention.h>

namespace qc {

// Where a key's state file lies: its directory "PREFIX/EUID/PLUGIN" and where
// the prefix ends in it, so that the directory code opens the levels below
// the prefix (the user's, the plugin's) one by one without taking the path
// apart again. Trivial to destroy, as the session that keeps it is a global:
// a destructor would tie the library to the C++ runtime's exit handlers.
struct StateLocation {
	// The directory of the state file, from malloc; its holder releases it
	// with free.
	char *directory = nullptr;
	// The length of the prefix that `directory` starts with.
	std::size_t prefix_length = 0;
	// The effective user, whose own each level below the prefix must be.
	uid_t user = 0;
};

// Where the state file of `key` lies for this process: below the prefix that
// its environment chooses, its effective user's level and the key's plugin.
// The directory is NULL when out of memory.
StateLocation locate_state(const state_key &key);

// Where the state file of a key that the library did not make lies: in the
// directory its own `_filename` names, whose prefix ends before the user's
// level. A key without a file name lies where locate_state puts it. The
// directory is NULL when out of memory.
StateLocation locate_state_of_file(const state_key &key);

// "DIRECTORY/NAME", the path of the file `name` at `location`; the caller
// releases it with free. NULL when out of memory.
char *location_path(const StateLocation &location, const char *name);

} // namespace qc

#endif
