// Test support: the library's wizard pages as the installer host shows them. Each page is a
// dialog of wizard_pages.rc numbered as its page, created anew at every entry and handed to
// OnMessage of the built library, with the host's table of variables.
#pragma once

#include "host_table.h"
#include "installer_library.h"
#include "row_name.h"
#include "testmachine.h"
#include "user32/messagebox.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace installertest {

// The commands the page's own window received that no control of it sent (their lParam is 0):
// the host's buttons, as the library presses them.
inline std::vector<WPARAM> commandsReceived;

inline INT_PTR CALLBACK HostPageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && lParam == 0)
        commandsReceived.push_back(wParam);
    return message == WM_INITDIALOG;
}

enum class Family { Nt, Desktop };

class Wizard {
  public:
    // A machine of the family (Windows XP or 98, unless the extra configuration names another
    // version) with the library loaded and its start-up check run where it clears the NT flag.
    explicit Wizard(Family family = Family::Nt, const std::string& config = "")
        : machine_((family == Family::Nt ? "version = xp\n" : "version = 98\n") + config) {
        commandsReceived.clear();
        library_.AdvancedEntry(host_.Operations());
        if (family == Family::Desktop)
            library_.EntryPoint1(nullptr);
        host_.calls.clear();
    }
    ~Wizard() { Leave(); }
    Wizard(const Wizard&) = delete;
    Wizard& operator=(const Wizard&) = delete;

    w32test::TestMachine& Machine() { return machine_; }
    const InstallerLibrary& Library() const { return library_; }
    HostTable<0>& Host() { return host_; }
    HWND Page() const { return page_; }

    // Enters the page as the host does: a new dialog, then WM_INITDIALOG through OnMessage.
    HWND Enter(LONG pageNumber) {
        Leave();
        pageNumber_ = pageNumber;
        page_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(pageNumber), nullptr,
                                   HostPageProcedure, 0);
        EXPECT_NE(page_, nullptr) << "page " << pageNumber;
        EXPECT_EQ(library_.OnMessage(page_, WM_INITDIALOG, 0, pageNumber), 0);
        return page_;
    }
    void Leave() {
        if (page_)
            DestroyWindow(page_);
        page_ = nullptr;
    }

    LONG Command(WORD id, WORD code = 0) {
        return library_.OnMessage(page_, WM_COMMAND, MAKEWPARAM(id, code), pageNumber_);
    }
    LONG Next() { return Command(1); }
    LONG Back() { return Command(3); }

    // Dispatches what waits in the thread's queue, as the host's message loop would.
    void DispatchWaiting() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

    void SetText(int control, const std::string& text) {
        SetDlgItemTextA(page_, control, text.c_str());
    }
    std::string Text(int control) const {
        char text[1024];
        text[0] = '\0';
        GetDlgItemTextA(page_, control, text, sizeof text);
        return text;
    }
    bool Visible(int control) const { return IsWindowVisible(GetDlgItem(page_, control)) != 0; }
    bool Enabled(int control) const { return IsWindowEnabled(GetDlgItem(page_, control)) != 0; }
    bool Focused(int control) const { return GetFocus() == GetDlgItem(page_, control); }
    void Tick(int control, bool ticked) {
        CheckDlgButton(page_, control, ticked ? BST_CHECKED : BST_UNCHECKED);
    }
    // Selects a list entry the way the user does: the selection, then its notification.
    LONG Choose(int list, int entry) {
        SendDlgItemMessageA(page_, list, CB_SETCURSEL, entry, 0);
        return Command(static_cast<WORD>(list), CBN_SELCHANGE);
    }

    std::vector<msgbox::MessageBoxRecord> Boxes() const { return msgbox::ReadMessageBoxJournal(); }
    // The text of the only box shown so far, or a description of what was shown instead.
    std::string OnlyBoxText() const {
        auto boxes = Boxes();
        if (boxes.size() != 1)
            return std::to_string(boxes.size()) + " boxes";
        return boxes[0].text;
    }

  private:
    w32test::TestMachine machine_;
    InstallerLibrary library_;
    HostTable<0> host_;
    HWND page_ = nullptr;
    LONG pageNumber_ = 0;
};

} // namespace installertest
