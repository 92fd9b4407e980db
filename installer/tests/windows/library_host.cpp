// A minimal installer host for the Windows build: loads VornatInstallation.dll from its own
// folder as the installer host does, finds the four exports by name and by ordinal, hands over
// an operations table of standard-call functions and drives the exports, on a real 32-bit
// calling convention. Prints each failed check and exits with their count.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::printf("failed: %s\n", what);
        ++failures;
    }
}

std::map<std::string, std::string> texts;
std::map<std::string, LONG> numbers;
int hostOnlyCalls = 0;

void WINAPI HostOnly() {
    ++hostOnlyCalls;
}
const char* WINAPI GetTextVariable(const char* name) {
    return texts[name].c_str();
}
LONG WINAPI GetNumberVariable(const char* name) {
    return numbers[name];
}
void WINAPI SetTextVariable(const char* name, const char* text) {
    texts[name] = text;
}
void WINAPI SetNumberVariable(const char* name, LONG value) {
    numbers[name] = value;
}

typedef LONG(WINAPI* AdvancedEntryFunction)(FARPROC* table);
typedef LONG(WINAPI* WindowFunction)(HWND window);
typedef LONG(WINAPI* OnMessageFunction)(HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                                        LONG pageNumber);

template <class Function> FARPROC Address(Function function) {
    return reinterpret_cast<FARPROC>(function);
}

void CheckExports(HMODULE library) {
    const char* names[] = {"AdvancedEntry", "EntryPoint12", "EntryPoint1", "OnMessage"};
    for (int ordinal = 1; ordinal <= 4; ++ordinal) {
        FARPROC byName = GetProcAddress(library, names[ordinal - 1]);
        Check(byName != nullptr, names[ordinal - 1]);
        Check(GetProcAddress(library, MAKEINTRESOURCEA(ordinal)) == byName,
              "an export's ordinal gives the export of its name");
    }
    Check(GetProcAddress(library, "UpdateJavaSecurity") == nullptr,
          "an inner function is not exported");
    for (int id : {111, 112, 114, 115})
        Check(FindResourceA(library, MAKEINTRESOURCEA(id), RT_BITMAP) != nullptr, "a bitmap");
    Check(FindResourceA(library, MAKEINTRESOURCEA(106), RT_DIALOG) != nullptr, "dialog 106");
}

void DriveExports(HMODULE library) {
    FARPROC table[14];
    for (auto& operation : table)
        operation = Address(&HostOnly);
    table[10] = Address(&GetTextVariable);
    table[11] = Address(&GetNumberVariable);
    table[12] = Address(&SetTextVariable);
    table[13] = Address(&SetNumberVariable);
    auto advancedEntry =
        reinterpret_cast<AdvancedEntryFunction>(GetProcAddress(library, MAKEINTRESOURCEA(1)));
    auto entryPoint12 =
        reinterpret_cast<WindowFunction>(GetProcAddress(library, MAKEINTRESOURCEA(2)));
    auto entryPoint1 =
        reinterpret_cast<WindowFunction>(GetProcAddress(library, MAKEINTRESOURCEA(3)));
    auto onMessage =
        reinterpret_cast<OnMessageFunction>(GetProcAddress(library, MAKEINTRESOURCEA(4)));
    if (!advancedEntry || !entryPoint12 || !entryPoint1 || !onMessage)
        return;
    Check(advancedEntry(table) == 1, "AdvancedEntry answers 1");
    // Wine is an NT-family system whose user may install services.
    Check(entryPoint1(nullptr) == 1, "EntryPoint1 goes on");
    Check(texts["<MySQLServiceExe>"] == "<InstallDir>\\mysql\\bin\\mysqld-nt.exe",
          "EntryPoint1 names the NT family's MySQL server");
    Check(onMessage(nullptr, WM_COMMAND, IDOK, 0, 5) == 0,
          "OnMessage lets the host go on from a page without checks");
    Check(entryPoint12(nullptr) == 1, "EntryPoint12 answers 1");
    Check(hostOnlyCalls == 0, "the host's own positions are left alone");
}

} // namespace

int main() {
    HMODULE library = LoadLibraryA("VornatInstallation.dll");
    Check(library != nullptr, "the library loads");
    if (!library)
        return failures;
    CheckExports(library);
    DriveExports(library);
    Check(FreeLibrary(library) != FALSE, "the library is freed");
    return failures;
}
