// Conformance of the registry: value types and sizes, short buffers, missing keys, many writers.
#include "conformance.h"

#include <cstdlib>

namespace {

static_assert(ERROR_FILE_NOT_FOUND == 2 && ERROR_MORE_DATA == 234 && ERROR_NO_MORE_ITEMS == 259 &&
                  REG_SZ == 1 && REG_EXPAND_SZ == 2 && REG_BINARY == 3 && REG_DWORD == 4,
              "the codes as Windows defines them");

// A key of its own below HKEY_CURRENT_USER\Software, deleted with its subkeys when it goes.
class ScratchKey {
  public:
    ScratchKey() : path_("Software\\" + conformance::UniqueName("registry")) {
        LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &key_, nullptr);
        ok(result == ERROR_SUCCESS, "cannot create %s (error %lld)", path_.c_str(), num(result));
    }
    ~ScratchKey() {
        RegCloseKey(key_);
        DeleteTree(HKEY_CURRENT_USER, path_);
    }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;
    HKEY Key() const { return key_; }
    const std::string& Path() const { return path_; }

    static void DeleteTree(HKEY parent, const std::string& path) {
        HKEY key;
        if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            return;
        char name[256];
        DWORD length = sizeof name;
        while (RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS) {
            DeleteTree(key, name);
            length = sizeof name;
        }
        RegCloseKey(key);
        RegDeleteKeyA(parent, path.c_str());
    }

  private:
    std::string path_;
    HKEY key_ = nullptr;
};

struct Value {
    const char* name;
    DWORD type;
    std::string data; // the bytes as stored
};

std::string Bytes(const void* data, size_t size) {
    return std::string(static_cast<const char*>(data), size);
}

// Every type keeps its bytes; a string's size counts its terminating NUL, and
// REG_EXPAND_SZ is not expanded by the query.
void TestValueTypesAndSizes() {
    ScratchKey scratch;
    const DWORD number = 0x12345678;
    const unsigned char binary[] = {0x00, 0x01, 0xfe, 0xff, 0x00};
    const Value values[] = {
        {"Text", REG_SZ, Bytes("C:\\Program Files\\x", 19)},
        {"Empty", REG_SZ, Bytes("", 1)},
        {"Expand", REG_EXPAND_SZ, Bytes("%SystemRoot%\\system32", 22)},
        {"Number", REG_DWORD, Bytes(&number, sizeof number)},
        {"Binary", REG_BINARY, Bytes(binary, sizeof binary)},
        {"NoBytes", REG_BINARY, ""},
    };
    for (const Value& v : values) {
        LONG result = RegSetValueExA(scratch.Key(), v.name, 0, v.type,
                                     reinterpret_cast<const BYTE*>(v.data.data()),
                                     static_cast<DWORD>(v.data.size()));
        ok(result == ERROR_SUCCESS, "%s: RegSetValueExA gave %lld", v.name, num(result));
    }
    for (const Value& v : values) {
        DWORD type = 0xdead, size = 0;
        LONG result = RegQueryValueExA(scratch.Key(), v.name, nullptr, &type, nullptr, &size);
        ok(result == ERROR_SUCCESS, "%s: the size query gave %lld", v.name, num(result));
        ok(type == v.type, "%s: type %lld, want %lld", v.name, num(type), num(v.type));
        ok(size == v.data.size(), "%s: size %lld, want %lld", v.name, num(size),
           num(v.data.size()));

        char data[64];
        std::memset(data, 'x', sizeof data);
        size = sizeof data;
        result = RegQueryValueExA(scratch.Key(), v.name, nullptr, &type,
                                  reinterpret_cast<BYTE*>(data), &size);
        ok(result == ERROR_SUCCESS, "%s: the query gave %lld", v.name, num(result));
        ok(size == v.data.size() && Bytes(data, size) == v.data, "%s: the bytes differ (size %lld)",
           v.name, num(size));
    }
}

// A buffer too small gives ERROR_MORE_DATA and the size needed; no buffer at all gives the size.
void TestShortBuffers() {
    ScratchKey scratch;
    const char text[] = "twelve chars";
    const DWORD number = 7;
    RegSetValueExA(scratch.Key(), "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   sizeof text);
    RegSetValueExA(scratch.Key(), "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof number);
    struct Case {
        const char* name;
        DWORD bufferSize;
        DWORD needed;
    } cases[] = {
        {"Text", 1, sizeof text},
        {"Text", sizeof text - 1, sizeof text}, // room for all but the NUL
        {"Number", 2, sizeof number},
    };
    for (const Case& c : cases) {
        char data[64];
        DWORD size = c.bufferSize, type = 0;
        LONG result = RegQueryValueExA(scratch.Key(), c.name, nullptr, &type,
                                       reinterpret_cast<BYTE*>(data), &size);
        ok(result == ERROR_MORE_DATA, "%s in %lld bytes: %lld, want 234", c.name, num(c.bufferSize),
           num(result));
        ok(size == c.needed, "%s in %lld bytes: size %lld, want %lld", c.name, num(c.bufferSize),
           num(size), num(c.needed));
    }
}

// A string set without its terminating NUL is stored as it was given, unless a NUL follows the
// given bytes in memory: NT then counts it in, as a caller that forgot it meant.
void TestStringWithoutNul() {
    ScratchKey scratch;
    const char bare[] = {'a', 'b', 'c', 'd'};
    struct Case {
        const char* name;
        const char* data;
        DWORD stored;
    } cases[] = {
        {"Bare", bare, 3},
        {"NulAfter", "abc", 4},
    };
    for (const Case& c : cases) {
        LONG result = RegSetValueExA(scratch.Key(), c.name, 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(c.data), 3);
        ok(result == ERROR_SUCCESS, "%s: RegSetValueExA gave %lld", c.name, num(result));
        DWORD size = 0, type = 0;
        result = RegQueryValueExA(scratch.Key(), c.name, nullptr, &type, nullptr, &size);
        ok(result == ERROR_SUCCESS && size == c.stored,
           "%s: the size query gave %lld and size %lld, want %lld", c.name, num(result), num(size),
           num(c.stored));
        char data[8] = "xxxxxxx";
        size = c.stored;
        result = RegQueryValueExA(scratch.Key(), c.name, nullptr, &type,
                                  reinterpret_cast<BYTE*>(data), &size);
        ok(result == ERROR_SUCCESS && size == c.stored && Bytes(data, 3) == "abc",
           "%s: the exact query gave %lld, size %lld, \"%.3s\"", c.name, num(result), num(size),
           data);
    }
}

void TestMissingKeysAndValues() {
    ScratchKey scratch;
    const std::string missing = scratch.Path() + "\\Missing";
    HKEY key = reinterpret_cast<HKEY>(0x1234);
    LONG result = RegOpenKeyExA(HKEY_CURRENT_USER, missing.c_str(), 0, KEY_READ, &key);
    ok(result == ERROR_FILE_NOT_FOUND, "RegOpenKeyExA of a missing key: %lld, want 2", num(result));
    result = RegOpenKeyExA(HKEY_CURRENT_USER, (missing + "\\Deeper").c_str(), 0, KEY_READ, &key);
    ok(result == ERROR_FILE_NOT_FOUND, "RegOpenKeyExA below a missing key: %lld, want 2",
       num(result));
    DWORD size = 0;
    result = RegQueryValueExA(scratch.Key(), "Missing", nullptr, nullptr, nullptr, &size);
    ok(result == ERROR_FILE_NOT_FOUND, "RegQueryValueExA of a missing value: %lld, want 2",
       num(result));
    result = RegDeleteValueA(scratch.Key(), "Missing");
    ok(result == ERROR_FILE_NOT_FOUND, "RegDeleteValueA of a missing value: %lld, want 2",
       num(result));
    result = RegDeleteKeyA(scratch.Key(), "Missing");
    ok(result == ERROR_FILE_NOT_FOUND, "RegDeleteKeyA of a missing key: %lld, want 2", num(result));
}

// RegOpenKeyExA only opens; RegCreateKeyExA makes the whole path and says whether it did.
void TestOpenVersusCreate() {
    ScratchKey scratch;
    const std::string deep = scratch.Path() + "\\One\\Two\\Three";
    HKEY key;
    ok(RegOpenKeyExA(HKEY_CURRENT_USER, deep.c_str(), 0, KEY_READ, &key) == ERROR_FILE_NOT_FOUND,
       "RegOpenKeyExA made the key");
    DWORD disposition = 0;
    LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, deep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, &disposition);
    ok(result == ERROR_SUCCESS, "RegCreateKeyExA of a path gave %lld", num(result));
    ok(disposition == REG_CREATED_NEW_KEY, "disposition %lld, want 1", num(disposition));
    RegCloseKey(key);
    result = RegCreateKeyExA(HKEY_CURRENT_USER, deep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, &disposition);
    ok(result == ERROR_SUCCESS && disposition == REG_OPENED_EXISTING_KEY,
       "a second RegCreateKeyExA gave %lld, disposition %lld (want 2)", num(result),
       num(disposition));
    RegCloseKey(key);
    result = RegOpenKeyExA(HKEY_CURRENT_USER, (scratch.Path() + "\\one\\TWO").c_str(), 0, KEY_READ,
                           &key);
    ok(result == ERROR_SUCCESS, "RegOpenKeyExA in another case gave %lld", num(result));

    // A key opened for reading refuses writes.
    result = RegSetValueExA(key, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
    ok(result == ERROR_ACCESS_DENIED, "a write through KEY_READ gave %lld, want 5", num(result));
    RegCloseKey(key);
}

void TestEnumeration() {
    ScratchKey scratch;
    for (const char* name : {"Alpha", "Beta"}) {
        HKEY key;
        RegCreateKeyExA(scratch.Key(), name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        RegCloseKey(key);
    }
    std::string names;
    char name[64];
    DWORD index = 0, length = sizeof name;
    LONG result;
    while ((result = RegEnumKeyExA(scratch.Key(), index, name, &length, nullptr, nullptr, nullptr,
                                   nullptr)) == ERROR_SUCCESS) {
        ok(length == std::strlen(name), "the length of \"%s\" is %lld", name, num(length));
        names += std::string(names.empty() ? "" : ",") + name;
        length = sizeof name;
        ++index;
    }
    ok(result == ERROR_NO_MORE_ITEMS, "the enumeration ended with %lld, want 259", num(result));
    ok(names == "Alpha,Beta", "enumerated \"%s\"", names.c_str());
    length = 3;
    result = RegEnumKeyExA(scratch.Key(), 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    ok(result == ERROR_MORE_DATA, "a short name buffer gave %lld, want 234", num(result));
}

const int kWriters = 4;
const int kValuesPerWriter = 25;

// Child: writes its values, and the shared one, to the key args[0] below HKEY_CURRENT_USER.
void WriterRole(const std::vector<std::string>& args) {
    const int writer = std::atoi(args.at(1).c_str());
    for (int i = 0; i < kValuesPerWriter; ++i) {
        HKEY key;
        LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, args.at(0).c_str(), 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (!ok(result == ERROR_SUCCESS, "RegCreateKeyExA gave %lld", num(result)))
            return;
        const std::string name = "w" + std::to_string(writer) + "-" + std::to_string(i);
        const DWORD data = static_cast<DWORD>(writer * 1000 + i);
        result = RegSetValueExA(key, name.c_str(), 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&data), sizeof data);
        ok(result == ERROR_SUCCESS, "writing %s gave %lld", name.c_str(), num(result));
        RegSetValueExA(key, "Shared", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                       sizeof data);
        RegCloseKey(key);
    }
}

// Processes writing one key at once lose no value.
void TestConcurrentWriters() {
    ScratchKey scratch;
    PROCESS_INFORMATION writers[kWriters];
    for (int w = 0; w < kWriters; ++w)
        ok(conformance::StartChild(writers[w], "writer", scratch.Path() + " " + std::to_string(w)),
           "cannot start writer %d", w);
    for (PROCESS_INFORMATION& writer : writers)
        ok(conformance::FinishChild(writer) == 0, "a writer failed");

    int missing = 0;
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kValuesPerWriter; ++i) {
            const std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
            DWORD data = 0, size = sizeof data;
            LONG result = RegQueryValueExA(scratch.Key(), name.c_str(), nullptr, nullptr,
                                           reinterpret_cast<BYTE*>(&data), &size);
            missing += result != ERROR_SUCCESS || data != static_cast<DWORD>(w * 1000 + i);
        }
    }
    ok(missing == 0, "%d of %d values are missing or wrong", missing, kWriters * kValuesPerWriter);
    DWORD values = 0;
    LONG result = RegQueryInfoKeyA(scratch.Key(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, &values, nullptr, nullptr, nullptr, nullptr);
    ok(result == ERROR_SUCCESS && values == kWriters * kValuesPerWriter + 1,
       "RegQueryInfoKeyA gave %lld and %lld values", num(result), num(values));
    DWORD shared = 0, size = sizeof shared;
    RegQueryValueExA(scratch.Key(), "Shared", nullptr, nullptr, reinterpret_cast<BYTE*>(&shared),
                     &size);
    ok(shared % 1000 == kValuesPerWriter - 1, "the shared value %lld is not a last write",
       num(shared));
}

const conformance::Test kTests[] = {
    {"value_types_and_sizes", TestValueTypesAndSizes},
    {"short_buffers", TestShortBuffers},
    {"string_without_nul", TestStringWithoutNul},
    {"missing_keys_and_values", TestMissingKeysAndValues},
    {"open_versus_create", TestOpenVersusCreate},
    {"enumeration", TestEnumeration},
    {"concurrent_writers", TestConcurrentWriters},
};
const conformance::Role kRoles[] = {
    {"writer", WriterRole},
};

} // namespace

int main(int argc, char** argv) {
    return conformance::Main(argc, argv, kTests, kRoles);
}
