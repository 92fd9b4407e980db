#include "text.h"

namespace host {

std::string TrimSpace(const std::string& text) {
    const char* const blanks = " \t\r\n";
    size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos)
        return "";
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

} // namespace host
