// MessageBoxA: the box is journaled and shown on standard error, and the
// machine's policy gives the answer a user would have clicked, or has the box
// wait as a window for its button to be pressed.
#include "messagebox.h"

#include "../shell32/journal.h"
#include "../shell32/settings.h"

#include <cstdio>
#include <unistd.h>

namespace {

const DWORD kErrorInvalidMessageBoxStyle = 1158;

std::string OwnerText(HWND owner) {
    if (!owner)
        return "none";
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(owner)));
    return text;
}

} // namespace

extern "C" int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    msgbox::MessageBoxRecord r;
    r.buttons = msgbox::ButtonsOf(type);
    if (r.buttons.empty()) {
        SetLastError(kErrorInvalidMessageBoxStyle);
        return 0;
    }
    r.process = static_cast<long>(getpid());
    r.owner = OwnerText(owner);
    r.caption = caption ? caption : "Error"; // the system's caption for a box without one
    r.text = text ? text : "";
    r.icon = msgbox::IconOf(type);
    r.defaultButton = msgbox::DefaultButtonOf(type);
    const std::vector<std::string> policy = settings::MachineValues("messagebox");
    if (msgbox::WaitsForButton(msgbox::RuleFor(policy, r.caption)))
        r.answer = msgbox::WaitForButton(owner, r, type);
    else
        r.answer = msgbox::ChooseAnswer(policy, r.caption, type);
    const std::string record = msgbox::FormatMessageBoxRecord(r);
    journal::Append("messagebox.log", record);
    std::fputs(record.c_str(), stderr);
    return r.answer;
}
