// Device contexts, fonts and brushes (gdi32).
#pragma once
#include "windef.h"
