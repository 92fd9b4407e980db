// The daemon's log, <prefix>/scm/daemon.log: what it started, what ended, what failed.
//
// No caller can forge a line of it or fill the disk with it. What a caller
// sent is shown through Quoted (in quotes, cut short, every byte outside
// printable ASCII escaped), and each line is cleaned of control characters
// besides. Refusals of callers are rate-limited: a few lines a minute of
// machine time, then one line that counts those left out. Past 1 MiB the log
// moves to daemon.log.1, replacing the one before, and a new one begins.
#pragma once

#include <string>

namespace scm {

void OpenLog();

// One line, printf-style, with the time in front.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same for the refusal of a caller, within the rate limit.
void LogRefusal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A caller's text as a log line shows it.
std::string Quoted(const std::string& text);

} // namespace scm
