// Reading the options of a reg command line, and the questions it asks before it overwrites.
#include "reg_options.h"

#include <cstdio>
#include <iostream>
#include <set>
#include <sstream>

namespace w32tool {
namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

bool Allowed(const std::string& allowed, const std::string& option) {
    std::istringstream words(allowed);
    std::string word;
    while (words >> word) {
        if (word == option)
            return true;
    }
    return false;
}

// The option's word, when the option takes one.
std::string* ValueSlot(const std::string& option, RegOptions& o, bool isQuery) {
    if (option == "v")
        return &o.name;
    if (option == "t")
        return &o.type;
    if (option == "d")
        return &o.data;
    if (option == "s" && !isQuery)
        return &o.separator;
    return nullptr;
}

void SetFlag(const std::string& option, RegOptions& o) {
    if (option == "v")
        o.named = true;
    else if (option == "ve")
        o.defaultValue = true;
    else if (option == "va")
        o.allValues = true;
    else if (option == "t")
        o.typed = true;
    else if (option == "d")
        o.hasData = true;
    else if (option == "f")
        o.force = true;
    else if (option == "s")
        o.subkeys = true;
}

} // namespace

bool ParseRegOptions(const Arguments& args, size_t first, const std::string& allowed,
                     RegOptions& options) {
    // Only query's /s stands alone; add's /s takes the separator.
    bool isQuery = !Allowed(allowed, "d");
    std::set<std::string> seen;
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word.size() < 2 || (word[0] != '/' && word[0] != '-'))
            return false;
        std::string option = Lower(word.substr(1));
        if (!Allowed(allowed, option) || !seen.insert(option).second)
            return false;
        SetFlag(option, options);
        if (std::string* slot = ValueSlot(option, options, isQuery)) {
            if (++i >= args.size())
                return false;
            *slot = args[i];
        }
    }
    int which = options.named + options.defaultValue + options.allValues;
    return which <= 1 && !options.separator.empty();
}

bool Confirm(const std::string& question) {
    std::fputs(question.c_str(), stdout);
    std::fflush(stdout);
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

} // namespace w32tool
