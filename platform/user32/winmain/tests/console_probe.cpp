// A GUI program for the console tests of kernel32: the console it starts with, and its console
// child's.
//
// Arguments (paths without blanks): a base path, then "stay" to take orders until released,
// or "child PROGRAM" to run "PROGRAM <base>-child" to its end and exit with its code. It
// reports through the files of kernel32/tests/console_member.h.
#include <windows.h>

#include "../../../kernel32/tests/console_member.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Words(const char* line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

DWORD RunToItsEnd(std::string line) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 90;
    DWORD code = 91;
    if (WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd) {
    std::vector<std::string> words = Words(lpCmdLine);
    if (words.empty())
        return 2;
    consoletest::Base() = words[0];
    consoletest::Publish(words[0] + ".report", consoletest::ReportConsole());
    if (words.size() == 2 && words[1] == "stay")
        consoletest::TakeOrdersUntilReleased();
    if (words.size() == 3 && words[1] == "child")
        return static_cast<int>(RunToItsEnd("\"" + words[2] + "\" " + words[0] + "-child"));
    return 0;
}
