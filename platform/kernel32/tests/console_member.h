// How a process of the console tests reports and takes orders: files below a base path.
//
// Shared by the roles of console_attach_tests.cpp and the GUI program of w32_winmain's tests:
//
//   <base>.report     what it found at its start (ReportConsole)
//   <base>.events     the events its handler saw, a digit each; the handler answers TRUE
//   <base>.go         an order, "event group": generate that event for that group
//   <base>.generated  the result: "1", or "0 <last error>"
//   <base>.release    end now
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace consoletest {

inline std::string& Base() {
    static std::string base;
    return base;
}

inline bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline void Append(const std::string& path, const std::string& text) {
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
}

// Written whole under another name first, so that a reader never sees half of it.
inline void Publish(const std::string& path, const std::string& text) {
    std::string temporary = path + ".tmp";
    if (FILE* f = std::fopen(temporary.c_str(), "wb")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
        std::rename(temporary.c_str(), path.c_str());
    }
}

inline BOOL WINAPI NoteEvent(DWORD event) {
    Append(Base() + ".events", std::to_string(event));
    return TRUE;
}

inline std::string Generated(BOOL result) {
    return result ? "1" : "0 " + std::to_string(GetLastError());
}

// Registers NoteEvent and tells whether there is a console: "handler=1 console=1"; without
// one, also what generating a Ctrl+C gives there ("generated=0 6").
inline std::string ReportConsole() {
    std::string report = "handler=" + std::to_string(SetConsoleCtrlHandler(NoteEvent, TRUE));
    if (GetConsoleWindow())
        return report + " console=1";
    SetLastError(0);
    return report + " console=0 generated=" + Generated(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
}

// Carries out the order in <base>.go when it comes, until <base>.release exists (20 s at most).
inline void TakeOrdersUntilReleased() {
    bool done = false;
    for (int i = 0; i < 1000 && !Exists(Base() + ".release"); ++i) {
        if (!done && Exists(Base() + ".go")) {
            done = true;
            unsigned long event = 0, group = 0;
            FILE* f = std::fopen((Base() + ".go").c_str(), "rb");
            bool read = f && std::fscanf(f, "%lu %lu", &event, &group) == 2;
            if (f)
                std::fclose(f);
            SetLastError(0);
            Publish(Base() + ".generated",
                    read ? Generated(GenerateConsoleCtrlEvent(event, group)) : "unreadable order");
        }
        Sleep(20);
    }
}

} // namespace consoletest
