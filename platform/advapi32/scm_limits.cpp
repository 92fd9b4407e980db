// The bounds of the service functions' texts: a configuration's and a start's.
#include "scm_limits.h"

namespace advapi {
namespace {

bool Fits(const std::string* text, size_t limit) {
    return !text || text->size() <= limit;
}

} // namespace

bool AreValidConfigTexts(const ConfigTexts& t) {
    return Fits(t.displayName, kMaxDisplayName) && Fits(t.binaryPath, kMaxBinaryPath) &&
           Fits(t.group, kMaxGroupName) && Fits(t.account, kMaxAccountName) &&
           (!t.dependencies || DependencyListSize(*t.dependencies) <= kMaxDependencyList);
}

size_t DependencyListSize(const std::vector<std::string>& names) {
    size_t size = 1;
    for (const auto& name : names)
        size += name.size() + 1;
    return size;
}

bool AreValidStartArguments(const std::vector<std::string>& arguments) {
    if (arguments.size() > kMaxStartArguments)
        return false;
    for (const auto& argument : arguments) {
        if (argument.size() > kMaxStartArgument)
            return false;
    }
    return true;
}

} // namespace advapi
