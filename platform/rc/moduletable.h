// Looking up the resources that modules registered (the platform's side of moduleresources.h).
#pragma once

#include "moduleresources.h"

#include <windows.h>

namespace w32rc {

enum class LookupResult { Found, NoResources, NoType, NoName };

// A resource of a module by type and name (MAKEINTRESOURCE ordinals, "#123" or
// names, matched without regard to case); NULL module means the main program.
// The language is a preference: any language of the resource will do.
LookupResult FindModuleResource(HMODULE module, LPCSTR type, LPCSTR name, WORD language,
                                const ResourceEntry** found);

} // namespace w32rc
