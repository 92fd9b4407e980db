// The lengths that the service functions take, as Windows' service control protocol bounds them.
//
// Windows checks these bounds where the call is sent to the manager, so an
// over-long text fails the call with ERROR_INVALID_PARAMETER (a service name,
// as ever, with ERROR_INVALID_NAME). The client checks them before it asks, and
// the daemon again for requests made by other means. Within them a request
// fits one message of the protocol, and so does every reply about a service,
// except a start's arguments: Windows takes 1,024 of 1,023 characters each, and
// here their whole request must also fit one message.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace advapi {

// In characters, without the terminating NUL.
constexpr size_t kMaxDisplayName = 256;
constexpr size_t kMaxBinaryPath = 32767;
constexpr size_t kMaxGroupName = 256;
constexpr size_t kMaxAccountName = 2047;
constexpr size_t kMaxStartArgument = 1023;
// The dependency list in bytes, as the double-NUL-ended list of the call holds it.
constexpr size_t kMaxDependencyList = 4096;
constexpr size_t kMaxStartArguments = 1024;

// The texts of a service's configuration that a call gives; null for those it leaves out.
struct ConfigTexts {
    const std::string* displayName = nullptr;
    const std::string* binaryPath = nullptr;
    const std::string* group = nullptr;
    const std::vector<std::string>* dependencies = nullptr;
    const std::string* account = nullptr;
};

// True when each text given is within its bound.
bool AreValidConfigTexts(const ConfigTexts& texts);

// The size of the dependency list that the names make, their NULs and the closing one included.
size_t DependencyListSize(const std::vector<std::string>& names);

// True when the start arguments are within the bounds.
bool AreValidStartArguments(const std::vector<std::string>& arguments);

} // namespace advapi
