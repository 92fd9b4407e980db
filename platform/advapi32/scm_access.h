// Who may do what with the service control manager and its services.
//
// Any user may connect to the manager, list the services and query them; only
// the administrator (root) may create, change, delete, start, stop or pause
// services. The client checks a handle's access before it asks the daemon, as
// Windows does; the daemon checks the same again against the caller's real
// identity, so a client that claims more than it may hold gains nothing.
#pragma once

#include <windows.h>

#include <string>

namespace advapi {

enum class ScObject { Manager, Service };

// The object's own rights for the generic ones (GENERIC_READ and the rest) in an access mask.
DWORD MapGenericAccess(ScObject object, DWORD access);

// Every right the caller may hold on an object of the kind.
DWORD RightsOfCaller(ScObject object, bool administrator);

// The access a handle opened with the desired access gets; false (ERROR_ACCESS_DENIED) when
// some of it is refused. MAXIMUM_ALLOWED asks for all the caller may hold; a manager handle
// always grants SC_MANAGER_CONNECT.
bool GrantAccess(ScObject object, DWORD desired, bool administrator, DWORD& granted);

// True when a handle's access, as claimed, holds the right and the caller may hold all it claims.
bool HoldsRight(ScObject object, DWORD claimed, DWORD right, bool administrator);

// A service name as the manager takes it: 1 to 256 characters, no slash or backslash.
bool IsValidServiceName(const char* name);
// The same for a name received as counted text, which must hold no NUL either.
bool IsValidServiceName(const std::string& name);

// The right that a control code of ControlService needs; 0 for a code no one may send.
DWORD RightForControl(DWORD control);

} // namespace advapi
