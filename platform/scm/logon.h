// The logon of a service's account: the right to log on as a service and the password given.
//
// A service that runs under an account of the machine (".\name", "name" or "COMPUTER\name")
// starts only when that account is in the machine's account database and its SID holds
// SeServiceLogonRight. A password given to CreateServiceA or ChangeServiceConfigA is checked
// against the account's NT hash at once; the manager keeps only whether it was wrong, in
// <prefix>/scm/logons (one service name a line, the administrator's alone), and a service whose
// last password was wrong fails every start with ERROR_SERVICE_LOGON_FAILED until a right one
// is given. No password given leaves the last check as it was. LocalSystem needs nothing.
#pragma once

#include "database.h"

#include <string>

namespace scm {

// ERROR_SERVICE_LOGON_FAILED, with a line in the log saying why, or ERROR_SUCCESS. Lock held.
DWORD CheckServiceLogon(const ServiceConfig& config);

// Checks the password given for the service's account and keeps the outcome; the password's
// text is wiped. Lock held.
void CheckGivenPassword(const ServiceConfig& config, std::string& password);

// The service has gone: its outcome goes too. Lock held.
void ForgetGivenPassword(const std::string& service);

} // namespace scm
