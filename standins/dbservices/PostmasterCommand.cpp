// Reading the postmaster's options and building the initdb and server commands from them.
#include "PostmasterCommand.h"

#include "CygwinPaths.h"
#include "Files.h"

#include <cstdlib>

namespace dbservice {
namespace {

// The value of an option given as "-Xvalue" or as "-X value"; false when it has none.
bool OptionValue(const std::vector<std::string>& arguments, size_t& i, std::string& value) {
    // An argument longer than its two option characters carries its own value: "-p6543" yields
    // "6543" and i stays where it is.
    if (arguments[i].size() > 2) {
        value = arguments[i].substr(2);
        return true;
    }
    if (i + 1 >= arguments.size())
        return false;
    // Moving i on keeps the caller's loop from reading the value as an option. Whatever comes next
    // is taken, even text that begins with '-'.
    value = arguments[++i];
    return true;
}

bool ParsePort(const std::string& text, DWORD& port) {
    char* end = nullptr;
    unsigned long number = std::strtoul(text.c_str(), &end, 10);
    // strtoul stops at the first character that is no digit, so "54x" leaves end on the 'x' and is
    // refused. port is written only on success, which keeps the default of 5432 otherwise.
    if (text.empty() || *end != '\0' || number == 0 || number > 65535)
        return false;
    port = static_cast<DWORD>(number);
    return true;
}

// Only two characters are compared, so that "-D/db" matches "-D" just as a lone "-D" does.
bool Starts(const std::string& argument, const char* option) {
    return argument.compare(0, 2, option) == 0;
}

} // namespace

PostmasterOptions ParsePostmasterOptions(const std::vector<std::string>& arguments,
                                         const std::string& cygwinRoot,
                                         const std::string& environmentData) {
    PostmasterOptions options;
    // PGDATA is only the starting value: a -D overwrites it, and the last of several wins.
    std::string data = environmentData, port;
    // The first error ends the loop, so a later one cannot replace its message.
    for (size_t i = 0; i < arguments.size() && options.error.empty(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-i") {
            options.tcp = true;
        } else if (Starts(argument, "-D")) {
            if (!OptionValue(arguments, i, data))
                options.error = "-D needs a data folder";
        } else if (Starts(argument, "-p")) {
            if (!OptionValue(arguments, i, port) || !ParsePort(port, options.port))
                options.error = "-p needs a port number from 1 to 65535";
        } else {
            // The separate value of such an option comes here as an argument of its own, so "-N",
            // "20" stay neighbours.
            options.serverOptions.push_back(argument);
        }
    }
    if (options.error.empty() && data.empty())
        options.error = "no data folder: give -D or set PGDATA";
    if (options.error.empty()) {
        options.dataFolder = CygwinToWindowsPath(data, cygwinRoot);
        // A bare "db" has no parent and is refused here, because the child is started in that
        // parent.
        if (LastComponent(options.dataFolder).empty() || ParentFolder(options.dataFolder).empty())
            options.error = "the data folder needs a parent folder: " + data;
    }
    return options;
}

std::vector<std::string> InitdbCommand(const PostmasterOptions& options, const std::string& bin) {
    // The bare folder name is right only while initdb runs in the data folder's parent.
    return {bin + "initdb", "-D",          LastComponent(options.dataFolder),
            "--auth=trust", "--no-locale", "--encoding=UTF8"};
}

std::vector<std::string> ServerCommand(const PostmasterOptions& options, const std::string& bin) {
    std::vector<std::string> command = {bin + "postgres", "-D", LastComponent(options.dataFolder),
                                        "-p", std::to_string(options.port)};
    if (options.tcp) {
        command.insert(command.end(),
                       {"-c", "listen_addresses=127.0.0.1", "-c", "unix_socket_directories="});
    } else {
        // The server resolves "." after changing into its data folder, so the socket lands there.
        command.insert(command.end(), {"-c", "listen_addresses=", "-k", "."});
    }
    command.insert(command.end(), options.serverOptions.begin(), options.serverOptions.end());
    return command;
}

} // namespace dbservice
