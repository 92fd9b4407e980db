// Conformance of files: share modes across processes, open files that stay put, creation
// dispositions, attributes and FindFirstFileA.
#include "conformance.h"

#include <algorithm>
#include <cstdlib>

namespace {

static_assert(ERROR_SHARING_VIOLATION == 32 && ERROR_FILE_EXISTS == 80 &&
                  ERROR_NO_MORE_FILES == 18 && ERROR_PATH_NOT_FOUND == 3,
              "the codes as Windows defines them");

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Child: opens the file args[0] with the access args[1] and the sharing args[2] (numbers),
// sets the event args[3] once it holds it, and keeps it open until args[4] is set.
void HoldFileRole(const std::vector<std::string>& args) {
    DWORD access = std::strtoul(args.at(1).c_str(), nullptr, 0);
    DWORD share = std::strtoul(args.at(2).c_str(), nullptr, 0);
    HANDLE file = CreateFileA(args.at(0).c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ok(file != INVALID_HANDLE_VALUE, "cannot open %s (error %lld)", args.at(0).c_str(),
       num(GetLastError()));
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, args.at(4).c_str());
    ok(conformance::SetNamedEvent(args.at(3)), "cannot say that it holds the file");
    ok(WaitForSingleObject(release, conformance::kChildLimit) == WAIT_OBJECT_0, "never released");
    CloseHandle(release);
    CloseHandle(file);
}

// Another process holding a file open, for as long as the object lives.
class Holder {
  public:
    Holder(const std::string& path, DWORD access, DWORD share)
        : readyName_(conformance::UniqueName("held")),
          releaseName_(conformance::UniqueName("release")),
          ready_(conformance::NewNamedEvent(readyName_)),
          release_(conformance::NewNamedEvent(releaseName_)) {
        ok(conformance::StartChild(child_, "hold-file",
                                   "\"" + path + "\" " + std::to_string(access) + " " +
                                       std::to_string(share) + " " + readyName_ + " " +
                                       releaseName_),
           "cannot start the holder");
        ok(WaitForSingleObject(ready_, conformance::kPatience) == WAIT_OBJECT_0,
           "the holder never opened %s", path.c_str());
    }
    ~Holder() {
        SetEvent(release_);
        ok(conformance::FinishChild(child_) == 0, "the holder failed");
        CloseHandle(ready_);
        CloseHandle(release_);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

  private:
    std::string readyName_, releaseName_;
    HANDLE ready_, release_;
    PROCESS_INFORMATION child_;
};

// An open succeeds only when each side's sharing allows the other's access, and each side's
// access is allowed by the other's sharing.
void TestShareModesAcrossProcesses() {
    conformance::ScratchFolder folder("share");
    const std::string path = folder / "shared.txt";
    conformance::WriteWholeFile(path, "content");
    const DWORD read = GENERIC_READ, write = GENERIC_WRITE, rw = GENERIC_READ | GENERIC_WRITE;
    const DWORD shareRead = FILE_SHARE_READ, shareRw = FILE_SHARE_READ | FILE_SHARE_WRITE;
    struct Case {
        const char* what;
        DWORD heldAccess, heldShare, access, share;
        bool opens;
    } cases[] = {
        {"two readers sharing reads", read, shareRead, read, shareRead, true},
        {"a writer where only reads are shared", read, shareRead, write, shareRead, false},
        {"a reader not sharing the holder's writes", write, shareRead, read, shareRead, false},
        {"a reader sharing the holder's writes", write, shareRead, read, shareRw, true},
        {"anyone when the holder shares nothing", read, 0, read, kShareAll, false},
        {"two writers sharing everything", rw, kShareAll, rw, kShareAll, true},
    };
    for (const Case& c : cases) {
        Holder holder(path, c.heldAccess, c.heldShare);
        SetLastError(0xdeadbeef);
        HANDLE file = CreateFileA(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (c.opens) {
            ok(file != INVALID_HANDLE_VALUE, "%s: the open failed with %lld", c.what,
               num(GetLastError()));
        } else {
            ok(file == INVALID_HANDLE_VALUE, "%s: the open succeeded", c.what);
            ok(GetLastError() == ERROR_SHARING_VIOLATION, "%s: error %lld, want 32", c.what,
               num(GetLastError()));
        }
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file open elsewhere without FILE_SHARE_DELETE can be neither deleted nor moved; with it, it
// can be moved while open.
void TestOpenFileStaysPut() {
    conformance::ScratchFolder folder("open");
    const std::string path = folder / "open.log", moved = folder / "moved.log";
    conformance::WriteWholeFile(path, "log");
    {
        Holder holder(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        SetLastError(0xdeadbeef);
        ok(!DeleteFileA(path.c_str()), "DeleteFileA of a held file succeeded");
        ok(GetLastError() == ERROR_SHARING_VIOLATION, "DeleteFileA's error %lld, want 32",
           num(GetLastError()));
        SetLastError(0xdeadbeef);
        ok(!MoveFileA(path.c_str(), moved.c_str()), "MoveFileA of a held file succeeded");
        ok(GetLastError() == ERROR_SHARING_VIOLATION, "MoveFileA's error %lld, want 32",
           num(GetLastError()));
        ok(Exists(path) && !Exists(moved), "the held file went from its place");
    }
    {
        Holder holder(path, GENERIC_READ, kShareAll);
        ok(MoveFileA(path.c_str(), moved.c_str()),
           "MoveFileA of a file shared for deletion "
           "failed with %lld",
           num(GetLastError()));
        ok(!Exists(path) && Exists(moved), "the shared file did not move");
    }
    ok(DeleteFileA(moved.c_str()), "DeleteFileA of a closed file failed with %lld",
       num(GetLastError()));
    ok(!Exists(moved), "the deleted file is still there");
}

DWORD SizeOf(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return size;
}

// The error after a successful open that Windows leaves undocumented.
const DWORD kUnsaid = 0xdeadbeef;

// What each creation disposition does to a file that exists or not, and the error it leaves.
void TestCreationDispositions() {
    conformance::ScratchFolder folder("create");
    const std::string existing = folder / "existing.txt", fresh = folder / "fresh.txt";
    struct Case {
        const char* what;
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error; // GetLastError afterwards
        DWORD size;  // of the file afterwards
    } cases[] = {
        {"CREATE_ALWAYS of an existing file", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 0},
        {"CREATE_ALWAYS of a new file", CREATE_ALWAYS, false, true, 0, 0},
        {"OPEN_ALWAYS of an existing file", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 5},
        {"OPEN_ALWAYS of a new file", OPEN_ALWAYS, false, true, 0, 0},
        {"CREATE_NEW of an existing file", CREATE_NEW, true, false, ERROR_FILE_EXISTS, 5},
        {"CREATE_NEW of a new file", CREATE_NEW, false, true, kUnsaid, 0},
        {"OPEN_EXISTING of a missing file", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0},
        {"TRUNCATE_EXISTING of an existing file", TRUNCATE_EXISTING, true, true, kUnsaid, 0},
    };
    for (const Case& c : cases) {
        const std::string& path = c.exists ? existing : fresh;
        DeleteFileA(fresh.c_str());
        conformance::WriteWholeFile(existing, "12345");
        SetLastError(0xdeadbeef);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD error = GetLastError();
        ok((file != INVALID_HANDLE_VALUE) == c.opens, "%s: the open %s", c.what,
           c.opens ? "failed" : "succeeded");
        ok(c.error == kUnsaid || error == c.error, "%s: error %lld, want %lld", c.what, num(error),
           num(c.error));
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        if (c.opens || c.exists)
            ok(SizeOf(path) == c.size, "%s: size %lld, want %lld", c.what, num(SizeOf(path)),
               num(c.size));
    }
    SetLastError(0xdeadbeef);
    HANDLE file = CreateFileA((folder / "missing\\file.txt").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ok(file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND,
       "a file in a missing folder: error %lld, want 3", num(GetLastError()));
}

// Wine names the Windows user after the Unix one. (Looked up at run time: the question is
// Wine's alone, and our platform does not provide GetEnvironmentVariableA.)
bool RunByRoot() {
    using Getter = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);
    auto get = reinterpret_cast<Getter>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetEnvironmentVariableA")));
    char user[256];
    DWORD length = get ? get("USERNAME", user, sizeof user) : 0;
    return length > 0 && length < sizeof user && std::string(user) == "root";
}

void TestAttributes() {
    conformance::ScratchFolder folder("attributes");
    const std::string path = folder / "file.txt";
    conformance::WriteWholeFile(path, "x");
    DWORD attributes = GetFileAttributesA(path.c_str());
    ok(attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY),
       "a file's attributes are %#llx", num(attributes));
    attributes = GetFileAttributesA(folder.Path().c_str());
    ok(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY),
       "a folder's attributes are %#llx", num(attributes));

    SetLastError(0xdeadbeef);
    ok(GetFileAttributesA((folder / "missing.txt").c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetLastError() == ERROR_FILE_NOT_FOUND,
       "a missing file: error %lld, want 2", num(GetLastError()));
    SetLastError(0xdeadbeef);
    ok(GetFileAttributesA((folder / "missing\\file.txt").c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetLastError() == ERROR_PATH_NOT_FOUND,
       "a file in a missing folder: error %lld, want 3", num(GetLastError()));

    // A read-only file can be neither written nor deleted.
    ok(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY), "SetFileAttributesA failed");
    attributes = GetFileAttributesA(path.c_str());
    ok(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY),
       "the read-only file's attributes are %#llx", num(attributes));
    SetLastError(0xdeadbeef);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = GetLastError();
    // Wine keeps FILE_ATTRIBUTE_READONLY as the file's Unix mode, which root may write anyway.
    todo_wine_if(RunByRoot()) {
        ok(file == INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED,
           "writing a read-only file: error %lld, want 5", num(error));
    }
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    SetLastError(0xdeadbeef);
    ok(!DeleteFileA(path.c_str()) && GetLastError() == ERROR_ACCESS_DENIED,
       "deleting a read-only file: error %lld, want 5", num(GetLastError()));

    ok(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL), "SetFileAttributesA failed");
    attributes = GetFileAttributesA(path.c_str());
    ok(attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY),
       "the file stays read-only: %#llx", num(attributes));
    ok(DeleteFileA(path.c_str()), "DeleteFileA failed with %lld", num(GetLastError()));
}

// The names a search finds, sorted, with "/" after folders.
std::string Search(const std::string& pattern, DWORD* error) {
    WIN32_FIND_DATAA found;
    SetLastError(0xdeadbeef);
    HANDLE find = FindFirstFileA(pattern.c_str(), &found);
    *error = GetLastError();
    if (find == INVALID_HANDLE_VALUE)
        return "<none>";
    std::vector<std::string> names;
    do {
        std::string name = found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            name += "/";
        else
            name += "(" + std::to_string(found.nFileSizeLow) + ")";
        names.push_back(name);
    } while (FindNextFileA(find, &found));
    *error = GetLastError();
    FindClose(find);
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& name : names)
        all += (all.empty() ? "" : " ") + name;
    return all;
}

void TestFindFirstFile() {
    conformance::ScratchFolder folder("find");
    conformance::WriteWholeFile(folder / "alpha.txt", "12");
    conformance::WriteWholeFile(folder / "Beta.log", "12345");
    CreateDirectoryA((folder / "Sub").c_str(), nullptr);
    struct Case {
        const char* pattern;
        const char* names;
        DWORD error; // after the search
    } cases[] = {
        {"*", "../ ./ Beta.log(5) Sub/ alpha.txt(2)", ERROR_NO_MORE_FILES},
        {"*.txt", "alpha.txt(2)", ERROR_NO_MORE_FILES},
        {"*.LOG", "Beta.log(5)", ERROR_NO_MORE_FILES},
        {"alpha.txt", "alpha.txt(2)", ERROR_NO_MORE_FILES},
        {"?eta.*", "Beta.log(5)", ERROR_NO_MORE_FILES},
        {"*.none", "<none>", ERROR_FILE_NOT_FOUND},
        {"Missing\\*", "<none>", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        DWORD error = 0;
        std::string names = Search(folder / c.pattern, &error);
        ok(names == c.names, "%s found \"%s\", want \"%s\"", c.pattern, names.c_str(), c.names);
        ok(error == c.error, "%s: error %lld, want %lld", c.pattern, num(error), num(c.error));
    }
}

const conformance::Test kTests[] = {
    {"share_modes_across_processes", TestShareModesAcrossProcesses},
    {"open_file_stays_put", TestOpenFileStaysPut},
    {"creation_dispositions", TestCreationDispositions},
    {"attributes", TestAttributes},
    {"find_first_file", TestFindFirstFile},
};
const conformance::Role kRoles[] = {
    {"hold-file", HoldFileRole},
};

} // namespace

int main(int argc, char** argv) {
    return conformance::Main(argc, argv, kTests, kRoles);
}
