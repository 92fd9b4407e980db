// The service control manager (advapi32).
#pragma once
#include "winnt.h"
