// The installation script: sections of "name = value" lines, merged from several files.
#include "SetupScript.h"

#include "FileText.h"

#include <windows.h>

namespace setup {
namespace {

// Parses script text into named sections and answers lookups in them. AddFile reads a file and
// passes its text to AddText, which finds or creates a section for each header through Entries and
// puts the lines below it there through SetEntry. Everything accumulates in sections_, so the
// order in which files are added decides which value wins. Section and Value only read, and they
// answer an unknown name with an empty list or the fallback.
bool SameName(const std::string& a, const std::string& b) {
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

void SetEntry(ScriptEntries& entries, const std::string& name, const std::string& value) {
    for (auto& entry : entries) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    entries.emplace_back(name, value);
}

} // namespace

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return "";
    // For "  a b " the first kept character is at 2 and the last at 4, so 3 characters are copied.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The reference points into sections_, and adding another section may move it. AddText therefore
// fetches a new one at each header.
ScriptEntries& SetupScript::Entries(const std::string& name) {
    for (auto& section : sections_) {
        if (SameName(section.first, name))
            return section.second;
    }
    sections_.emplace_back(name, ScriptEntries());
    return sections_.back().second;
}

void SetupScript::AddText(const std::string& text, std::vector<std::string>& problems) {
    // Each text starts outside any section, so a second file cannot continue the last section of
    // the first.
    ScriptEntries* current = nullptr;
    size_t start = 0;
    // Blank and comment lines are counted too, so the reported number matches the line in the
    // file. Once the last line is taken, start is one past the size, which ends the loop.
    for (int number = 1; start <= text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[' && line[line.size() - 1] == ']') {
            current = &Entries(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        // Only the first '=' separates: "Options = a=b" gives the name "Options" and the value
        // "a=b".
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0 || !current) {
            problems.push_back("line " + std::to_string(number) + ": \"" + line +
                               "\" is no \"name = value\" line of a section");
            continue;
        }
        SetEntry(*current, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
    }
}

bool SetupScript::AddFile(const std::string& path, std::vector<std::string>& problems) {
    std::string text;
    if (!ReadTextFile(path, text))
        return false;
    // Collected apart so that each problem can be prefixed with its file's path.
    std::vector<std::string> found;
    AddText(text, found);
    for (const auto& problem : found)
        problems.push_back(path + " " + problem);
    return true;
}

const ScriptEntries& SetupScript::Section(const std::string& name) const {
    // Static, so that the returned reference stays valid after the call.
    static const ScriptEntries none;
    for (const auto& section : sections_) {
        if (SameName(section.first, name))
            return section.second;
    }
    return none;
}

std::string SetupScript::Value(const std::string& section, const std::string& name,
                               const std::string& fallback) const {
    for (const auto& entry : Section(section)) {
        if (entry.first == name)
            return entry.second;
    }
    return fallback;
}

} // namespace setup
