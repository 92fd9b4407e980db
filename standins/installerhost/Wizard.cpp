// The wizard of twelve pages, its navigation and its message loop.
#include "Wizard.h"

#include "Answers.h"
#include "Attempt.h"
#include "InstallerLibrary.h"
#include "Installation.h"
#include "PageFields.h"
#include "SetupIds.h"
#include "SetupLog.h"
#include "Variables.h"

#include <windows.h>

namespace setup {
namespace {

// Posted to a page once it is created: answer it (unattended) or install (page 11).
constexpr UINT kPageReady = WM_APP + 1;

const WizardRun* wizard = nullptr;
HWND currentWindow = nullptr;
int nextPage = 0; // the page to go to once the current message is handled
bool started = false;
bool finished = false;
int pageEntries = 0;
constexpr int kMostPageEntries = 100;

void EndWizard(int code) {
    if (finished)
        return;
    finished = true;
    LogLine("setup ends with exit code " + std::to_string(code));
    PostQuitMessage(code);
}

// The page changes in the message loop, once the current message is handled. Input that another
// program carries out inside GetMessageA returns no message, so a wake-up is posted.
void RequestPage(int page) {
    nextPage = page;
    PostMessageA(currentWindow, WM_NULL, 0, 0);
}

int PageOf(HWND window) {
    return static_cast<int>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

bool Install(HWND window) {
    std::string error;
    SetInstallationVariables(*wizard->script);
    BeginAttempt(*wizard->script);
    ShowCopyStatus(window, "Copying the files...");
    bool ok = CopyDistribution(*wizard->script, wizard->distribution, error);
    if (ok) {
        ShowCopyStatus(window, "Writing the settings...");
        ok = FillTemplates(*wizard->script, error) && WriteServerSettings(*wizard->script, error);
    }
    if (!ok) {
        FailAttempt(window, error, *wizard->script, !wizard->answers);
        return false;
    }
    ShowCopyStatus(window, "Configuring the components...");
    MarkLibraryStart();
    LogLine("EntryPoint12");
    LogLine("EntryPoint12 answered " + std::to_string(wizard->library->EntryPoint12(window)));
    return true;
}

// Finish: the library has shown what went wrong in its steps and in page 12's wait, if anything.
void Finish(HWND window) {
    const std::string errors = LibraryErrors();
    if (errors.empty()) {
        EndWizard(kSetupDone);
        return;
    }
    FailAttempt(window, errors, *wizard->script, !wizard->answers);
    EndWizard(kSetupFailed);
}

// Unattended, nobody can correct a refused page: the run ends naming the page and what the
// library told the user.
void FailRefusedPage(int page) {
    const std::string message = MessageSinceLastPress();
    ReportError("page " + std::to_string(page) + " (" + PageTitle(page) +
                ") refused Next: " + (message.empty() ? "the library showed no message" : message));
    EndWizard(kSetupRefused);
}

// Unattended, a page that a button press left in place gets no further answer.
void FailStayingPage(int page, int command) {
    const char* const buttons[] = {"", "Next", "Cancel", "Back"};
    if (!wizard->answers || finished || nextPage != 0 || command < IDC_NEXT || command > IDC_BACK)
        return;
    ReportError("page " + std::to_string(page) + " (" + PageTitle(page) + ") stayed after " +
                buttons[command]);
    EndWizard(kSetupRefused);
}

void AskToCancel(HWND window) {
    if (MessageBoxA(window, "Do you want to stop the installation of Vornat?", "Vornat Setup",
                    MB_YESNO | MB_ICONQUESTION) == IDYES)
        EndWizard(kSetupCancelled);
}

void GoForward(HWND window, int page) {
    StorePage(window, page);
    if (page == kFinishPage) {
        Finish(window);
        return;
    }
    if (page == kDatabasePage - 1 && !started) {
        started = true;
        LogLine("EntryPoint1");
        const LONG answer = wizard->library->EntryPoint1(window);
        LogLine("EntryPoint1 answered " + std::to_string(answer));
        if (answer == 0) {
            ReportError("the installation library does not let the installation start");
            EndWizard(kSetupNotStarted);
            return;
        }
    }
    RequestPage(page + 1);
}

// The host's own action on a command, after the library has seen it.
void ActOnCommand(HWND window, int page, int command, LONG answer) {
    switch (command) {
    case IDC_NEXT:
        if (answer != 0) {
            LogLine("page " + std::to_string(page) + " stays: the library kept its Next");
            if (wizard->answers)
                FailRefusedPage(page);
            return;
        }
        GoForward(window, page);
        break;
    case IDC_BACK:
        if (page > 1 && page < kCopyPage)
            RequestPage(page - 1);
        break;
    case IDC_CANCEL:
        if (page != kCopyPage)
            AskToCancel(window);
        break;
    }
}

INT_PTR CALLBACK PageProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // The library sees the page's entry first; the notices of the host's filling follow.
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
        wizard->library->OnMessage(window, message, wParam, lParam, static_cast<LONG>(lParam));
        FillPage(window, static_cast<int>(lParam));
        return TRUE;
    case WM_COMMAND: {
        const int page = PageOf(window);
        const LONG answer = wizard->library->OnMessage(window, message, wParam, lParam, page);
        // Only a button's own click navigates; an edit's change notice passes.
        if (HIWORD(wParam) == BN_CLICKED) {
            ActOnCommand(window, page, LOWORD(wParam), answer);
            FailStayingPage(page, LOWORD(wParam));
        }
        return TRUE;
    }
    case WM_CLOSE:
        AskToCancel(window);
        return TRUE;
    case kPageReady:
        if (PageOf(window) == kCopyPage) {
            if (Install(window))
                RequestPage(kFinishPage);
            else
                EndWizard(kSetupFailed);
        } else if (wizard->answers) {
            AnswerPage(window, PageOf(window), *wizard->answers);
        }
        return TRUE;
    }
    return FALSE;
}

void EnterPage(int page) {
    if (currentWindow)
        DestroyWindow(currentWindow);
    LogLine(std::string("page ") + std::to_string(page) + " (" + PageTitle(page) + ")");
    currentWindow =
        CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PAGE_BASE + page),
                           nullptr, &PageProcedure, page);
    if (!currentWindow) {
        ReportError("cannot create the dialog of page " + std::to_string(page) + " (error " +
                    std::to_string(GetLastError()) + ")");
        EndWizard(kSetupFailed);
        return;
    }
    // Answers that send the wizard back and forth for ever must not keep a test waiting.
    if (wizard->answers && ++pageEntries > kMostPageEntries) {
        ReportError("the answers went round the pages more than " +
                    std::to_string(kMostPageEntries) + " times; stopped at page " +
                    std::to_string(page));
        EndWizard(kSetupRefused);
        return;
    }
    PostMessageA(currentWindow, kPageReady, 0, 0);
}

} // namespace

int RunWizard(const WizardRun& run) {
    wizard = &run;
    EnterPage(1);
    MSG message;
    int code = kSetupFailed;
    for (;;) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            code = static_cast<int>(message.wParam);
            break;
        }
        if (got < 0)
            break;
        if (!currentWindow || !IsDialogMessageA(currentWindow, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (nextPage != 0 && !finished) {
            const int page = nextPage;
            nextPage = 0;
            EnterPage(page);
        }
    }
    if (currentWindow)
        DestroyWindow(currentWindow);
    currentWindow = nullptr;
    return code;
}

} // namespace setup
