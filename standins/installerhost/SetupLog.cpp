// The setup log: one line per step and per variable change, with every secret text hidden.
#include "SetupLog.h"

#include "FileText.h"

#include <windows.h>

#include <vector>

namespace setup {
namespace {

std::string logPath;
std::string pending; // lines logged before the file was opened
std::vector<std::string> secrets;

// Milliseconds since the setup started: enough to see what took long.
std::string Stamp() {
    static const DWORD start = GetTickCount();
    char text[32];
    wsprintfA(text, "%8lu ", static_cast<unsigned long>(GetTickCount() - start));
    return text;
}

} // namespace

bool OpenSetupLog(const std::string& path) {
    logPath = path;
    const bool ok = WriteTextFile(path, pending);
    pending.clear();
    return ok;
}

const std::string& SetupLogPath() {
    return logPath;
}

void LogLine(const std::string& line) {
    const std::string text = Stamp() + Redacted(line) + "\r\n";
    if (logPath.empty())
        pending += text;
    else
        AppendTextFile(logPath, text);
}

void HideInLog(const std::string& secret) {
    if (secret.empty())
        return;
    for (const auto& known : secrets) {
        if (known == secret)
            return;
    }
    secrets.push_back(secret);
}

std::string Redacted(const std::string& line) {
    std::string text = line;
    for (const auto& secret : secrets) {
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 8))
            text.replace(at, secret.size(), "(hidden)");
    }
    return text;
}

bool IsSecretVariable(const std::string& name) {
    return lstrcmpiA(name.c_str(), "<AdminPassword>") == 0;
}

void ReportError(const std::string& line) {
    const std::string text = "VornatSetup: " + Redacted(line) + "\n";
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (error && error != INVALID_HANDLE_VALUE)
        WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    LogLine(line);
}

} // namespace setup
