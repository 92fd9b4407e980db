// Reading single keys of the machine's machine.conf.
#include "settings.h"

#include "../host/machine.h"

#include <strings.h>

namespace settings {

// Read past the fault table, as host::Machine() reads the file: faults are not for the settings.
std::vector<std::string> MachineValues(const std::string& key) {
    std::vector<std::string> values;
    std::string text;
    host::ReadMachineConfigText(host::Machine().prefix, text);
    host::ForEachConfigLine(text, [&](int, const std::string& name, const std::string& value) {
        if (strcasecmp(name.c_str(), key.c_str()) == 0)
            values.push_back(value);
    });
    return values;
}

std::string MachineValue(const std::string& key) {
    auto values = MachineValues(key);
    return values.empty() ? std::string() : values.back();
}

} // namespace settings
