// Test support: gives an account of the machine the right to log on as a service, through LSA as
// on Windows, so that the manager starts a service under it.
#include <windows.h>

#include <ntsecapi.h>

#include <algorithm>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: grant_service_logon ACCOUNT\n");
        return 2;
    }
    std::string name = argv[1];
    if (name.size() > 255) {
        std::fprintf(stderr, "the account name is too long\n");
        return 2;
    }
    WCHAR wideName[256] = {}; // account names of the tests are ASCII
    std::copy(name.begin(), name.end(), wideName);
    BYTE sid[68];
    WCHAR domain[256];
    DWORD sidSize = sizeof sid, domainSize = 256;
    SID_NAME_USE use;
    if (!LookupAccountNameW(nullptr, wideName, sid, &sidSize, domain, &domainSize, &use)) {
        std::fprintf(stderr, "no account %s (error %lu)\n", argv[1],
                     static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    LSA_OBJECT_ATTRIBUTES attributes = {};
    LSA_HANDLE policy = nullptr;
    NTSTATUS status =
        LsaOpenPolicy(nullptr, &attributes, POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES, &policy);
    if (status == STATUS_SUCCESS) {
        WCHAR rightName[] = L"SeServiceLogonRight";
        LSA_UNICODE_STRING right = {static_cast<USHORT>(sizeof rightName - sizeof(WCHAR)),
                                    static_cast<USHORT>(sizeof rightName), rightName};
        status = LsaAddAccountRights(policy, sid, &right, 1);
        LsaClose(policy);
    }
    if (status != STATUS_SUCCESS) {
        std::fprintf(stderr, "the right cannot be given (status 0x%lx)\n",
                     static_cast<unsigned long>(status));
        return 1;
    }
    return 0;
}
