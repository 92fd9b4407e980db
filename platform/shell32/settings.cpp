// Reading single keys of the machine's machine.conf.
#include "settings.h"

#include "../host/machine.h"

#include <fstream>
#include <strings.h>

namespace settings {
namespace {

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

} // namespace

std::vector<std::string> MachineValues(const std::string& key) {
    std::vector<std::string> values;
    std::ifstream in(host::Machine().prefix + "/machine.conf");
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos)
            continue;
        if (strcasecmp(Trim(line.substr(0, eq)).c_str(), key.c_str()) == 0)
            values.push_back(Trim(line.substr(eq + 1)));
    }
    return values;
}

std::string MachineValue(const std::string& key) {
    auto values = MachineValues(key);
    return values.empty() ? std::string() : values.back();
}

} // namespace settings
