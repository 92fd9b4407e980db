// The installer variables of the setup host and the operations table that hands them to the
// library.
#include "Variables.h"

#include "SetupLog.h"
#include "SetupScript.h"

#include <cstdlib>
#include <map>

namespace setup {
namespace {

// std::map keeps each node in place, so a text handed out moves only when its variable is set.
std::map<std::string, std::string> texts;
// Kept apart from the texts, so one name can be in both maps; TextVariable then prefers the text,
// while NumberVariable sees only this map.
std::map<std::string, LONG> numbers;
// Given for a name that has no text, so the library gets a valid pointer and not null.
const char emptyText[] = "";

constexpr int kExpansionDepth = 8;

// A secret variable's value is masked here by its name, whatever the value is; LogLine masks
// registered secrets by their text.
void LogChange(const std::string& name, const std::string& shown) {
    LogLine("variable " + name + " = " + (IsSecretVariable(name) ? "(hidden)" : shown));
}

// The library's view of the store: WINAPI entries at positions 10 to 13.
LPCSTR WINAPI TableGetText(LPCSTR name) {
    // Only texts are searched: a number variable reads as empty here, whereas TextVariable gives
    // its decimal form.
    auto found = texts.find(name);
    return found == texts.end() ? emptyText : found->second.c_str();
}
LONG WINAPI TableGetNumber(LPCSTR name) {
    return NumberVariable(name);
}
void WINAPI TableSetText(LPCSTR name, LPCSTR value) {
    SetTextVariable(name, value ? value : "");
}
void WINAPI TableSetNumber(LPCSTR name, LONG value) {
    SetNumberVariable(name, value);
}
LONG WINAPI HostOwnOperation() {
    return 0;
}

// The cast drops the signature, so the compiler cannot check that a function suits its position in
// the table.
template <class Function> FARPROC Entry(Function function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// A variable "<A>" with the value "x<A>" is replaced at depths 0 to 7 and kept as it stands at
// depth 8, giving eight x and then "<A>".
std::string ExpandAtDepth(const std::string& text, int depth) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find('<', at);
        const size_t close = open == std::string::npos ? open : text.find('>', open);
        if (close == std::string::npos) {
            out += text.substr(at);
            break;
        }
        // In "a < b <InstallDir>" the first candidate is "< b <InstallDir>", which is unknown.
        // Only its '<' is copied and the search goes on behind it, so the real reference is still
        // found.
        const std::string name = text.substr(open, close - open + 1);
        out += text.substr(at, open - at);
        if (depth < kExpansionDepth && IsKnownVariable(name)) {
            out += ExpandAtDepth(TextVariable(name), depth + 1);
            at = close + 1;
        } else {
            out += '<';
            at = open + 1; // a '<' that starts no reference is kept as it is
        }
    }
    return out;
}

} // namespace

// The secret is registered before anything is logged, so that later lines containing the value are
// masked too.
void SetTextVariable(const std::string& name, const std::string& value) {
    if (IsSecretVariable(name))
        HideInLog(value);
    texts[name] = value;
    LogChange(name, "\"" + value + "\"");
}

void SetNumberVariable(const std::string& name, LONG value) {
    numbers[name] = value;
    LogChange(name, std::to_string(value));
}

std::string TextVariable(const std::string& name) {
    auto text = texts.find(name);
    if (text != texts.end())
        return text->second;
    auto number = numbers.find(name);
    return number == numbers.end() ? std::string() : std::to_string(number->second);
}

// A text is not converted: the answer is 0 for a text variable as well as for an unknown name.
LONG NumberVariable(const std::string& name) {
    auto found = numbers.find(name);
    return found == numbers.end() ? 0 : found->second;
}

bool IsKnownVariable(const std::string& name) {
    return texts.count(name) != 0 || numbers.count(name) != 0;
}

// Going through the setters logs each default and registers secret ones. A number that does not
// start with digits becomes 0, as atol gives it.
void LoadVariableDefaults(const SetupScript& script) {
    for (const auto& entry : script.Section("Text"))
        SetTextVariable(entry.first, entry.second);
    for (const auto& entry : script.Section("Numbers"))
        SetNumberVariable(entry.first, std::atol(entry.second.c_str()));
}

std::string ExpandReferences(const std::string& text) {
    return ExpandAtDepth(text, 0);
}

FARPROC* OperationsTable() {
    static FARPROC table[14];
    for (int position = 0; position < 10; ++position)
        table[position] = Entry(&HostOwnOperation);
    table[10] = Entry(&TableGetText);
    table[11] = Entry(&TableGetNumber);
    table[12] = Entry(&TableSetText);
    table[13] = Entry(&TableSetNumber);
    return table;
}

// Texts handed out through the table are invalid after this. Secrets registered with the log stay
// registered.
void ClearVariables() {
    texts.clear();
    numbers.clear();
}

} // namespace setup
