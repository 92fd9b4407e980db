// Test library for the setup host: the four exports of the installation library, each call
// recorded in the file SETUP_TEST_RECORD names, with a refusal of a page or of the start on
// request (SETUP_TEST_REFUSE_PAGE = N, SETUP_TEST_REFUSE_START = 1), and a failed service step
// in EntryPoint12 (SETUP_TEST_FAIL_SERVICES = 1).
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

FARPROC* table = nullptr;
bool passThroughToggle[2] = {false, false};

using GetText = LPCSTR(WINAPI*)(LPCSTR);
using GetNumber = LONG(WINAPI*)(LPCSTR);
using SetText = void(WINAPI*)(LPCSTR, LPCSTR);

LPCSTR Text(LPCSTR name) {
    return reinterpret_cast<GetText>(table[10])(name);
}
LONG Number(LPCSTR name) {
    return reinterpret_cast<GetNumber>(table[11])(name);
}
void Store(LPCSTR name, LPCSTR value) {
    reinterpret_cast<SetText>(table[12])(name, value);
}

std::string Environment(const char* name) {
    char value[MAX_PATH] = "";
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? value : "";
}

void Record(const std::string& line) {
    const std::string path = Environment("SETUP_TEST_RECORD");
    if (path.empty())
        return;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    SetFilePointer(file, 0, nullptr, FILE_END);
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::string Field(HWND page, int id) {
    char text[260] = "";
    GetDlgItemTextA(page, id, text, sizeof text);
    return text;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Pages 9 and 10 pass the user on in the direction of travel, as the real library does.
void PassThrough(HWND page, int number) {
    bool& toggle = passThroughToggle[number - 9];
    toggle = !toggle;
    ShowWindow(page, SW_HIDE);
    PostMessageA(page, WM_COMMAND, toggle ? 1 : 3, 0);
}

LONG OnNext(HWND page, LONG number) {
    if (number == 4) {
        // What the library stores from the page, so that the test sees it is never logged.
        Store("<AdminPassword>", Field(page, 64).c_str());
        Record("page 4 Next: HttpsPort " + std::to_string(Number("<HttpsPort>")) + ", field 71 " +
               Field(page, 71));
    }
    if (number == 7)
        Record("page 7 Next: InstallDir " + std::string(Text("<InstallDir>")) + ", field 10 " +
               Field(page, 10));
    if (std::atoi(Environment("SETUP_TEST_REFUSE_PAGE").c_str()) == number) {
        MessageBoxA(page, "The HTTPS port is already in use.", "Vornat installation",
                    MB_OK | MB_ICONERROR);
        return 1;
    }
    return 0;
}

} // namespace

extern "C" {

LONG WINAPI AdvancedEntry(FARPROC* operations) {
    table = operations;
    Record("AdvancedEntry");
    return 1;
}

LONG WINAPI EntryPoint1(HWND window) {
    Record("EntryPoint1");
    // The buffer is reused at once: the host must have kept its own copy.
    char buffer[64];
    lstrcpyA(buffer, "first value");
    Store("<TestFirst>", buffer);
    lstrcpyA(buffer, "second value");
    Store("<TestSecond>", buffer);
    lstrcpyA(buffer, "overwritten");
    LPCSTR first = Text("<TestFirst>");
    LPCSTR second = Text("<TestSecond>");
    Record(std::string("both texts: ") + first + ", " + second);
    if (Environment("SETUP_TEST_REFUSE_START") == "1") {
        MessageBoxA(window, "This installation cannot proceed.", "Severe", MB_OK | MB_ICONERROR);
        return 0;
    }
    return 1;
}

LONG WINAPI EntryPoint12(HWND window) {
    const std::string dir = Text("<InstallDir>");
    Record("EntryPoint12: InstallDir " + dir + ", files " +
           (Exists(dir + "\\bin\\vornat.conf") ? "present" : "missing"));
    // A failed service step as the built library shows it, beside a question and a notice
    // that are no failures; the server's log has a line by then.
    if (Environment("SETUP_TEST_FAIL_SERVICES") == "1") {
        HANDLE log = CreateFileA((dir + "\\bin\\serverlog.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(log, "the server's first line", 23, &written, nullptr);
        CloseHandle(log);
        MessageBoxA(window, "Couldn't start MySQL server", "Severe", MB_OK | MB_ICONERROR);
        MessageBoxA(window, "Restart now?", "Vornat", MB_OKCANCEL);
        MessageBoxA(window, "Almost done.", "Vornat", MB_OK | MB_ICONINFORMATION);
    }
    return 1;
}

LONG WINAPI OnMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG number) {
    if (message == WM_INITDIALOG) {
        Record("OnMessage " + std::to_string(number) + " WM_INITDIALOG");
        if (number == 9 || number == 10)
            PassThrough(page, number);
        return 0;
    }
    if (message != WM_COMMAND)
        return 0;
    Record("OnMessage " + std::to_string(number) + " WM_COMMAND " + std::to_string(LOWORD(wParam)) +
           " " + std::to_string(HIWORD(wParam)));
    return LOWORD(wParam) == 1 && HIWORD(wParam) == 0 ? OnNext(page, number) : 0;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return TRUE;
}
}
