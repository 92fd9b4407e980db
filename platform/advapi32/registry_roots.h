// Where each predefined root's hive lies, and who may change it.
//
// HKEY_LOCAL_MACHINE is <prefix>/registry/machine.hive: readable by every user,
// changed only by the administrator (root). HKEY_CURRENT_USER is the calling
// user's own <prefix>/registry/users/<uid>/user.hive. The users' directory is
// open to every user (mode 1777) so that each can make a directory of their own
// there; a hive is only ever created or read in a directory that belongs to its
// user and that no one else may write (mode 0700 when made here), so another
// user can neither plant a file there nor take the name first. The
// administrator's own directory is made with the users' directory itself, and
// should someone else's stand in its place, it is moved aside. A user's hive of
// the layout before (users/<uid>.hive, the user's own file) moves into the
// user's directory when that is made. The caller's identity is its effective
// user id at the time of each call.
#pragma once

#include "registry_hive.h"

namespace advapi {

enum class HiveRoot { LocalMachine, CurrentUser };

// The hive of a root, for the current machine and the calling user.
Hive& HiveOf(HiveRoot root);
// Its file.
std::string HivePath(HiveRoot root);

// The rights the calling user can hold on keys of the root.
REGSAM AllowedAccess(HiveRoot root);

// Makes the directories that a hive file is to be created in, where the caller may; for a
// per-user hive its user's own directory, which must turn out the caller's own
// (ERROR_ACCESS_DENIED, and a line in the machine's log, when another user's is in the way).
LONG PrepareHiveDirectory(const std::string& hivePath, bool perUser);

// Whether a per-user hive may be read from its directory: ERROR_FILE_NOT_FOUND when there is
// none yet (or, for the administrator, another user's that the first write moves aside).
LONG CheckHiveDirectory(const std::string& hivePath);

} // namespace advapi
