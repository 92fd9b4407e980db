// The shell's ShellExecute (shell32).
#pragma once
#include "windef.h"
