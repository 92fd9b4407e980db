// Reading window snapshots of other processes.
//
// The readers go past the fault table (host/faults.h): tests and tools watch the machine with
// them, and a fault a test injects is for the windows it watches, not for its own eyes.
#include "windowsnapshot.h"

#include "../host/machine.h"

#include "snapshotformat.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>

namespace w32windows {
namespace {

long Number(const std::string& v) {
    return std::strtol(v.c_str(), nullptr, 0);
}
uint32_t Unsigned(const std::string& v) {
    return static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
}

void Rect(const std::string& v, WindowState* w) {
    std::sscanf(v.c_str(), "%ld,%ld,%ld,%ld", &w->left, &w->top, &w->right, &w->bottom);
}

void Paint(const std::string& key, const std::string& v, PaintState* p) {
    p->painted = true;
    if (key == "paint.message")
        p->message = Unsigned(v);
    else if (key == "paint.answered")
        p->answered = v == "1";
    else if (key == "paint.brush") {
        p->hasBrush = v != "none";
        p->nullBrush = v == "null";
        if (p->hasBrush && !p->nullBrush)
            p->brushColor = Unsigned(v);
    } else if (key == "paint.stock")
        p->brushStock = static_cast<int>(Number(v));
    else if (key == "paint.bk")
        p->bkColor = Unsigned(v);
    else if (key == "paint.text")
        p->textColor = Unsigned(v);
    else if (key == "paint.mode")
        p->bkMode = static_cast<int>(Number(v));
}

void Field(const std::string& key, const std::string& v, WindowState* w) {
    static const std::map<std::string, void (*)(const std::string&, WindowState*)> setters = {
        {"hwnd", [](const std::string& v, WindowState* w) { w->hwnd = Unsigned(v); }},
        {"parent", [](const std::string& v, WindowState* w) { w->parent = Unsigned(v); }},
        {"owner", [](const std::string& v, WindowState* w) { w->owner = Unsigned(v); }},
        {"class", [](const std::string& v, WindowState* w) { w->className = v; }},
        {"kind", [](const std::string& v, WindowState* w) { w->kind = v; }},
        {"id", [](const std::string& v, WindowState* w) { w->id = static_cast<int>(Number(v)); }},
        {"style", [](const std::string& v, WindowState* w) { w->style = Unsigned(v); }},
        {"exstyle", [](const std::string& v, WindowState* w) { w->exStyle = Unsigned(v); }},
        {"visible", [](const std::string& v, WindowState* w) { w->visible = v == "1"; }},
        {"shown", [](const std::string& v, WindowState* w) { w->shown = v == "1"; }},
        {"enabled", [](const std::string& v, WindowState* w) { w->enabled = v == "1"; }},
        {"focused", [](const std::string& v, WindowState* w) { w->focused = v == "1"; }},
        {"rect", Rect},
        {"text", [](const std::string& v, WindowState* w) { w->text = v; }},
        {"font.face", [](const std::string& v, WindowState* w) { w->fontFace = v; }},
        {"font.height", [](const std::string& v, WindowState* w) { w->fontHeight = Number(v); }},
        {"font.weight", [](const std::string& v, WindowState* w) { w->fontWeight = Number(v); }},
        {"font.italic", [](const std::string& v, WindowState* w) { w->fontItalic = v != "0"; }},
        {"lines",
         [](const std::string& v, WindowState* w) { w->lineCount = static_cast<int>(Number(v)); }},
        {"first", [](const std::string& v,
                     WindowState* w) { w->firstVisibleLine = static_cast<int>(Number(v)); }},
        {"selection",
         [](const std::string& v, WindowState* w) { w->selection = static_cast<int>(Number(v)); }},
        {"check",
         [](const std::string& v, WindowState* w) { w->check = static_cast<int>(Number(v)); }},
        {"image", [](const std::string& v, WindowState* w) { w->image = v; }},
    };
    auto setter = setters.find(key);
    if (setter != setters.end())
        setter->second(v, w);
    else if (key.rfind("paint.", 0) == 0)
        Paint(key, v, &w->paint);
    else if (key.rfind("item.", 0) == 0)
        w->items.push_back(v); // written in order
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

} // namespace

bool ParseSnapshot(const std::string& text, ProcessWindows* out) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != "w32windows 1")
        return false;
    *out = ProcessWindows{};
    while (std::getline(in, line)) {
        if (line.rfind("pid ", 0) == 0) {
            out->pid = static_cast<int>(Number(line.substr(4)));
        } else if (line.rfind("window ", 0) == 0) {
            std::vector<std::pair<std::string, std::string>> fields;
            if (!SplitFields(line, &fields))
                return false;
            WindowState w;
            for (const auto& f : fields)
                Field(f.first, f.second, &w);
            out->windows.push_back(w);
        }
    }
    return true;
}

bool ReadProcess(int pid, ProcessWindows* out) {
    std::string text = ReadFile(host::MachinePath("windows") + "/" + std::to_string(pid) + ".txt");
    if (text.empty() || !ParseSnapshot(text, out) || out->pid != pid)
        return false;
    size_t start = text.find("\nstart ");
    unsigned long long recorded =
        start == std::string::npos ? 0 : std::strtoull(text.c_str() + start + 7, nullptr, 10);
    unsigned long long now = ProcessStartTime(pid);
    return now != 0 && now == recorded; // else the process ended (and its pid may be another's now)
}

std::vector<ProcessWindows> ReadAllProcesses() {
    std::vector<ProcessWindows> all;
    DIR* dir = opendir(host::MachinePath("windows").c_str());
    if (!dir)
        return all;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".txt") != 0)
            continue;
        ProcessWindows p;
        if (ReadProcess(static_cast<int>(Number(name.substr(0, name.size() - 4))), &p))
            all.push_back(p);
    }
    closedir(dir);
    return all;
}

bool FindTopLevelWindow(const std::string& caption, FoundWindow* found) {
    for (const auto& p : ReadAllProcesses())
        for (const WindowState* w : p.TopLevel())
            if (w->text == caption) {
                found->process = p;
                found->window = *w;
                return true;
            }
    return false;
}

std::vector<const WindowState*> ProcessWindows::TopLevel() const {
    std::vector<const WindowState*> top;
    for (const auto& w : windows)
        if (!w.parent)
            top.push_back(&w);
    return top;
}

std::vector<const WindowState*> ProcessWindows::Children(const WindowState& parent) const {
    std::vector<const WindowState*> children;
    for (const auto& w : windows)
        if (w.parent == parent.hwnd)
            children.push_back(&w);
    return children;
}

const WindowState* ProcessWindows::Control(const WindowState& dialog, int id) const {
    for (const auto& w : windows)
        if (w.parent == dialog.hwnd && w.id == id)
            return &w;
    return nullptr;
}

} // namespace w32windows
