// The installation script: sections of "name = value" lines that give the variables' defaults,
// the folders to copy, the files to fill in and the registry settings to write.
//
//   ; a comment (also '#')
//   [Text]
//   <InstallDir> = C:\Vornat
//   [Numbers]
//   <HttpsPort> = 8443
//
// Section names match without regard to case, names exactly. A later line, or a later script
// read into the same object, replaces the value of an earlier line of the same name in its
// place; new names are added in the order they come.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace setup {

using ScriptEntries = std::vector<std::pair<std::string, std::string>>;

class SetupScript {
  public:
    // Adds the lines of a script's text; a line that is neither a section, an entry, a comment
    // nor blank is reported in problems as "line N: ...".
    void AddText(const std::string& text, std::vector<std::string>& problems);
    // Reads the file and adds it; false when it cannot be read.
    bool AddFile(const std::string& path, std::vector<std::string>& problems);

    // The entries of a section in their order; empty when there is none.
    const ScriptEntries& Section(const std::string& name) const;
    // One entry's value, or the fallback.
    std::string Value(const std::string& section, const std::string& name,
                      const std::string& fallback = "") const;

  private:
    ScriptEntries& Entries(const std::string& name);
    std::vector<std::pair<std::string, ScriptEntries>> sections_;
};

// Leading and trailing blanks (space, tab, CR) removed.
std::string Trim(const std::string& text);

} // namespace setup
