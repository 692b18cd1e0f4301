// The temporary files through which a state file is replaced, and the
// removal of those that killed writers left behind.
#ifndef QCPLUGIN_INTERNAL_RETENTION_TEMPORARY_FILES_H
#define QCPLUGIN_INTERNAL_RETENTION_TEMPORARY_FILES_H

#include <climits>
#include <cstddef>
#include <ctime>
#include <sys/types.h>

namespace qc {

// Room for a temporary name: one directory entry.
constexpr std::size_t temporary_name_size = NAME_MAX + 1;

// Creates a new, empty temporary file "KEY.XXXXXX" (six letters or digits)
// for `key_name` in `directory`, writes its name into `name` and gives its
// descriptor, or -1 when none can be made.
int create_temporary_file(int directory, const char *key_name, char (&name)[temporary_name_size]);

// Whether a write at `now` looks for stale temporary files, the key's state
// file having last changed at `state_file_changed` (-1: there is none): when
// there is none, or it changed in an earlier clock hour. So the key's first
// write in each hour looks, and every write after a pause of an hour.
bool stale_temporary_files_due(std::time_t state_file_changed, std::time_t now);

// Removes what writers that were killed left behind: the regular files of
// `user` in `directory` named as temporary files of `key_name` and not
// changed for an hour. Nothing else is touched, and a failure only leaves
// the files where they are.
void remove_stale_temporary_files(int directory, const char *key_name, uid_t user);

} // namespace qc

#endif
