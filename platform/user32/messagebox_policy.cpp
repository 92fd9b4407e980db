// The buttons, icon and default of a message box style, the answering policy, and the answer
// that a command sent to a waiting box gives.
#include "messagebox.h"

#include <strings.h>

namespace msgbox {
namespace {

struct Named {
    int id;
    const char* name;
};
const Named kAnswers[] = {
    {IDOK, "IDOK"},       {IDCANCEL, "IDCANCEL"},     {IDABORT, "IDABORT"},
    {IDRETRY, "IDRETRY"}, {IDIGNORE, "IDIGNORE"},     {IDYES, "IDYES"},
    {IDNO, "IDNO"},       {IDTRYAGAIN, "IDTRYAGAIN"}, {IDCONTINUE, "IDCONTINUE"}};

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

int Resolve(const std::string& wanted, UINT type) {
    const int answer = AnswerFromName(wanted);
    for (int button : ButtonsOf(type)) {
        if (button == answer)
            return answer;
    }
    return DefaultButtonOf(type);
}

} // namespace

std::vector<int> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return {IDOK};
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
        return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
        return {};
    }
}

int DefaultButtonOf(UINT type) {
    const std::vector<int> buttons = ButtonsOf(type);
    const size_t index = (type & MB_DEFMASK) >> 8;
    if (buttons.empty())
        return 0;
    return index < buttons.size() ? buttons[index] : buttons[0];
}

std::string IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return "error";
    case MB_ICONQUESTION:
        return "question";
    case MB_ICONEXCLAMATION:
        return "warning";
    case MB_ICONASTERISK:
        return "information";
    default:
        return "none";
    }
}

std::string AnswerName(int answer) {
    for (const auto& a : kAnswers) {
        if (a.id == answer)
            return a.name;
    }
    return std::to_string(answer);
}

int AnswerFromName(const std::string& name) {
    for (const auto& a : kAnswers) {
        if (strcasecmp(a.name, name.c_str()) == 0)
            return a.id;
    }
    return 0;
}

std::string RuleFor(const std::vector<std::string>& policy, const std::string& caption) {
    std::string general = "default", forCaption;
    for (const auto& value : policy) {
        const size_t eq = value.rfind('=');
        if (eq == std::string::npos)
            general = Trim(value);
        else if (Trim(value.substr(0, eq)) == caption)
            forCaption = Trim(value.substr(eq + 1));
    }
    return forCaption.empty() ? general : forCaption;
}

bool WaitsForButton(const std::string& rule) {
    return strcasecmp(rule.c_str(), kWaitRule) == 0;
}

int ChooseAnswer(const std::vector<std::string>& policy, const std::string& caption, UINT type) {
    return Resolve(RuleFor(policy, caption), type);
}

int AnswerOfCommand(UINT type, int command) {
    const std::vector<int> buttons = ButtonsOf(type);
    for (int button : buttons)
        if (button == command)
            return command;
    // Cancel (the Esc key, the close box) ends a box without a Cancel button only when OK is
    // its one button.
    if (command == IDCANCEL && buttons == std::vector<int>{IDOK})
        return IDOK;
    return 0;
}

} // namespace msgbox
