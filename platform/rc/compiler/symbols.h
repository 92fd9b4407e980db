// The Windows constants a resource script may name without including a header.
#pragma once

#include <cstdint>
#include <string>

namespace rc {

// The value of a built-in constant (styles, control ids, resource types); false when unknown.
bool BuiltInConstant(const std::string& name, uint32_t& value);

} // namespace rc
