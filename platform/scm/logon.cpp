// The logon of a service's account: its right and the outcome of the password given for it.
#include "logon.h"

#include "launch.h"
#include "log.h"

#include "advapi32/registry_tree.h"
#include "host/accounts.h"
#include "host/files.h"
#include "host/machine.h"

#include <algorithm>
#include <cerrno>
#include <sstream>

namespace scm {
namespace {

const char* const kServiceLogonRight = "SeServiceLogonRight";

std::string RefusedPath() {
    return host::MachinePath("scm/logons");
}

std::vector<std::string> RefusedServices() {
    std::string text;
    host::ReadWholeFile(RefusedPath(), text); // none yet: no password was ever wrong
    std::vector<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            names.push_back(line);
    return names;
}

void MarkRefused(const std::string& service, bool refused) {
    std::string folded = advapi::FoldName(service);
    std::vector<std::string> names = RefusedServices();
    auto found = std::find(names.begin(), names.end(), folded);
    if ((found != names.end()) == refused)
        return;
    if (refused)
        names.push_back(folded);
    else
        names.erase(found);
    std::string text;
    for (const auto& name : names)
        text += name + "\n";
    std::string path = RefusedPath();
    if (!host::ReplaceFileContent(path, path + ".new", text, 0600))
        Log("cannot write %s (errno %d)", path.c_str(), errno);
}

bool HasServiceLogonRight(const host::accounts::Account& account) {
    std::vector<std::string> rights;
    host::accounts::RightsOf(host::accounts::SidOf(account), rights);
    return std::find(rights.begin(), rights.end(), kServiceLogonRight) != rights.end();
}

void Wipe(std::string& text) {
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

} // namespace

DWORD CheckServiceLogon(const ServiceConfig& config) {
    if (IsLocalSystem(config.objectName))
        return ERROR_SUCCESS;
    const char* name = config.name.c_str();
    const char* account = config.objectName.c_str();
    auto found = host::accounts::Find(LocalUserName(config.objectName));
    if (!found) {
        Log("%s: the account %s is not one of the machine's", name, account);
        return ERROR_SERVICE_LOGON_FAILED;
    }
    if (!HasServiceLogonRight(*found)) {
        Log("%s: the account %s lacks %s", name, account, kServiceLogonRight);
        return ERROR_SERVICE_LOGON_FAILED;
    }
    auto refused = RefusedServices();
    if (std::count(refused.begin(), refused.end(), advapi::FoldName(config.name))) {
        Log("%s: the password given for the account %s is wrong", name, account);
        return ERROR_SERVICE_LOGON_FAILED;
    }
    return ERROR_SUCCESS;
}

void CheckGivenPassword(const ServiceConfig& config, std::string& password) {
    if (IsLocalSystem(config.objectName)) {
        MarkRefused(config.name, false);
    } else {
        auto found = host::accounts::Find(LocalUserName(config.objectName));
        MarkRefused(config.name, !found || found->ntHash != host::accounts::NtOwf(password));
    }
    Wipe(password);
}

void ForgetGivenPassword(const std::string& service) {
    MarkRefused(service, false);
}

} // namespace scm
