// Conformance of the profile functions on an INI file: lookups, defaults, lengths, short buffers.
#include "conformance.h"

namespace {

const char kSettings[] = "[Server]\r\n"
                         "Port = 8080\r\n"
                         "Name=Main Server\r\n"
                         "Empty=\r\n"
                         "\r\n"
                         "[Other]\r\n"
                         "Key=other\r\n";

// kSettings in a file of its own.
struct SettingsFile {
    conformance::ScratchFolder folder{"profile"};
    const std::string path = folder / "settings.ini";
    SettingsFile() { conformance::WriteWholeFile(path, kSettings); }
};

// What GetPrivateProfileStringA returns and writes: the text up to the length it returned,
// with the NULs between strings shown as '|'.
std::string Get(const char* section, const char* key, const char* fallback, DWORD size,
                const std::string& file, DWORD* length) {
    char buffer[128];
    std::memset(buffer, '#', sizeof buffer);
    *length = GetPrivateProfileStringA(section, key, fallback, buffer, size, file.c_str());
    std::string text(buffer, *length < sizeof buffer ? *length : 0);
    for (char& c : text)
        c = c ? c : '|';
    if (*length < size && buffer[*length] != '\0')
        text += "<no NUL>";
    return text;
}

void TestLookupsAndDefaults() {
    SettingsFile settings;
    const std::string& file = settings.path;
    struct Case {
        const char* section;
        const char* key;
        const char* fallback;
        const char* text;
    } cases[] = {
        {"Server", "Port", "x", "8080"}, // blanks around '=' do not count
        {"sErVeR", "PORT", "x", "8080"}, // names in any case
        {"Server", "Name", "x", "Main Server"},
        {"Server", "Empty", "x", ""}, // a key without a value is no default
        {"Other", "Key", "x", "other"},
        {"Server", "Missing", "fallback", "fallback"},
        {"Missing", "Port", "fallback", "fallback"},
        {"Server", "Missing", nullptr, ""},
        {"Server", "Missing", "trailing  ", "trailing"}, // the default loses trailing blanks
    };
    for (const Case& c : cases) {
        DWORD length = 0;
        std::string text = Get(c.section, c.key, c.fallback, 64, file, &length);
        ok(text == c.text, "[%s] %s: \"%s\", want \"%s\"", c.section, c.key, text.c_str(), c.text);
        ok(length == std::strlen(c.text), "[%s] %s: length %lld, want %lld", c.section, c.key,
           num(length), num(std::strlen(c.text)));
    }

    DWORD length = 0;
    SetLastError(0xdeadbeef);
    std::string text = Get("Server", "Port", "none", 64, settings.folder / "missing.ini", &length);
    ok(text == "none" && length == 4, "a missing file gave \"%s\" (%lld)", text.c_str(),
       num(length));
    ok(GetLastError() == ERROR_FILE_NOT_FOUND, "a missing file: error %lld, want 2",
       num(GetLastError()));
}

// A buffer too small takes what fits and a NUL: one string loses its end (nSize - 1), a list
// its last string, which then ends in two NULs (nSize - 2).
void TestListsAndShortBuffers() {
    SettingsFile settings;
    const std::string& file = settings.path;
    struct Case {
        const char* section;
        const char* key;
        DWORD size;
        const char* text;
        DWORD length;
    } cases[] = {
        {"Server", "Name", 5, "Main", 4},
        {"Server", "Name", 64, "Main Server", 11},
        {"Server", nullptr, 64, "Port|Name|Empty|", 16},
        {"Server", nullptr, 8, "Port|N", 6},
        {nullptr, nullptr, 64, "Server|Other|", 13},
        {"Missing", nullptr, 64, "", 0},
    };
    for (const Case& c : cases) {
        DWORD length = 0;
        std::string text = Get(c.section, c.key, "", c.size, file, &length);
        const char* section = c.section ? c.section : "(null)";
        const char* key = c.key ? c.key : "(null)";
        ok(text == c.text, "[%s] %s in %lld: \"%s\", want \"%s\"", section, key, num(c.size),
           text.c_str(), c.text);
        ok(length == c.length, "[%s] %s in %lld: length %lld, want %lld", section, key, num(c.size),
           num(length), num(c.length));
    }
}

void TestWrites() {
    conformance::ScratchFolder folder("profile");
    const std::string file = folder / "written.ini";
    ok(WritePrivateProfileStringA("First", "A", "1", file.c_str()), "the first write failed");
    ok(WritePrivateProfileStringA("First", "B", "2", file.c_str()), "a second key failed");
    ok(WritePrivateProfileStringA("Second", "C", "3", file.c_str()), "a second section failed");
    ok(WritePrivateProfileStringA("first", "a", "one", file.c_str()), "an overwrite failed");
    DWORD length = 0;
    std::string text = Get("First", "A", "", 64, file, &length);
    ok(text == "one", "the overwritten key reads \"%s\"", text.c_str());
    // The overwrite finds the key in any case and changes its value, not its name.
    text = Get("First", nullptr, "", 64, file, &length);
    ok(text == "A|B|", "the keys of [First] are \"%s\", want \"A|B|\"", text.c_str());

    ok(WritePrivateProfileStringA("First", "B", nullptr, file.c_str()), "deleting a key failed");
    text = Get("First", nullptr, "", 64, file, &length);
    ok(lstrcmpiA(text.c_str(), "A|") == 0, "after deleting B the keys are \"%s\"", text.c_str());
    ok(WritePrivateProfileStringA("Second", nullptr, nullptr, file.c_str()),
       "deleting a section failed");
    text = Get(nullptr, nullptr, "", 64, file, &length);
    ok(text == "First|", "after deleting [Second] the sections are \"%s\"", text.c_str());
}

const conformance::Test kTests[] = {
    {"lookups_and_defaults", TestLookupsAndDefaults},
    {"lists_and_short_buffers", TestListsAndShortBuffers},
    {"writes", TestWrites},
};

} // namespace

int main(int argc, char** argv) {
    return conformance::Main(argc, argv, kTests);
}
