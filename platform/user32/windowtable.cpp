// The process's window table and the marks that tell painting and the snapshot what changed.
#include "window.h"

#include <map>

namespace user32 {
namespace {

std::map<HWND, std::shared_ptr<Window>>& Table() {
    static auto* table = new std::map<HWND, std::shared_ptr<Window>>;
    return *table;
}

// Handles are even numbers from 0x10010 up, never reused while the process lives.
uintptr_t nextHandle = 0x10010;

} // namespace

std::mutex& WindowLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

HWND InsertWindow(std::shared_ptr<Window> window) {
    std::lock_guard<std::mutex> guard(WindowLock());
    HWND h = reinterpret_cast<HWND>(nextHandle);
    nextHandle += 2;
    window->hwnd = h;
    if (window->parent) {
        auto parent = Table().find(window->parent);
        if (parent != Table().end())
            parent->second->children.push_back(h);
    }
    Table()[h] = std::move(window);
    MarkSnapshotDirty();
    return h;
}

void RemoveWindow(HWND hwnd) {
    std::lock_guard<std::mutex> guard(WindowLock());
    auto it = Table().find(hwnd);
    if (it == Table().end())
        return;
    if (it->second->parent) {
        auto parent = Table().find(it->second->parent);
        if (parent != Table().end()) {
            auto& c = parent->second->children;
            for (auto child = c.begin(); child != c.end(); ++child)
                if (*child == hwnd) {
                    c.erase(child);
                    break;
                }
        }
    }
    Table().erase(it);
    MarkSnapshotDirty();
}

std::shared_ptr<Window> FindWindowRecord(HWND hwnd) {
    std::lock_guard<std::mutex> guard(WindowLock());
    auto it = Table().find(hwnd);
    return it == Table().end() ? nullptr : it->second;
}

std::shared_ptr<Window> FindWindowRecordLocked(HWND hwnd) {
    auto it = Table().find(hwnd);
    return it == Table().end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> AllWindows() {
    std::lock_guard<std::mutex> guard(WindowLock());
    std::vector<std::shared_ptr<Window>> all;
    for (const auto& entry : Table())
        all.push_back(entry.second);
    return all;
}

bool ShownLocked(const Window& window) {
    const Window* w = &window;
    while (w) {
        if (!(w->style & WS_VISIBLE))
            return false;
        if (!w->parent)
            return true;
        auto parent = Table().find(w->parent);
        w = parent == Table().end() ? nullptr : parent->second.get();
    }
    return false;
}

void MarkChangedLocked(Window& window, bool withChildren) {
    window.needsPaint = true;
    MarkSnapshotDirty();
    if (!withChildren)
        return;
    for (HWND child : window.children) {
        auto it = Table().find(child);
        if (it != Table().end())
            MarkChangedLocked(*it->second, true);
    }
}

} // namespace user32
