// The daemon's log, <prefix>/scm/daemon.log: what it started, what ended, what failed.
#pragma once

namespace scm {

void OpenLog();

// One line, printf-style, with the time in front.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace scm
