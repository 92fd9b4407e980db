// INI files through the profile functions: any file gives lists and values that fit the
// caller's buffer, and a value written into it reads back.
#include "fuzzmachine.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kFile = "C:\\fuzz.ini";

// A NUL-separated list that ends in two NULs, as the profile functions give names.
std::vector<std::string> ListOf(const char* app, std::vector<char>& buffer) {
    DWORD n = GetPrivateProfileStringA(app, nullptr, "", buffer.data(),
                                       static_cast<DWORD>(buffer.size()), kFile);
    FUZZ_CHECK(n <= buffer.size() - 2);
    FUZZ_CHECK(buffer[n] == 0 && (n == 0 || buffer[n - 1] == 0 || buffer[n + 1] == 0));
    std::vector<std::string> names;
    for (const char* p = buffer.data(); *p && p < buffer.data() + n; p += std::strlen(p) + 1)
        names.emplace_back(p);
    return names;
}

// A value read into buffers of several sizes: cut to fit and always terminated.
void CheckValue(const std::string& app, const std::string& key) {
    for (DWORD size : {1u, 2u, 5u, 4096u}) {
        std::vector<char> out(size + 1, '#');
        DWORD n =
            GetPrivateProfileStringA(app.c_str(), key.c_str(), "dflt", out.data(), size, kFile);
        FUZZ_CHECK(n < size && out[n] == 0 && out[size] == '#');
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::WriteMachineFile("drive_c/fuzz.ini", fuzzing::Bytes(data, size));
    std::vector<char> big(65536), small(3);
    ListOf(nullptr, small);
    std::vector<std::string> sections = ListOf(nullptr, big);
    for (size_t s = 0; s < sections.size() && s < 4; ++s) {
        std::vector<std::string> keys = ListOf(sections[s].c_str(), big);
        for (size_t k = 0; k < keys.size() && k < 4; ++k)
            CheckValue(sections[s], keys[k]);
    }
    if (sections.empty())
        return 0;
    const std::string& app = sections[0];
    // A second line of the key would still answer after the removal; names holding NULs hide
    // from the lists, so the file itself is searched.
    std::string folded = fuzzing::Bytes(data, size);
    for (auto& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool hadKey = folded.find("fuzz") != std::string::npos;
    char out[64];
    FUZZ_CHECK(WritePrivateProfileStringA(app.c_str(), "fuzz key", "written", kFile));
    GetPrivateProfileStringA(app.c_str(), "fuzz key", "", out, sizeof out, kFile);
    FUZZ_CHECK(std::strcmp(out, "written") == 0);
    FUZZ_CHECK(WritePrivateProfileStringA(app.c_str(), "fuzz key", nullptr, kFile));
    GetPrivateProfileStringA(app.c_str(), "fuzz key", "gone", out, sizeof out, kFile);
    FUZZ_CHECK(hadKey || std::strcmp(out, "gone") == 0);
    return 0;
}
