// Whether a database server answers: a TCP connection to 127.0.0.1 at its port.
#pragma once

#include <windows.h>

namespace dbservice {

bool LocalPortAnswers(DWORD port);

} // namespace dbservice
