// INI files as the profile functions read and write them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace k32 {

// One INI file in memory, kept line by line so that a rewrite changes only what was asked.
class ProfileFile {
  public:
    bool Load(const std::string& hostPath); // false when the file cannot be read
    bool Save(const std::string& hostPath) const;

    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(const std::string& section) const;
    // Every key=value line of the section in file order, repeated keys included.
    std::vector<std::pair<std::string, std::string>> Entries(const std::string& section) const;
    bool Get(const std::string& section, const std::string& key, std::string& value) const;
    void Set(const std::string& section, const std::string& key, const std::string& value);
    void RemoveKey(const std::string& section, const std::string& key);
    void RemoveSection(const std::string& section);

  private:
    struct Line {
        std::string text;
        std::string section; // the section the line belongs to
    };
    std::vector<Line> lines_;
    int FindSectionHeader(const std::string& section) const;
    int FindKey(const std::string& section, const std::string& key) const;
};

// The host path of a profile file: a bare name lies in the Windows directory.
std::string ProfileHostPath(const char* fileName);

} // namespace k32
