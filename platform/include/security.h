// The security support provider headers as one include: programs define SECURITY_WIN32 and
// include this, as the Windows SDK has them do; the ANSI interface is all this host offers.
#pragma once

#include "sspi.h"
