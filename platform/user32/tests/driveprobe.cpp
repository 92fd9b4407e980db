// The program that the window driving tests drive from another process: a dialog with edits,
// check boxes, a combo box, list boxes and buttons, which logs every WM_COMMAND it gets, as
// "command <id> <code>", and what follows from it, to C:\driven.log.
//
//   driveprobe [modeless]  the dialog with its own message loop; OK or Cancel end it
//   driveprobe modal       the dialog through DialogBoxParamA
//   driveprobe peek        the dialog with a loop that peeks and sleeps
//   driveprobe thread      the dialog and its loop on a second thread; the first only waits
//   driveprobe hang        the dialog, and a thread that never looks at its messages again
//   driveprobe box         a message box of its own, Yes, No and Cancel
// The exit code is the id that ended the dialog, or the box's answer. "Ask" shows a Yes/No
// box owned by the dialog; "Manual" is a plain check box that the program ticks itself.
#include <windows.h>

#include "driveprobe.h"

#include <string>

namespace {

bool modal = false;
std::string logged;

void Log(const std::string& line) {
    logged += line + "\n";
    HANDLE file = CreateFileA("C:\\driven.log", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, logged.data(), static_cast<DWORD>(logged.size()), &written, nullptr);
    CloseHandle(file);
}

void Fill(HWND dialog) {
    for (const char* entry : {"Alpha", "Beta", "Gamma"})
        SendDlgItemMessageA(dialog, IDC_CHOICE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    SendDlgItemMessageA(dialog, IDC_CHOICE, CB_SETCURSEL, 0, 0);
    for (int list : {IDC_LIST, IDC_QUIET})
        for (const char* entry : {"Red", "Green", "Blue"})
            SendDlgItemMessageA(dialog, list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    SetDlgItemTextA(dialog, IDC_SHOWN, "fixed");
    SetDlgItemTextA(dialog, IDC_NAME, "old name");
    CheckDlgButton(dialog, IDC_A, BST_CHECKED);
}

void Clicked(HWND dialog, int id) {
    if (id == IDC_MANUAL) {
        bool ticked = IsDlgButtonChecked(dialog, IDC_MANUAL) == BST_CHECKED;
        CheckDlgButton(dialog, IDC_MANUAL, ticked ? BST_UNCHECKED : BST_CHECKED);
    } else if (id == IDC_ASK) {
        int answer = MessageBoxA(dialog, "Go on?", "Ask", MB_YESNO | MB_ICONQUESTION);
        Log("asked " + std::to_string(answer));
    } else if (id == IDOK || id == IDCANCEL) {
        Log("end " + std::to_string(id));
        if (modal) {
            EndDialog(dialog, id);
        } else {
            DestroyWindow(dialog);
            PostQuitMessage(id);
        }
    }
}

INT_PTR CALLBACK DrivenProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        Fill(dialog);
        return TRUE;
    case WM_COMMAND:
        Log("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
        if (HIWORD(wParam) == BN_CLICKED)
            Clicked(dialog, LOWORD(wParam));
        return TRUE;
    case WM_CLOSE:
        Log("close");
        return FALSE; // the dialog's own handling presses Cancel
    default:
        return FALSE;
    }
}

HWND MakeDialog() {
    return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_DRIVEN), nullptr,
                              DrivenProc, 0);
}

int GetLoop(HWND dialog) {
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0)
        if (!IsDialogMessageA(dialog, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    return static_cast<int>(m.wParam);
}

int PeekLoop(HWND dialog) {
    for (;;) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT)
                return static_cast<int>(m.wParam);
            if (!IsDialogMessageA(dialog, &m))
                DispatchMessageA(&m);
        }
        Sleep(10);
    }
}

DWORD WINAPI DialogThread(LPVOID) {
    HWND dialog = MakeDialog();
    return dialog ? static_cast<DWORD>(GetLoop(dialog)) : 100;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    std::string mode = commandLine;
    if (mode == "box")
        return MessageBoxA(nullptr, "Shall we?", "Question", MB_YESNOCANCEL);
    modal = mode == "modal";
    if (modal)
        return static_cast<int>(
            DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_DRIVEN), nullptr, DrivenProc, 0));
    if (mode == "thread") {
        HANDLE thread = CreateThread(nullptr, 0, DialogThread, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        DWORD code = 100;
        GetExitCodeThread(thread, &code);
        return static_cast<int>(code);
    }
    HWND dialog = MakeDialog();
    if (!dialog)
        return 100;
    if (mode == "hang")
        for (;;)
            Sleep(1000);
    return mode == "peek" ? PeekLoop(dialog) : GetLoop(dialog);
}
