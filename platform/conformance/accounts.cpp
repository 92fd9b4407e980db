// Conformance of the account lookup and of wsprintfW's ANSI texts, as the logon right's grant
// uses them: LookupAccountNameW's sizes and answers, and "%hS".
#include "conformance.h"

namespace {

std::wstring Widened(const char* text) {
    std::wstring wide;
    for (; *text; ++text)
        wide += static_cast<WCHAR>(static_cast<unsigned char>(*text));
    return wide;
}

std::string ComputerName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    ok(GetComputerNameA(name, &size), "GetComputerNameA failed with %lu",
       static_cast<unsigned long>(GetLastError()));
    return name;
}

// The machine's own name names its domain: SidTypeDomain, with the machine's SID,
// S-1-5-21-x-y-z, of four sub-authorities (24 bytes).
void TestTheComputerNameAndItsSizes() {
    std::wstring computer = Widened(ComputerName().c_str());
    DWORD sidSize = 0, domainSize = 0;
    SID_NAME_USE use = SidTypeInvalid;
    SetLastError(0xdeadbeef);
    BOOL found = LookupAccountNameW(nullptr, computer.c_str(), nullptr, &sidSize, nullptr,
                                    &domainSize, &use);
    ok(!found && GetLastError() == ERROR_INSUFFICIENT_BUFFER,
       "a lookup without buffers: %d, error %lu", found,
       static_cast<unsigned long>(GetLastError()));
    ok(sidSize == 24, "the machine's SID needs %lu bytes, want 24",
       static_cast<unsigned long>(sidSize));
    ok(domainSize == computer.size() + 1, "the domain needs %lu characters, want %u",
       static_cast<unsigned long>(domainSize), static_cast<unsigned>(computer.size() + 1));

    BYTE sid[64];
    WCHAR domain[64];
    DWORD sidRoom = sizeof sid, domainRoom = 64;
    found = LookupAccountNameW(nullptr, computer.c_str(), sid, &sidRoom, domain, &domainRoom, &use);
    ok(found, "the lookup failed with %lu", static_cast<unsigned long>(GetLastError()));
    ok(use == SidTypeDomain, "the computer's name is of use %d, want SidTypeDomain", use);
    ok(sidRoom == 24, "the SID's size is given as %lu", static_cast<unsigned long>(sidRoom));
    ok(domainRoom == computer.size(), "the domain's length is given as %lu, without its NUL",
       static_cast<unsigned long>(domainRoom));
    ok(std::wstring(domain) == computer, "the domain is not the computer's name");
    ok(sid[0] == 1 && sid[1] == 4 && sid[7] == 5 && sid[8] == 21,
       "the SID is not S-1-5-21-x-y-z (revision %u, %u sub-authorities)", sid[0], sid[1]);
}

void TestAnUnknownNameIsNoneMapped() {
    BYTE sid[64];
    WCHAR domain[64];
    for (const WCHAR* name : {L"no-such-account-here", L"NOSUCHDOMAIN\\nobody-at-all"}) {
        DWORD sidRoom = sizeof sid, domainRoom = 64;
        SID_NAME_USE use = SidTypeInvalid;
        SetLastError(0xdeadbeef);
        BOOL found = LookupAccountNameW(nullptr, name, sid, &sidRoom, domain, &domainRoom, &use);
        ok(!found && GetLastError() == ERROR_NONE_MAPPED,
           "an unknown name: %d, error %lu, want ERROR_NONE_MAPPED", found,
           static_cast<unsigned long>(GetLastError()));
    }
}

void TestAnsiTextsInWsprintfW() {
    WCHAR out[256];
    int n = wsprintfW(out, L"%hS", ".\\postgres");
    ok(n == 10 && std::wstring(out) == L".\\postgres", "\"%%hS\" gave %d characters", n);
    n = wsprintfW(out, L"[%hs|%-6hS|%.3hs|%s]", "a", "bc", "defgh", L"wide");
    ok(std::wstring(out) == L"[a|bc    |def|wide]", "the mixed texts came out wrong (%d)", n);
    char narrow[64];
    wsprintfA(narrow, "[%ls|%S|%hs]", L"w", L"x", "y");
    ok(std::string(narrow) == "[w|x|y]", "wsprintfA's wide texts: \"%s\"", narrow);
}

const conformance::Test kTests[] = {
    {"computer_name_and_sizes", TestTheComputerNameAndItsSizes},
    {"unknown_name", TestAnUnknownNameIsNoneMapped},
    {"ansi_texts_in_wsprintfw", TestAnsiTextsInWsprintfW},
};

} // namespace

int main(int argc, char** argv) {
    return conformance::Main(argc, argv, kTests);
}
