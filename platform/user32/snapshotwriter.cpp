// Writes the process's window snapshot, <prefix>/windows/<pid>.txt, whenever a window changed,
// so that a test or a user in another process can read which windows this process shows (and
// drive them through the input socket beside it, input.h).
//
// The file is replaced whole (written aside, then renamed over), removed when
// the last window goes and at exit; a reader skips files of dead processes.
#include "../gdi32/gdiobjects.h"
#include "../host/files.h"
#include "../kernel32/processdetach.h"
#include "../host/machine.h"

#include "input.h"
#include "snapshotformat.h"
#include "threadqueue.h"
#include "window.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

using namespace user32;

namespace {

std::atomic<bool> dirty{false};

std::mutex& WriterLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::string& LastPath() {
    static auto* path = new std::string;
    return *path;
}

// At the process's end another thread may be stopped inside a write: then the file stays, and
// readers know it for a dead process's by its start time.
void RemoveAtExit() {
    std::unique_lock<std::mutex> guard(WriterLock(), std::try_to_lock);
    if (!guard.owns_lock())
        return;
    if (!LastPath().empty())
        host::Unlink(LastPath().c_str());
    LastPath().clear();
}

const char* KindName(WindowKind k) {
    switch (k) {
    case WindowKind::Dialog:
        return "dialog";
    case WindowKind::Button:
        return "button";
    case WindowKind::Edit:
        return "edit";
    case WindowKind::Static:
        return "static";
    case WindowKind::ComboBox:
        return "combobox";
    case WindowKind::ListBox:
        return "listbox";
    case WindowKind::ScrollBar:
        return "scrollbar";
    default:
        return "other";
    }
}

std::string Hex(unsigned long v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", v);
    return text;
}

std::string Handle(HWND h) {
    return std::to_string(reinterpret_cast<uintptr_t>(h));
}

void FontFields(std::ostringstream& out, HFONT font) {
    LOGFONTA lf;
    if (!font || !gdi::DescribeFont(font, &lf))
        return;
    out << " font.face=" << w32windows::Quote(lf.lfFaceName) << " font.height=" << lf.lfHeight
        << " font.weight=" << lf.lfWeight << " font.italic=" << int(lf.lfItalic);
}

void PaintFields(std::ostringstream& out, const PaintRecord& p) {
    if (!p.painted)
        return;
    out << " paint.message=" << Hex(p.message) << " paint.answered=" << p.answered;
    gdi::BrushColor b;
    if (!p.brush || !gdi::DescribeBrush(p.brush, &b))
        out << " paint.brush=none";
    else if (b.isNull)
        out << " paint.brush=null";
    else
        out << " paint.brush=" << Hex(b.color) << " paint.stock=" << b.stockIndex;
    out << " paint.bk=" << Hex(p.bkColor) << " paint.text=" << Hex(p.textColor)
        << " paint.mode=" << p.bkMode;
}

void ClassFields(std::ostringstream& out, const Window& w) {
    if (w.kind == WindowKind::Edit) {
        bool multi = (w.style & ES_MULTILINE) != 0;
        out << " lines=" << (multi ? CountLines(w.text) : 1)
            << " first=" << (multi ? w.firstVisibleLine : 0);
    } else if (w.kind == WindowKind::ComboBox || w.kind == WindowKind::ListBox) {
        out << " items=" << w.items.size() << " selection=" << w.selection;
        for (size_t i = 0; i < w.items.size(); ++i)
            out << " item." << i << "=" << w32windows::Quote(w.items[i]);
    } else if (w.kind == WindowKind::Button) {
        out << " check=" << w.check;
    }
    if (!w.imageName.empty())
        out << " image=" << w32windows::Quote(w.imageName);
}

std::string Line(const Window& w) {
    std::ostringstream out;
    HWND focus = w.thread ? w.thread->focus.load() : nullptr;
    out << "window hwnd=" << Handle(w.hwnd) << " parent=" << Handle(w.parent)
        << " owner=" << Handle(w.owner) << " class=" << w32windows::Quote(w.className)
        << " kind=" << KindName(w.kind) << " id=" << w.id << " style=" << Hex(w.style)
        << " exstyle=" << Hex(w.exStyle) << " visible=" << ((w.style & WS_VISIBLE) != 0)
        << " shown=" << ShownLocked(w) << " enabled=" << ((w.style & WS_DISABLED) == 0)
        << " focused=" << (focus == w.hwnd) << " rect=" << w.rect.left << "," << w.rect.top << ","
        << w.rect.right << "," << w.rect.bottom << " text=" << w32windows::Quote(w.text);
    FontFields(out, w.font);
    PaintFields(out, w.paint);
    ClassFields(out, w);
    return out.str();
}

std::string Snapshot(const std::vector<std::shared_ptr<Window>>& windows) {
    std::ostringstream out;
    out << "w32windows 1\npid " << getpid() << "\nstart " << w32windows::ProcessStartTime(getpid())
        << "\n";
    std::lock_guard<std::mutex> guard(WindowLock());
    for (const auto& w : windows)
        if (!w->destroying)
            out << Line(*w) << "\n";
    return out.str();
}

} // namespace

namespace user32 {

void MarkSnapshotDirty() {
    dirty = true;
}

void PublishSnapshot() {
    if (!dirty.exchange(false))
        return;
    std::lock_guard<std::mutex> guard(WriterLock());
    std::string directory = host::MachinePath("windows");
    std::string path = directory + "/" + std::to_string(getpid()) + ".txt";
    std::string& last = LastPath();
    // After LastPath's first use, so that the C runtime's exit destroys it only after the clean-up.
    static bool registered = (k32::AtProcessDetach(RemoveAtExit), true);
    (void)registered;
    if (!last.empty() && last != path)
        host::Unlink(last.c_str()); // the machine changed under the process
    auto windows = AllWindows();
    if (windows.empty()) {
        host::Unlink(path.c_str());
        last.clear();
        StopServingInput();
        return;
    }
    host::MakeDirectories(directory);
    ServeInput(); // before the snapshot shows the windows to anyone who would drive them
    if (host::ReplaceFileContent(path, path + ".tmp", Snapshot(windows), 0666))
        last = path;
}

} // namespace user32
