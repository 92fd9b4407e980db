// Conformance of the account lookup and of wsprintfW's texts, as the logon right's grant uses
// them: LookupAccountNameW's sizes and answers in UTF-16 units, and "%hS".
#include "conformance.h"

namespace {

// Wide texts are kept in vectors of WCHAR: std::wstring's compiled parts may assume another
// wchar_t than this program's.
typedef std::vector<WCHAR> WideText;

WideText Widened(const char* text) {
    WideText wide;
    for (; *text; ++text)
        wide.push_back(static_cast<WCHAR>(static_cast<unsigned char>(*text)));
    wide.push_back(0);
    return wide;
}

size_t Length(const WCHAR* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

bool Same(const WCHAR* a, const WCHAR* b) {
    size_t n = Length(a);
    return n == Length(b) && std::memcmp(a, b, n * sizeof(WCHAR)) == 0;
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
    WideText computer = Widened(ComputerName().c_str());
    const size_t computerLength = computer.size() - 1;
    DWORD sidSize = 0, domainSize = 0;
    SID_NAME_USE use = SidTypeInvalid;
    SetLastError(0xdeadbeef);
    BOOL found =
        LookupAccountNameW(nullptr, computer.data(), nullptr, &sidSize, nullptr, &domainSize, &use);
    ok(!found && GetLastError() == ERROR_INSUFFICIENT_BUFFER,
       "a lookup without buffers: %d, error %lu", found,
       static_cast<unsigned long>(GetLastError()));
    ok(sidSize == 24, "the machine's SID needs %lu bytes, want 24",
       static_cast<unsigned long>(sidSize));
    ok(domainSize == computerLength + 1, "the domain needs %lu characters, want %u",
       static_cast<unsigned long>(domainSize), static_cast<unsigned>(computerLength + 1));

    BYTE sid[64];
    WCHAR domain[64];
    DWORD sidRoom = sizeof sid, domainRoom = 64;
    found = LookupAccountNameW(nullptr, computer.data(), sid, &sidRoom, domain, &domainRoom, &use);
    ok(found, "the lookup failed with %lu", static_cast<unsigned long>(GetLastError()));
    ok(use == SidTypeDomain, "the computer's name is of use %d, want SidTypeDomain", use);
    ok(sidRoom == 24, "the SID's size is given as %lu", static_cast<unsigned long>(sidRoom));
    ok(domainRoom == computerLength, "the domain's length is given as %lu, without its NUL",
       static_cast<unsigned long>(domainRoom));
    ok(Same(domain, computer.data()), "the domain is not the computer's name");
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
    ok(n == 10 && Same(out, L".\\postgres"), "\"%%hS\" gave %d characters", n);
    n = wsprintfW(out, L"[%hs|%-6hS|%.3hs|%s]", "a", "bc", "defgh", L"wide");
    ok(Same(out, L"[a|bc    |def|wide]"), "the mixed texts came out wrong (%d)", n);
    char narrow[64];
    wsprintfA(narrow, "[%ls|%S|%hs]", L"w", L"x", "y");
    ok(std::string(narrow) == "[w|x|y]", "wsprintfA's wide texts: \"%s\"", narrow);
}

// Wide text is UTF-16: two bytes a unit, a character outside the BMP two units. ANSI text is
// Windows-1252, whose 0x80 is the euro sign.
void TestWideTextIsUtf16() {
    ok(sizeof(WCHAR) == 2 && sizeof(L"ab") == 6, "a WCHAR has %u bytes",
       static_cast<unsigned>(sizeof(WCHAR)));
    WCHAR out[64];
    const WCHAR smile[] = {0xD83D, 0xDE00, 0};
    int n = wsprintfW(out, L"<%s>", smile);
    ok(n == 4 && out[1] == 0xD83D && out[2] == 0xDE00, "a surrogate pair: %d units", n);
    n = wsprintfW(out, L"%hS", "caf\xe9 \x80");
    ok(n == 6 && out[3] == 0x00E9 && out[5] == 0x20AC, "Latin-1 and the euro: %d units, %x %x", n,
       out[3], out[5]);
    char narrow[64];
    const WCHAR mixed[] = {'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 'z', 0};
    n = wsprintfA(narrow, "%ls", mixed);
    ok(std::string(narrow) == "a\xe9\x80??z", "the wide text as ANSI: \"%s\" (%d)", narrow, n);
}

const conformance::Test kTests[] = {
    {"computer_name_and_sizes", TestTheComputerNameAndItsSizes},
    {"unknown_name", TestAnUnknownNameIsNoneMapped},
    {"ansi_texts_in_wsprintfw", TestAnsiTextsInWsprintfW},
    {"wide_text_is_utf16", TestWideTextIsUtf16},
};

} // namespace

int main(int argc, char** argv) {
    return conformance::Main(argc, argv, kTests);
}
