// The setup log: one line per step and per variable change, with every secret text hidden.
//
// A password never reaches the log: the value of "<AdminPassword>" and every text typed into a
// password-style edit are registered as secrets, and each line has every occurrence of a secret
// replaced by "(hidden)" before it is written.
#pragma once

#include <string>

namespace setup {

// Starts the log file afresh; lines logged before go to it first.
bool OpenSetupLog(const std::string& path);
const std::string& SetupLogPath();

void LogLine(const std::string& line);

// A text that is never written or shown as it is.
void HideInLog(const std::string& secret);
// The line as it may be written: every secret replaced.
std::string Redacted(const std::string& line);

// Variables whose values are secrets.
bool IsSecretVariable(const std::string& name);

// Writes the line (redacted) to standard error and to the log.
void ReportError(const std::string& line);

} // namespace setup
