// Splitting and joining command lines by the Microsoft C runtime's rules, and GetCommandLineA.
#include "commandline.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace k32 {

const char* const kCommandLineVariable = "W32_COMMAND_LINE";

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The program name: quotes toggle, nothing is escaped. Returns the position after it.
size_t ReadProgramName(const std::string& line, size_t i, std::string& out) {
    bool quoted = false;
    for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else
            out += line[i];
    }
    return i;
}

// One later argument, with the backslash and quote rules. Returns the position after it.
size_t ReadArgument(const std::string& line, size_t i, std::string& out) {
    bool quoted = false;
    while (i < line.size()) {
        size_t slashes = 0;
        while (i < line.size() && line[i] == '\\') {
            ++slashes;
            ++i;
        }
        bool atQuote = i < line.size() && line[i] == '"';
        out.append(atQuote ? slashes / 2 : slashes, '\\');
        if (i == line.size())
            break;
        if (atQuote && slashes % 2 == 0) {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                out += '"'; // "" inside a quoted part
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            continue;
        }
        if (!atQuote && !quoted && IsBlank(line[i]))
            break;
        out += line[i++];
    }
    return i;
}

size_t SkipBlanks(const std::string& line, size_t i) {
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    return i;
}

std::string QuoteProgramName(const std::string& name) {
    bool needsQuotes = name.empty() || name.find_first_of(" \t") != std::string::npos;
    return needsQuotes ? "\"" + name + "\"" : name;
}

std::string QuoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote itself escaped.
        out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\'); // before the closing quote
    return out + "\"";
}

// The arguments the program was started with, as glibc hands them to the constructors of the
// objects loaded with it, so that the line every GUI program asks for before its WinMain needs
// no lookup below /proc, a process's first of which costs it tens of microseconds.
int startArgc = 0;
char** startArgv = nullptr;
__attribute__((constructor)) void KeepStartArguments(int argc, char** argv, char**) {
    startArgc = argc;
    startArgv = argv;
}

// Otherwise read with read(), not the C++ streams, whose first use makes the C++ locale.
std::vector<std::string> HostArguments() {
    if (startArgv && startArgc > 0)
        return std::vector<std::string>(startArgv, startArgv + startArgc);
    std::string all;
    int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    ssize_t n;
    while (fd >= 0 && ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
        all.append(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    if (fd >= 0)
        ::close(fd);
    std::vector<std::string> args;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

// The line handed down by CreateProcessA, when it is the one this process was started
// with: a program that is not ours may pass the variable on to a child it starts itself.
std::string ProcessCommandLine() {
    std::vector<std::string> argv = HostArguments();
    const char* given = std::getenv(kCommandLineVariable);
    if (given && SplitCommandLine(given) == argv)
        return given;
    return JoinCommandLine(argv);
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> args;
    size_t i = SkipBlanks(line, 0);
    if (i == line.size())
        return args;
    args.emplace_back();
    i = ReadProgramName(line, i, args.back());
    for (i = SkipBlanks(line, i); i < line.size(); i = SkipBlanks(line, i)) {
        args.emplace_back();
        i = ReadArgument(line, i, args.back());
    }
    return args;
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            line += ' ';
        line += i == 0 ? QuoteProgramName(arguments[i]) : QuoteArgument(arguments[i]);
    }
    return line;
}

std::string ProgramToken(const std::string& line) {
    size_t i = SkipBlanks(line, 0);
    if (i < line.size() && line[i] == '"') {
        size_t end = line.find('"', i + 1);
        return line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
    }
    size_t end = line.find_first_of(" \t", i);
    return line.substr(i, end == std::string::npos ? std::string::npos : end - i);
}

} // namespace k32

extern "C" LPSTR WINAPI GetCommandLineA(void) {
    // Built once; the C runtime of a Windows program keeps the same pointer for the process's life.
    static std::string* line = new std::string(k32::ProcessCommandLine());
    return &(*line)[0];
}
