// Writing and reading the lines of the ShellExecuteA journal.
#include "shelljournal.h"

#include "journal.h"

#include <cstdlib>
#include <fstream>
#include <map>

namespace shell {

std::string FormatShellRecord(const ShellRecord& r) {
    using journal::Escape;
    return "verb=" + Escape(r.verb) + "\tfile=" + Escape(r.file) +
           "\tparameters=" + Escape(r.parameters) + "\tdirectory=" + Escape(r.directory) +
           "\tshow=" + std::to_string(r.show) + "\ttarget=" + Escape(r.target) +
           "\topener=" + Escape(r.opener) + "\tresult=" + std::to_string(r.result) + "\n";
}

bool ParseShellRecord(const std::string& line, ShellRecord* r) {
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find('\t', start);
        if (end == std::string::npos)
            end = line.size();
        const std::string field = line.substr(start, end - start);
        const size_t eq = field.find('=');
        if (eq == std::string::npos)
            return false;
        fields[field.substr(0, eq)] = journal::Unescape(field.substr(eq + 1));
        start = end + 1;
    }
    for (const char* key :
         {"verb", "file", "parameters", "directory", "show", "target", "opener", "result"}) {
        if (!fields.count(key))
            return false;
    }
    *r = ShellRecord{fields["verb"],
                     fields["file"],
                     fields["parameters"],
                     fields["directory"],
                     std::atoi(fields["show"].c_str()),
                     fields["target"],
                     fields["opener"],
                     std::atoi(fields["result"].c_str())};
    return true;
}

// Read past the fault table (host/faults.h): a test reads what a program did under its faults.
std::vector<ShellRecord> ReadShellJournal() {
    std::vector<ShellRecord> records;
    std::ifstream in(journal::JournalPath("shell.log"));
    std::string line;
    ShellRecord r;
    while (std::getline(in, line)) {
        if (ParseShellRecord(line, &r))
            records.push_back(r);
    }
    return records;
}

} // namespace shell
