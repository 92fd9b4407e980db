// Conformance of paths: GetFullPathNameA and the short names of GetShortPathNameA.
#include "conformance.h"

namespace {

std::string FullPath(const std::string& path, std::string* filePart = nullptr) {
    char buffer[MAX_PATH];
    char* part = nullptr;
    DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, buffer, &part);
    if (length == 0 || length >= MAX_PATH)
        return "<failed " + std::to_string(GetLastError()) + ">";
    ok(length == std::strlen(buffer), "%s: length %lld for \"%s\"", path.c_str(), num(length),
       buffer);
    if (filePart)
        *filePart = part ? part : "<null>";
    return buffer;
}

// GetFullPathNameA merges a name with the current folder by text alone: either slash, "." and
// "..", any case kept, no file looked at.
void TestFullPathName() {
    conformance::ScratchFolder folder("full");
    ok(SetCurrentDirectoryA(folder.Path().c_str()), "SetCurrentDirectoryA failed with %lld",
       num(GetLastError()));
    // The current folder is the text it was set to, without its trailing backslash.
    char current[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
    const std::string set = folder.Path().substr(0, folder.Path().size() - 1);
    ok(length == std::strlen(current) && current == set,
       "GetCurrentDirectoryA gave \"%s\" (%lld), want \"%s\"", current, num(length), set.c_str());
    const std::string here = std::string(current) + "\\";
    const std::string parent = here.substr(0, here.find_last_of('\\', here.size() - 2) + 1);
    const std::string drive = here.substr(0, 2);
    struct Case {
        std::string path, full, filePart;
    } cases[] = {
        {"C:\\Dir\\Sub\\..\\File.txt", "C:\\Dir\\File.txt", "File.txt"},
        {"C:/Dir/Sub/File.txt", "C:\\Dir\\Sub\\File.txt", "File.txt"},
        {"C:\\Dir\\.\\Sub", "C:\\Dir\\Sub", "Sub"},
        {"C:\\Dir\\Sub\\", "C:\\Dir\\Sub\\", "<null>"},
        {"c:\\MiXeD\\CaSe.TxT", "c:\\MiXeD\\CaSe.TxT", "CaSe.TxT"},
        {"C:\\Dir\\..\\..\\File", "C:\\File", "File"},
        {"name.txt", here + "name.txt", "name.txt"},
        {".\\a/b.txt", here + "a\\b.txt", "b.txt"},
        {"..\\up.txt", parent + "up.txt", "up.txt"},
        {"\\Rooted\\File", drive + "\\Rooted\\File", "File"},
    };
    for (const Case& c : cases) {
        std::string part;
        std::string full = FullPath(c.path, &part);
        ok(full == c.full, "%s: \"%s\", want \"%s\"", c.path.c_str(), full.c_str(), c.full.c_str());
        ok(part == c.filePart, "%s: file part \"%s\", want \"%s\"", c.path.c_str(), part.c_str(),
           c.filePart.c_str());
    }

    // A buffer too small gives the size needed, the NUL counted.
    char small[4];
    DWORD needed = GetFullPathNameA("C:\\Dir\\File.txt", sizeof small, small, nullptr);
    ok(needed == sizeof "C:\\Dir\\File.txt", "a short buffer gave %lld, want %lld", num(needed),
       num(sizeof "C:\\Dir\\File.txt"));
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    SetCurrentDirectoryA(temp); // leaves the folder free for removal
}

std::string ShortPath(const std::string& path, DWORD* error = nullptr) {
    char buffer[MAX_PATH];
    SetLastError(0xdeadbeef);
    DWORD length = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    if (error)
        *error = GetLastError();
    if (length == 0 || length >= MAX_PATH)
        return "<failed>";
    ok(length == std::strlen(buffer), "%s: length %lld for \"%s\"", path.c_str(), num(length),
       buffer);
    return buffer;
}

// True when every component after the drive is a valid 8.3 name without blanks.
bool IsShortForm(const std::string& path) {
    size_t start = path.find('\\');
    while (start != std::string::npos && start + 1 < path.size()) {
        size_t end = path.find('\\', start + 1);
        std::string name =
            path.substr(start + 1, (end == std::string::npos ? path.size() : end) - start - 1);
        size_t dot = name.find('.');
        std::string base = name.substr(0, dot);
        std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
        if (base.empty() || base.size() > 8 || extension.size() > 3 ||
            extension.find('.') != std::string::npos || name.find(' ') != std::string::npos)
            return false;
        start = end;
    }
    return true;
}

// A long name has a short form that names the same file, whichever slash or case asks for it.
// (Wine makes 8.3 names of its own; our platform keeps none, as a volume may on Windows.)
void TestShortPathName() {
    conformance::ScratchFolder folder("short");
    const std::string longFolder = folder / "Long Folder Name";
    const std::string longFile = longFolder + "\\Long File Name.text";
    CreateDirectoryA(longFolder.c_str(), nullptr);
    conformance::WriteWholeFile(longFile, "the content");
    conformance::WriteWholeFile(longFolder + "\\short.txt", "short");

    // A volume may keep no short names; the long name is then its own short form.
    const std::string shortFile = ShortPath(longFile);
    const std::string base = ShortPath(folder.Path());
    ok(IsShortForm(shortFile.substr(base.size() - 1)) || shortFile == longFile,
       "\"%s\" is not in short form", shortFile.c_str());
    ok(conformance::ReadWholeFile(shortFile) == "the content", "\"%s\" does not name the file",
       shortFile.c_str());
    ok(ShortPath(shortFile) == shortFile, "the short form of \"%s\" is another", shortFile.c_str());
    const std::string shortFolder = shortFile.substr(0, shortFile.find_last_of('\\'));
    ok(ShortPath(longFolder + "\\short.txt") == shortFolder + "\\short.txt",
       "an 8.3 name does not stay as it is");

    std::string slashes = longFile;
    for (char& c : slashes)
        c = c == '\\' ? '/' : c;
    std::string upper = longFile;
    for (char& c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    for (const std::string& other : {slashes, upper}) {
        std::string found = ShortPath(other);
        ok(conformance::ReadWholeFile(found) == "the content",
           "the short form \"%s\" of \"%s\" does not name the file", found.c_str(), other.c_str());
    }

    char small[4];
    DWORD needed = GetShortPathNameA(longFile.c_str(), small, sizeof small);
    ok(needed == shortFile.size() + 1, "a short buffer gave %lld, want %lld", num(needed),
       num(shortFile.size() + 1));

    DWORD error = 0;
    ok(ShortPath(longFolder + "\\missing.txt", &error) == "<failed>" &&
           error == ERROR_FILE_NOT_FOUND,
       "a missing file: error %lld, want 2", num(error));
    ok(ShortPath(folder / "Missing Folder\\file.txt", &error) == "<failed>" &&
           (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND),
       "a file in a missing folder: error %lld, want 2 or 3", num(error));
}

const conformance::Test kTests[] = {
    {"full_path_name", TestFullPathName},
    {"short_path_name", TestShortPathName},
};

} // namespace

int main(int argc, char** argv) {
    return conformance::Main(argc, argv, kTests);
}
