// VornatSetup, the installer host stand-in: loads the installation library, hands it the
// variables, and runs the wizard interactively or from an answer file.
#include "InstallerLibrary.h"
#include "FileText.h"
#include "SetupLog.h"
#include "SetupOptions.h"
#include "SetupScript.h"
#include "Uninstall.h"
#include "Variables.h"
#include "Wizard.h"

#include <windows.h>

using namespace setup;

namespace {

// Carries one run of the setup host from its command line to its exit code. WinMain parses the
// words into a SetupOptions, answers a usage error or --help at once, and otherwise completes the
// defaults and calls Setup. Setup opens the log first, so that what follows lands in the file,
// then merges the scripts and loads the variables from them. From there it either uninstalls or
// loads the library, gives it the operations table and runs the wizard. A failure before the
// wizard is reported and ends as kSetupFailed.
void WriteOut(DWORD handle, const std::string& text) {
    DWORD written = 0;
    HANDLE out = GetStdHandle(handle);
    // GetStdHandle gives null when a windowed program was started without a console or
    // redirection; the text is then dropped.
    if (out && out != INVALID_HANDLE_VALUE)
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The host's script, then the distribution's own additions; false after reporting a problem.
bool ReadScripts(const SetupOptions& options, SetupScript& script) {
    std::vector<std::string> problems;
    if (!script.AddFile(options.script, problems)) {
        ReportError("cannot read the installation script " + options.script);
        return false;
    }
    const std::string own = JoinPath(options.distribution, "setup.ini");
    // The distribution's setup.ini is optional: a missing one is passed over, but one that exists
    // and cannot be read counts as a problem.
    if (GetFileAttributesA(own.c_str()) != INVALID_FILE_ATTRIBUTES &&
        !script.AddFile(own, problems))
        problems.push_back("cannot read " + own);
    for (const auto& problem : problems)
        ReportError(problem);
    return problems.empty();
}

bool ReadAnswers(const SetupOptions& options, SetupScript& answers) {
    std::vector<std::string> problems;
    if (!answers.AddFile(options.answers, problems)) {
        ReportError("cannot read the answer file " + options.answers);
        return false;
    }
    for (const auto& problem : problems)
        ReportError(problem);
    return problems.empty();
}

// A log that cannot be written is reported but does not stop the run. An uninstall branches off
// before the answer file is read or the library loaded, so it needs neither.
int Setup(const SetupOptions& options) {
    if (!OpenSetupLog(options.log))
        ReportError("cannot write the log " + options.log);
    LogLine("VornatSetup: library " + options.library + ", distribution " + options.distribution +
            (options.answers.empty() ? "" : ", answers " + options.answers));
    SetupScript script, answers;
    if (options.uninstall) {
        if (!ReadScripts(options, script))
            return kSetupFailed;
        LoadVariableDefaults(script);
        return Uninstall(script);
    }
    if (!ReadScripts(options, script) ||
        (!options.answers.empty() && !ReadAnswers(options, answers)))
        return kSetupFailed;
    LoadVariableDefaults(script);
    InstallerLibrary library;
    std::string error;
    if (!library.Load(options.library, error)) {
        ReportError(error);
        return kSetupFailed;
    }
    // The variables must be loaded by now, since the table gives the library access to them.
    LogLine("AdvancedEntry answered " + std::to_string(library.AdvancedEntry(OperationsTable())));
    WizardRun run;
    run.library = &library;
    run.script = &script;
    run.distribution = options.distribution;
    // A null answers pointer is what makes the wizard interactive.
    run.answers = options.answers.empty() ? nullptr : &answers;
    return RunWizard(run);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    SetupOptions options;
    std::string error;
    if (!ParseSetupOptions(SplitCommandLine(commandLine ? commandLine : ""), options, error)) {
        WriteOut(STD_ERROR_HANDLE, "VornatSetup: " + error + "\n\n" + kSetupUsage);
        return kSetupFailed;
    }
    if (options.help) {
        WriteOut(STD_OUTPUT_HANDLE, kSetupUsage);
        return kSetupDone;
    }
    CompleteSetupOptions(options);
    return Setup(options);
}
