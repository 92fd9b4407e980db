// answer-message-box: waits for another program's message box, prints its text and presses OK.
//
//   answer-message-box [--timeout MS] [--text START] [--leave] CAPTION
//
// Looks for a top-level dialog (class "#32770") with the caption CAPTION and, with
// --text, a message that begins with START. Prints three lines: the message, with CR,
// LF, backslash and other control bytes written as C escapes; "icon" or "no icon"; and
// the texts of its buttons, separated by spaces. Then presses OK and waits for the box
// to go, unless --leave keeps it open.
// Exit code 0 when found (and answered), 1 when no such box appeared or went within
// the time (20000 ms unless told), 2 for a bad call.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const DWORD pollInterval = 50;
// The message's static control in the system's message box template.
const int messageControlId = 0xFFFF;

struct Search {
    const char* caption;
    const char* textStart;
    HWND found;
};

std::string WindowText(HWND window) {
    char text[2048] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

bool IsClass(HWND window, const char* name) {
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    return lstrcmpiA(className, name) == 0;
}

bool IsIconControl(HWND control) {
    return IsClass(control, "Static") &&
           (GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

BOOL CALLBACK FindTextControl(HWND child, LPARAM found) {
    if (!IsClass(child, "Static") || IsIconControl(child) || WindowText(child).empty())
        return TRUE;
    *reinterpret_cast<HWND*>(found) = child;
    return FALSE;
}

// The message is the control 0xFFFF; failing that, the first static control with text.
std::string MessageText(HWND dialog) {
    HWND control = GetDlgItem(dialog, messageControlId);
    if (!control)
        EnumChildWindows(dialog, FindTextControl, reinterpret_cast<LPARAM>(&control));
    return control ? WindowText(control) : std::string();
}

BOOL CALLBACK FindIcon(HWND child, LPARAM shown) {
    if (!IsIconControl(child) || !IsWindowVisible(child) || !SendMessageA(child, STM_GETICON, 0, 0))
        return TRUE;
    *reinterpret_cast<bool*>(shown) = true;
    return FALSE;
}

bool ShowsIcon(HWND dialog) {
    bool shown = false;
    EnumChildWindows(dialog, FindIcon, reinterpret_cast<LPARAM>(&shown));
    return shown;
}

BOOL CALLBACK AddButton(HWND child, LPARAM names) {
    if (!IsClass(child, "Button") || !IsWindowVisible(child))
        return TRUE;
    std::string& list = *reinterpret_cast<std::string*>(names);
    list += (list.empty() ? "" : " ") + WindowText(child);
    return TRUE;
}

std::string ButtonNames(HWND dialog) {
    std::string names;
    EnumChildWindows(dialog, AddButton, reinterpret_cast<LPARAM>(&names));
    return names;
}

BOOL CALLBACK MatchBox(HWND window, LPARAM argument) {
    Search* search = reinterpret_cast<Search*>(argument);
    if (!IsClass(window, "#32770") || !IsWindowVisible(window) ||
        WindowText(window) != search->caption)
        return TRUE;
    if (search->textStart &&
        MessageText(window).compare(0, std::strlen(search->textStart), search->textStart) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        char escape[8];
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 0x20) {
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

HWND WaitForBox(Search search, DWORD start, DWORD timeout) {
    while (GetTickCount() - start < timeout) {
        EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        Sleep(pollInterval);
    }
    return nullptr;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: answer-message-box [--timeout MS] [--text START] [--leave] CAPTION\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    DWORD timeout = 20000;
    Search search = {nullptr, nullptr, nullptr};
    bool leave = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
            timeout = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--text") == 0 && i + 1 < argc)
            search.textStart = argv[++i];
        else if (std::strcmp(argv[i], "--leave") == 0)
            leave = true;
        else if (!search.caption)
            search.caption = argv[i];
        else
            return Usage();
    }
    if (!search.caption)
        return Usage();

    _setmode(_fileno(stdout), _O_BINARY); // lines end in LF alone, as a shell reads them
    DWORD start = GetTickCount();
    HWND box = WaitForBox(search, start, timeout);
    if (!box) {
        std::fprintf(stderr, "answer-message-box: no message box \"%s\" within %lu ms\n",
                     search.caption, static_cast<unsigned long>(timeout));
        return 1;
    }
    std::printf("%s\n%s\n%s\n", Escaped(MessageText(box)).c_str(),
                ShowsIcon(box) ? "icon" : "no icon", ButtonNames(box).c_str());
    std::fflush(stdout);
    if (leave)
        return 0;
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    // Another box of the same caption and text may follow at once; this one is answered
    // when its window is gone.
    while (IsWindow(box) && GetTickCount() - start < timeout)
        Sleep(pollInterval);
    return IsWindow(box) ? 1 : 0;
}
