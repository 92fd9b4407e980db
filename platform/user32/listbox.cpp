// Combo boxes and list boxes: their items, the selection, and item data.
#include "window.h"

#include <cstring>
#include <strings.h>

using namespace user32;

namespace {

// The operations both classes have, under their two sets of message numbers.
enum class Op {
    Add,
    Insert,
    Delete,
    Reset,
    Count,
    SetSel,
    GetSel,
    GetText,
    GetTextLen,
    FindExact,
    FindPrefix,
    SelectPrefix,
    SetData,
    GetData,
    None
};

Op OpOf(WindowKind kind, UINT m) {
    if (kind == WindowKind::ComboBox) {
        switch (m) {
        case CB_ADDSTRING:
            return Op::Add;
        case CB_INSERTSTRING:
            return Op::Insert;
        case CB_DELETESTRING:
            return Op::Delete;
        case CB_RESETCONTENT:
            return Op::Reset;
        case CB_GETCOUNT:
            return Op::Count;
        case CB_SETCURSEL:
            return Op::SetSel;
        case CB_GETCURSEL:
            return Op::GetSel;
        case CB_GETLBTEXT:
            return Op::GetText;
        case CB_GETLBTEXTLEN:
            return Op::GetTextLen;
        case CB_FINDSTRINGEXACT:
            return Op::FindExact;
        case CB_FINDSTRING:
            return Op::FindPrefix;
        case CB_SELECTSTRING:
            return Op::SelectPrefix;
        case CB_SETITEMDATA:
            return Op::SetData;
        case CB_GETITEMDATA:
            return Op::GetData;
        default:
            return Op::None;
        }
    }
    switch (m) {
    case LB_ADDSTRING:
        return Op::Add;
    case LB_INSERTSTRING:
        return Op::Insert;
    case LB_DELETESTRING:
        return Op::Delete;
    case LB_RESETCONTENT:
        return Op::Reset;
    case LB_GETCOUNT:
        return Op::Count;
    case LB_SETCURSEL:
        return Op::SetSel;
    case LB_GETCURSEL:
        return Op::GetSel;
    case LB_GETTEXT:
        return Op::GetText;
    case LB_GETTEXTLEN:
        return Op::GetTextLen;
    case LB_FINDSTRINGEXACT:
        return Op::FindExact;
    default:
        return Op::None;
    }
}

bool Sorted(const Window& w) {
    return (w.style & (w.kind == WindowKind::ComboBox ? CBS_SORT : LBS_SORT)) != 0;
}

// The combo box's own text follows its selection.
void Select(Window& w, int index) {
    w.selection = index;
    if (w.kind == WindowKind::ComboBox)
        w.text = index >= 0 ? w.items[static_cast<size_t>(index)] : std::string();
    MarkChangedLocked(w);
}

LRESULT Insert(Window& w, long index, const char* text) {
    std::string item = text ? text : "";
    if (index == -1 && Sorted(w)) {
        index = 0;
        while (static_cast<size_t>(index) < w.items.size() &&
               strcasecmp(w.items[static_cast<size_t>(index)].c_str(), item.c_str()) <= 0)
            ++index;
    } else if (index == -1) {
        index = static_cast<long>(w.items.size());
    } else if (index < 0 || static_cast<size_t>(index) > w.items.size()) {
        return CB_ERR;
    }
    w.items.insert(w.items.begin() + index, item);
    w.itemData.insert(w.itemData.begin() + index, 0);
    if (w.selection >= index)
        ++w.selection;
    MarkChangedLocked(w);
    return index;
}

LRESULT Delete(Window& w, size_t index) {
    if (index >= w.items.size())
        return CB_ERR;
    w.items.erase(w.items.begin() + static_cast<long>(index));
    w.itemData.erase(w.itemData.begin() + static_cast<long>(index));
    if (w.selection == static_cast<int>(index))
        Select(w, -1);
    else if (w.selection > static_cast<int>(index))
        --w.selection;
    MarkChangedLocked(w);
    return static_cast<LRESULT>(w.items.size());
}

// Searches from the item after `start` round to it, as the controls do.
LRESULT Find(const Window& w, long start, const char* text, bool exact) {
    size_t n = w.items.size();
    if (!text || n == 0)
        return CB_ERR;
    size_t length = std::strlen(text);
    bool fromStart = start < 0 || static_cast<size_t>(start) >= n;
    for (size_t k = 0; k < n; ++k) {
        size_t i = fromStart ? k : (static_cast<size_t>(start) + 1 + k) % n;
        const std::string& item = w.items[i];
        bool match = exact ? strcasecmp(item.c_str(), text) == 0
                           : strncasecmp(item.c_str(), text, length) == 0;
        if (match)
            return static_cast<LRESULT>(i);
    }
    return CB_ERR;
}

LRESULT Operate(Window& w, Op op, WPARAM wParam, LPARAM lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    size_t index = static_cast<size_t>(wParam);
    bool valid = index < w.items.size();
    switch (op) {
    case Op::Add:
        return Insert(w, -1, text);
    case Op::Insert:
        return Insert(w, static_cast<long>(static_cast<int>(wParam)), text);
    case Op::Delete:
        return Delete(w, index);
    case Op::Reset:
        w.items.clear();
        w.itemData.clear();
        Select(w, -1);
        return CB_OKAY;
    case Op::Count:
        return static_cast<LRESULT>(w.items.size());
    case Op::SetSel:
        Select(w, valid ? static_cast<int>(index) : -1);
        return valid ? static_cast<LRESULT>(index) : CB_ERR;
    case Op::GetSel:
        return w.selection;
    case Op::GetText:
        if (!valid || !lParam)
            return CB_ERR;
        std::memcpy(reinterpret_cast<char*>(lParam), w.items[index].c_str(),
                    w.items[index].size() + 1);
        return static_cast<LRESULT>(w.items[index].size());
    case Op::GetTextLen:
        return valid ? static_cast<LRESULT>(w.items[index].size()) : CB_ERR;
    case Op::FindExact:
        return Find(w, static_cast<int>(wParam), text, true);
    case Op::FindPrefix:
        return Find(w, static_cast<int>(wParam), text, false);
    case Op::SelectPrefix: {
        LRESULT found = Find(w, static_cast<int>(wParam), text, false);
        if (found != CB_ERR)
            Select(w, static_cast<int>(found));
        return found;
    }
    case Op::SetData:
        if (!valid)
            return CB_ERR;
        w.itemData[index] = lParam;
        return CB_OKAY;
    case Op::GetData:
        return valid ? w.itemData[index] : CB_ERR;
    case Op::None:
        break;
    }
    return 0;
}

} // namespace

namespace user32 {

LRESULT ListProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = FindWindowRecord(hwnd);
    if (!w)
        return 0;
    Op op = OpOf(w->kind, message);
    if (op != Op::None) {
        std::lock_guard<std::mutex> guard(WindowLock());
        return Operate(*w, op, wParam, lParam);
    }
    if (w->kind == WindowKind::ComboBox) {
        switch (message) {
        case CB_SHOWDROPDOWN:
        case CB_LIMITTEXT:
            return TRUE;
        case WM_SETFOCUS:
            NotifyParent(hwnd, CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            NotifyParent(hwnd, CBN_KILLFOCUS);
            return 0;
        default:
            break;
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace user32
