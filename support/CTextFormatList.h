// The formatter's core, shared by CText::AppendFormatV and the message building of Exception.
#pragma once

#include <functional>

#include "CText.h"

// Gives the text for a "%" pair the formatter does not know itself, taking its
// argument from the list; null leaves the pair as it stands and takes nothing.
using FormatPairHook = std::function<const char*(char letter, va_list* arguments)>;

// Appends format to target with its pairs substituted, reading the
// arguments from *arguments in order.
void AppendFormatList(CText& target, const char* format, va_list* arguments,
                      const FormatPairHook& otherPairs);
