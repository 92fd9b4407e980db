// Where each predefined root's hive lies, and who may change it.
//
// HKEY_LOCAL_MACHINE is <prefix>/registry/machine.hive: readable by every user,
// changed only by the administrator (root). HKEY_CURRENT_USER is the calling
// user's own <prefix>/registry/users/<uid>.hive, mode 0600, in a directory
// that every user may add to but where no one may remove another's file. The
// caller's identity is its effective user id at the time of each call.
#pragma once

#include "registry_hive.h"

namespace advapi {

enum class HiveRoot { LocalMachine, CurrentUser };

// The hive of a root, for the current machine and the calling user.
Hive& HiveOf(HiveRoot root);

// The rights the calling user can hold on keys of the root.
REGSAM AllowedAccess(HiveRoot root);

// Creates the registry's directories where the caller may (called before a first write).
void PrepareRegistryDirectories();

} // namespace advapi
