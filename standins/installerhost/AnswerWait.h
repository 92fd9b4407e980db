// Unattended runs: the moment a person looks at a page before pressing its button, modelled as a
// wait until a file exists (for instance the server's first log line on the last page).
#pragma once

#include <string>

namespace setup {

// The longest a page's "wait file" answer holds its press back, unless "wait seconds" says.
constexpr unsigned kPageWaitSeconds = 120;

// Waits, dispatching this thread's messages, until the machine file exists or the limit in real
// time has passed; true when the file exists. A WM_QUIT seen meanwhile is posted again.
bool WaitForFile(const std::string& windowsPath, unsigned limitSeconds);

} // namespace setup
