// The setup host's command line: its words, its options and their defaults.
#include "SetupOptions.h"

#include "FileText.h"
#include "InstallerLibrary.h"

#include <windows.h>

namespace setup {

// Turns the raw command line into a filled SetupOptions in three steps that must run in this
// order. SplitCommandLine cuts the line into words, ParseSetupOptions stores them in the options,
// and CompleteSetupOptions fills the paths that are still empty. Emptiness is the only sign that
// an option was left out, so the defaults have to come last. The usage text states those defaults
// and the exit codes for the user and has to change along with them.
const char kSetupUsage[] =
    "Usage: VornatSetup [options]\n"
    "\n"
    "Installs Vornat from a distribution folder as a wizard of twelve pages, driving the\n"
    "installation library through its exports.\n"
    "\n"
    "  --distribution DIR  the folder of the files to install (default: distribution beside\n"
    "                      the program; w32-make-distribution makes one)\n"
    "  --library PATH      the installation library (default: VornatInstallation beside the\n"
    "                      program)\n"
    "  --answers FILE      run unattended: fill in and press through the pages as the file says\n"
    "  --log FILE          the setup log (default: VornatSetup.log in the temporary folder)\n"
    "  --script FILE       the installation script (default: VornatSetup.ini beside the\n"
    "                      program); the distribution's setup.ini is read after it\n"
    "  --uninstall         remove the installation: its services, programs, files and\n"
    "                      settings (the script and the distribution's setup.ini say which)\n"
    "  --help              this text\n"
    "\n"
    "Exit codes: 0 installed, 1 failed (options, script, library, copy or settings, or an\n"
    "error message of the library while it configured the components or waited for the\n"
    "server; what the attempt made is then taken back, its logs kept next to the setup log),\n"
    "2 cancelled, 3 a page refused Next in an unattended run, 4 the library refused to start;\n"
    "of --uninstall: 0 nothing is left, 1 something could not be removed.\n";

// A quote switches grouping on or off without ending the word, and it is not kept. For example,
// --log "C:\My Logs\a.log" gives two words, the second with its blank inside. A backslash has no
// special meaning, and a quote left open groups everything up to the end of the line.
std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // inWord is kept apart from the word's text so that a pair of quotes with nothing between them
    // still counts as an empty word.
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to push it.
    if (inWord)
        words.push_back(word);
    return words;
}

bool ParseSetupOptions(const std::vector<std::string>& words, SetupOptions& options,
                       std::string& error) {
    // Each option name is paired with the address of its field, so a new option with a value needs
    // only a row here, its field and its usage text. An option given twice keeps the later value.
    const std::pair<const char*, std::string*> valued[] = {
        {"--library", &options.library},
        {"--distribution", &options.distribution},
        {"--answers", &options.answers},
        {"--log", &options.log},
        {"--script", &options.script}};
    for (size_t at = 0; at < words.size(); ++at) {
        if (words[at] == "--help" || words[at] == "/?") {
            options.help = true;
            continue;
        }
        if (words[at] == "--uninstall") {
            options.uninstall = true;
            continue;
        }
        bool known = false;
        for (const auto& option : valued) {
            if (words[at] != option.first)
                continue;
            // An option that is the last word has no value to take; the check keeps the read below
            // within the vector.
            if (at + 1 >= words.size()) {
                error = words[at] + " needs a value";
                return false;
            }
            *option.second = words[++at];
            known = true;
        }
        if (!known) {
            error = "unknown option " + words[at];
            return false;
        }
    }
    return true;
}

// An option given as an empty pair of quotes is treated like one left out and gets its default.
// The answers path has no default, because an empty one selects the interactive wizard.
void CompleteSetupOptions(SetupOptions& options) {
    char program[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, program, sizeof program);
    const std::string here = FolderOf(program);
    if (options.library.empty())
        options.library = DefaultLibraryPath();
    if (options.distribution.empty())
        options.distribution = JoinPath(here, "distribution");
    if (options.script.empty())
        options.script = JoinPath(here, "VornatSetup.ini");
    if (options.log.empty()) {
        char temporary[MAX_PATH] = "";
        GetTempPathA(sizeof temporary, temporary);
        options.log = JoinPath(temporary, "VornatSetup.log");
    }
}

} // namespace setup
