// w32 reg: the registry of the machine, with the syntax of Windows' reg command.
//
//   w32 reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]
//   w32 reg query KEY [/v NAME | /ve] [/s]
//   w32 reg delete KEY [/v NAME | /ve | /va] [/f]
//
// KEY starts with HKLM, HKEY_LOCAL_MACHINE, HKCU or HKEY_CURRENT_USER.
#include "commands.h"
#include "reg_operations.h"

#include <cstdio>
#include <strings.h>

namespace w32tool {
namespace {

struct Operation {
    const char* name;
    const char* options;
    int (*run)(const RegKeyName&, const RegOptions&);
};
const Operation operations[] = {
    {"add", "v ve t s d f", RegAdd},
    {"query", "v ve s", RegQuery},
    {"delete", "v ve va f", RegDelete},
};

int Syntax(const std::string& operation) {
    std::string upper;
    for (char c : operation)
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    std::fprintf(stderr, "ERROR: Invalid syntax.\nType \"REG %s/?\" for usage.\n",
                 upper.empty() ? "" : (upper + " ").c_str());
    return 1;
}

} // namespace

int Fail(LONG status) {
    return FailWith(StatusText(status));
}

int FailWith(const std::string& message) {
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return 1;
}

int Succeeded() {
    std::printf("The operation completed successfully.\n");
    return 0;
}

int Canceled() {
    std::printf("The operation was canceled by the user.\n");
    return 1;
}

int RegCommand(const Arguments& args) {
    if (args.empty())
        return Syntax("");
    for (const auto& operation : operations) {
        if (strcasecmp(args[0].c_str(), operation.name) != 0)
            continue;
        RegOptions options;
        if (args.size() < 2 || !ParseRegOptions(args, 2, operation.options, options))
            return Syntax(operation.name);
        RegKeyName key;
        if (!ParseKeyName(args[1], key))
            return FailWith("Invalid key name.");
        return operation.run(key, options);
    }
    return Syntax("");
}

} // namespace w32tool
