// Conformance of MessageBoxA: the answer is the button that a user (here a thread) presses.
#include "conformance.h"

namespace {

static_assert(IDOK == 1 && IDCANCEL == 2 && IDRETRY == 4 && IDIGNORE == 5 && IDYES == 6 &&
                  IDNO == 7,
              "the answers as Windows defines them");

struct Press {
    std::string caption;
    int button;
    HANDLE boxReturned; // set once MessageBoxA has returned
    bool found = false;
    std::string text; // the window text of the box found
};

// Finds the box by its caption and presses the button, as a click on it would.
DWORD WINAPI PressButton(LPVOID parameter) {
    Press& press = *static_cast<Press*>(parameter);
    for (DWORD waited = 0; waited < conformance::kPatience; waited += 20) {
        if (WaitForSingleObject(press.boxReturned, 20) == WAIT_OBJECT_0)
            return 0; // it ended without us
        HWND box = FindWindowA(nullptr, press.caption.c_str());
        if (!box)
            continue;
        press.found = true;
        char text[256] = "";
        GetWindowTextA(box, text, sizeof text);
        press.text = text;
        PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(press.button), 0);
        return 0;
    }
    return 0;
}

void TestAnswerIsThePressedButton() {
    struct Case {
        const char* what;
        UINT type;
        int pressed;
        int answer;
        bool wineDiffers; // Wine ends a box by any button id it is sent, even one it lacks
    } cases[] = {
        {"OK of MB_OK", MB_OK, IDOK, IDOK, false},
        {"Cancel of MB_OKCANCEL", MB_OKCANCEL, IDCANCEL, IDCANCEL, false},
        {"No of MB_YESNO", MB_YESNO | MB_ICONQUESTION, IDNO, IDNO, false},
        {"Yes of MB_YESNOCANCEL", MB_YESNOCANCEL | MB_DEFBUTTON3, IDYES, IDYES, false},
        {"Retry of MB_RETRYCANCEL", MB_RETRYCANCEL | MB_ICONWARNING, IDRETRY, IDRETRY, false},
        {"Ignore of MB_ABORTRETRYIGNORE", MB_ABORTRETRYIGNORE | MB_ICONERROR, IDIGNORE, IDIGNORE,
         false},
        // Without a Cancel button, Cancel (the Esc key) is the OK of a box that has one.
        {"Cancel of MB_OK", MB_OK | MB_ICONINFORMATION, IDCANCEL, IDOK, true},
    };
    for (const Case& c : cases) {
        Press press;
        press.caption = conformance::UniqueName("box");
        press.button = c.pressed;
        press.boxReturned = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE presser = CreateThread(nullptr, 0, PressButton, &press, 0, nullptr);
        int answer = MessageBoxA(nullptr, c.what, press.caption.c_str(), c.type);
        SetEvent(press.boxReturned);
        WaitForSingleObject(presser, conformance::kPatience);
        CloseHandle(presser);
        CloseHandle(press.boxReturned);
        ok(press.found, "%s: no window has the caption %s", c.what, press.caption.c_str());
        ok(!press.found || press.text == press.caption, "%s: the box's text is \"%s\"", c.what,
           press.text.c_str());
        todo_wine_if(c.wineDiffers) {
            ok(answer == c.answer, "%s: MessageBoxA gave %d, want %d", c.what, answer, c.answer);
        }
    }
}

const conformance::Test kTests[] = {
    {"answer_is_the_pressed_button", TestAnswerIsThePressedButton},
};

} // namespace

int main(int argc, char** argv) {
    return conformance::Main(argc, argv, kTests);
}
