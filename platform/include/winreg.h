// The registry (advapi32).
#pragma once
#include "winnt.h"
