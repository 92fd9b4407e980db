// The setup host's command line.
#pragma once

#include <string>
#include <vector>

namespace setup {

struct SetupOptions {
    std::string library;      // the installation library; default beside the program
    std::string distribution; // the folder of the files to install
    std::string answers;      // an answer file: run unattended
    std::string log;          // the setup log; default VornatSetup.log in the temporary folder
    std::string script;       // the installation script; default VornatSetup.ini beside the program
    bool uninstall = false;   // remove the installation instead
    bool help = false;
};

extern const char kSetupUsage[];

// The words of a command line: blanks separate them, double quotes group them.
std::vector<std::string> SplitCommandLine(const std::string& line);

// False with the reason for an unknown option or one without its value.
bool ParseSetupOptions(const std::vector<std::string>& words, SetupOptions& options,
                       std::string& error);

// The defaults of what the command line left out.
void CompleteSetupOptions(SetupOptions& options);

} // namespace setup
