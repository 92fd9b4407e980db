// The files the resource compiler reads, and the bounds that keep a hostile script finite.
//
// A script, the headers it includes and the bitmaps, icons and data files it names are read
// whole. Only regular files are read, so that a directory or a device named by mistake (or
// "/dev/zero" named on purpose) gives an error instead of a crash or an endless read; each file
// and all of them together have a size bound, includes a depth bound, and macros bounds on how
// deep and how many times they may be replaced, so that a script including itself or defining
// macros that double at each level ends with an error within a second.
#pragma once

#include <cstddef>
#include <string>

namespace rc {

constexpr size_t kMaxInputFileBytes = size_t(16) << 20;
constexpr size_t kMaxInputTotalBytes = size_t(64) << 20;
constexpr int kMaxIncludeDepth = 32;
constexpr size_t kMaxMacroExpansions = 100000;
// Macros being replaced inside one another.
constexpr size_t kMaxMacroNesting = 256;
// Parentheses and unary operators in one expression.
constexpr int kMaxExpressionDepth = 256;

// The whole of a regular file of at most `limit` bytes. False with the reason in `error`, as
// in "\"x\" is a directory" or "cannot open \"x\": No such file or directory".
bool ReadInputFile(const std::string& path, size_t limit, std::string& content, std::string& error);

} // namespace rc
