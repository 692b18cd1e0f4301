// The directories of state retention, reached through directory descriptors
// so that nothing another user planted on the way is followed or trusted.
#ifndef QCPLUGIN_INTERNAL_RETENTION_DIRECTORY_H
#define QCPLUGIN_INTERNAL_RETENTION_DIRECTORY_H

#include <qcplugin/retention.h>

namespace qc {

enum class MissingLevels { no_state, create };

// The directory that holds the key's state file, walked to once per key and
// kept open for the key's later reads and writes: the prefix as the
// administrator gave it (symbolic links followed), then each level below it
// without following a symbolic link. The prefix is refused when group or
// others may write to it and it is not sticky; a level is accepted only when
// the effective user owns it and neither group nor others may write to it;
// anything else ends the process with a message naming the directory.
// Missing levels give -1 (errno ENOENT) with `no_state`; with `create` the
// prefix and its parents are made with mode 0755 and the levels below with
// 0700. A prefix that cannot be opened gives -1 with its errno with
// `no_state` and ends the process with `create`. The descriptor is the
// key's, not the caller's to close.
int state_directory(const state_key &key, MissingLevels missing);

// As state_directory, a descriptor of the caller's own to close.
int open_state_directory(const state_key &key, MissingLevels missing);

} // namespace qc

#endif
