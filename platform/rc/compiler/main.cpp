// w32-rc: compiles a resource script into a C++ source holding the module's resources.
//
//   w32-rc [-I dir]... [--depfile file] script.rc output.cpp
//
// The depfile names every file the script read, so that the build reruns the
// compiler when a header, bitmap or manifest changes.
#include "input.h"
#include "script.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

int Usage() {
    std::cerr << "usage: w32-rc [-I dir]... [--depfile file] script.rc output.cpp\n";
    return 2;
}

// False with the reason in error.
bool WriteIfChanged(const std::string& path, const std::string& text, std::string& error) {
    std::string previous;
    if (rc::ReadInputFile(path, text.size(), previous, error) && previous == text)
        return true; // keep the time stamp, so that nothing recompiles
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    int openError = errno;
    if (out) {
        out << text;
        out.close();
        openError = EIO;
    }
    if (!out)
        error = "cannot write \"" + path + "\": " + std::strerror(openError);
    return static_cast<bool>(out);
}

std::string Escaped(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#')
            out += '\\';
        out += c;
    }
    return out;
}

std::string DepfileText(const std::string& output, const std::vector<std::string>& dependencies) {
    std::string text = Escaped(output) + ":";
    for (const auto& d : dependencies)
        text += " \\\n  " + Escaped(d);
    return text + "\n";
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> includeDirs, files;
    std::string depfile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-I" && i + 1 < argc)
            includeDirs.push_back(argv[++i]);
        else if (arg == "--depfile" && i + 1 < argc)
            depfile = argv[++i];
        else if (arg.rfind("-I", 0) == 0 && arg.size() > 2)
            includeDirs.push_back(arg.substr(2));
        else
            files.push_back(arg);
    }
    if (files.size() != 2)
        return Usage();
    try {
        std::vector<std::string> dependencies;
        auto resources = rc::CompileScript(files[0], includeDirs, &dependencies);
        std::string name = files[0].substr(files[0].rfind('/') + 1);
        std::string error;
        if (!WriteIfChanged(files[1], rc::GenerateSource(resources, name), error) ||
            (!depfile.empty() &&
             !WriteIfChanged(depfile, DepfileText(files[1], dependencies), error))) {
            std::cerr << "w32-rc: " << error << "\n";
            return 1;
        }
    } catch (const rc::ScriptError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "w32-rc: " << files[0] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
