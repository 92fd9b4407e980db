// w32-windows: lists the windows that the machine's running processes show.
//
//   w32-windows              every process, its windows and their controls
//   w32-windows <pid>        one process
//   w32-windows --raw <pid>  the snapshot as the process wrote it
//
// The machine is the one W32_PREFIX names.
#include "../../host/machine.h"
#include "../windowsnapshot.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

using namespace w32windows;

namespace {

std::string Describe(const WindowState& w) {
    std::string d = w.kind + " \"" + w.text + "\"";
    if (w.parent)
        d = "id " + std::to_string(w.id) + " " + d;
    d += w.visible ? (w.shown ? " visible" : " visible (parent hidden)") : " hidden";
    d += w.enabled ? "" : " disabled";
    d += w.focused ? " focused" : "";
    if (!w.fontFace.empty())
        d += " font \"" + w.fontFace + "\" " + std::to_string(w.fontHeight) +
             (w.Bold() ? " bold" : "");
    if (w.paint.painted && w.paint.hasBrush && !w.paint.nullBrush) {
        char colours[64];
        std::snprintf(colours, sizeof colours, " colours bk %06x brush %06x%s", w.paint.bkColor,
                      w.paint.brushColor, w.paint.answered ? "" : " (default)");
        d += colours;
    }
    if (w.lineCount >= 0)
        d += " lines " + std::to_string(w.lineCount) + " first " +
             std::to_string(w.firstVisibleLine);
    if (w.selection >= 0)
        d += " selection " + std::to_string(w.selection);
    if (w.check > 0)
        d += " checked";
    if (!w.image.empty())
        d += " " + w.image;
    return d;
}

void PrintTree(const ProcessWindows& p, const WindowState& w, int depth) {
    std::cout << std::string(2 * depth, ' ') << Describe(w) << "\n";
    for (const WindowState* child : p.Children(w))
        PrintTree(p, *child, depth + 1);
}

void Print(const ProcessWindows& p) {
    std::cout << "process " << p.pid << "\n";
    for (const WindowState* top : p.TopLevel())
        PrintTree(p, *top, 1);
}

} // namespace

int main(int argc, char** argv) {
    std::string first = argc > 1 ? argv[1] : "";
    if (first == "--raw" && argc == 3) {
        std::ifstream in(host::MachinePath("windows") + "/" + argv[2] + ".txt");
        if (!in) {
            std::cerr << "w32-windows: process " << argv[2] << " shows no windows\n";
            return 1;
        }
        std::cout << in.rdbuf();
        return 0;
    }
    if (argc == 2) {
        ProcessWindows p;
        if (!ReadProcess(std::atoi(argv[1]), &p)) {
            std::cerr << "w32-windows: process " << argv[1] << " shows no windows\n";
            return 1;
        }
        Print(p);
        return 0;
    }
    if (argc > 2) {
        std::cerr << "usage: w32-windows [--raw] [pid]\n";
        return 2;
    }
    for (const auto& p : ReadAllProcesses())
        Print(p);
    return 0;
}
