// Writing and reading the records of the message box journal.
#include "messagebox.h"

#include "../shell32/journal.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace msgbox {
namespace {

const char kHeading[] = "message box";

std::string ButtonNames(const std::vector<int>& buttons) {
    std::string names;
    for (int b : buttons)
        names += (names.empty() ? "" : " ") + AnswerName(b);
    return names;
}

std::vector<int> ButtonsFromNames(const std::string& names) {
    std::vector<int> buttons;
    std::istringstream in(names);
    std::string name;
    while (in >> name)
        buttons.push_back(AnswerFromName(name));
    return buttons;
}

MessageBoxRecord FromFields(std::map<std::string, std::string>& f) {
    MessageBoxRecord r;
    r.process = std::atol(f["process"].c_str());
    r.owner = f["owner"];
    r.caption = f["caption"];
    r.text = f["text"];
    r.buttons = ButtonsFromNames(f["buttons"]);
    r.icon = f["icon"];
    r.defaultButton = AnswerFromName(f["default"]);
    r.answer = AnswerFromName(f["answer"]);
    return r;
}

} // namespace

std::string FormatMessageBoxRecord(const MessageBoxRecord& r) {
    using journal::Escape;
    return std::string(kHeading) + "\nprocess: " + std::to_string(r.process) +
           "\nowner: " + Escape(r.owner) + "\ncaption: " + Escape(r.caption) +
           "\ntext: " + Escape(r.text) + "\nbuttons: " + ButtonNames(r.buttons) +
           "\nicon: " + r.icon + "\ndefault: " + AnswerName(r.defaultButton) +
           "\nanswer: " + AnswerName(r.answer) + "\n\n";
}

std::vector<MessageBoxRecord> ParseMessageBoxJournal(const std::string& text) {
    std::vector<MessageBoxRecord> records;
    std::map<std::string, std::string> fields;
    bool inRecord = false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line == kHeading) {
            fields.clear();
            inRecord = true;
        } else if (line.empty()) {
            // Only a complete record counts: a writer may still be appending the last one.
            if (inRecord && fields.count("answer"))
                records.push_back(FromFields(fields));
            inRecord = false;
        } else if (inRecord) {
            const size_t colon = line.find(": ");
            if (colon != std::string::npos)
                fields[line.substr(0, colon)] = journal::Unescape(line.substr(colon + 2));
        }
    }
    return records;
}

// Read past the fault table (host/faults.h): a test reads what a program did under its faults.
std::vector<MessageBoxRecord> ReadMessageBoxJournal() {
    std::ifstream in(journal::JournalPath("messagebox.log"), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return ParseMessageBoxJournal(all.str());
}

} // namespace msgbox
