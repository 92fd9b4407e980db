// Reading single keys of the machine's machine.conf.
#include "settings.h"

#include "../host/machine.h"
#include "../host/text.h"

#include <fstream>
#include <strings.h>

namespace settings {

// Read past the fault table, as host::Machine() reads the file: faults are not for the settings.
std::vector<std::string> MachineValues(const std::string& key) {
    std::vector<std::string> values;
    std::ifstream in(host::Machine().prefix + "/machine.conf");
    std::string line;
    while (std::getline(in, line)) {
        line = host::TrimSpace(line);
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos)
            continue;
        if (strcasecmp(host::TrimSpace(line.substr(0, eq)).c_str(), key.c_str()) == 0)
            values.push_back(host::TrimSpace(line.substr(eq + 1)));
    }
    return values;
}

std::string MachineValue(const std::string& key) {
    auto values = MachineValues(key);
    return values.empty() ? std::string() : values.back();
}

} // namespace settings
