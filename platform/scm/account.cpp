// The host user that a service runs as, from the account name of its configuration.
#include "launch.h"

#include "host/accounts.h"

#include <grp.h>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

namespace scm {

bool IsLocalSystem(const std::string& account) {
    return account.empty() || strcasecmp(account.c_str(), "LocalSystem") == 0 ||
           strcasecmp(account.c_str(), ".\\LocalSystem") == 0;
}

std::string LocalUserName(const std::string& account) {
    size_t slash = account.find('\\');
    if (slash == std::string::npos)
        return account;
    std::string domain = account.substr(0, slash);
    char hostName[256] = {};
    bool local = domain == "." ||
                 strcasecmp(domain.c_str(), host::accounts::ComputerName().c_str()) == 0 ||
                 (gethostname(hostName, sizeof hostName - 1) == 0 &&
                  strcasecmp(domain.c_str(), hostName) == 0);
    return local ? account.substr(slash + 1) : "";
}

namespace {

bool LookUpUser(const std::string& name, Account& account) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (name.empty() ||
        getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    account.uid = found->pw_uid;
    account.gid = found->pw_gid;
    account.user = found->pw_name;
    account.home = found->pw_dir;
    int count = 64;
    account.groups.resize(static_cast<size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, account.groups.data(), &count) < 0) {
        account.groups.resize(static_cast<size_t>(count));
        getgrouplist(found->pw_name, found->pw_gid, account.groups.data(), &count);
    }
    account.groups.resize(static_cast<size_t>(count));
    return true;
}

} // namespace

DWORD ResolveAccount(const std::string& objectName, Account& account) {
    account = Account();
    if (IsLocalSystem(objectName))
        return ERROR_SUCCESS;
    if (!LookUpUser(LocalUserName(objectName), account))
        return ERROR_SERVICE_LOGON_FAILED;
    if (account.uid == geteuid())
        return ERROR_SUCCESS; // already that user
    account.switchUser = true;
    return geteuid() == 0 ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_SERVICE_LOGON_FAILED);
}

} // namespace scm
