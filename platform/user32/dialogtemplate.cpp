// Reading the binary dialog templates that the resource compiler lays out.
#include "dialogtemplate.h"

#include "../rc/codepage.h"

#include <cstring>

namespace user32 {
namespace {

class Reader {
  public:
    explicit Reader(const void* data) : start_(static_cast<const unsigned char*>(data)) {}
    WORD Word() {
        WORD v;
        std::memcpy(&v, start_ + at_, 2);
        at_ += 2;
        return v;
    }
    DWORD Dword() {
        DWORD low = Word();
        return low | static_cast<DWORD>(Word()) << 16;
    }
    BYTE Byte() { return start_[at_++]; }
    short Short() { return static_cast<short>(Word()); }
    std::string Text() {
        std::u16string units;
        for (WORD u = Word(); u != 0; u = Word())
            units += static_cast<char16_t>(u);
        return w32rc::Utf16ToAnsi(units.data(), units.size());
    }
    NameOrOrdinal Name() {
        NameOrOrdinal n;
        WORD first;
        std::memcpy(&first, start_ + at_, 2);
        if (first == 0xFFFF) {
            Word();
            n.isOrdinal = true;
            n.ordinal = Word();
        } else {
            n.text = Text();
        }
        return n;
    }
    void AlignDword() { at_ = (at_ + 3) & ~static_cast<size_t>(3); }
    void Skip(size_t n) { at_ += n; }

  private:
    const unsigned char* start_;
    size_t at_ = 0;
};

DialogItem ReadItem(Reader& r, bool extended) {
    DialogItem item;
    r.AlignDword();
    if (extended) {
        item.helpId = r.Dword();
        item.exStyle = r.Dword();
        item.style = r.Dword();
    } else {
        item.style = r.Dword();
        item.exStyle = r.Dword();
    }
    item.x = r.Short();
    item.y = r.Short();
    item.cx = r.Short();
    item.cy = r.Short();
    item.id = extended ? r.Dword() : r.Word();
    item.windowClass = r.Name();
    item.title = r.Name();
    r.Skip(r.Word()); // creation data, which no control here uses
    return item;
}

} // namespace

DialogTemplate ReadDialogTemplate(const void* data) {
    Reader r(data);
    DialogTemplate t;
    WORD first = r.Word(), second = r.Word();
    t.extended = first == 1 && second == 0xFFFF;
    if (t.extended) {
        t.helpId = r.Dword();
        t.exStyle = r.Dword();
        t.style = r.Dword();
    } else {
        t.style = first | static_cast<DWORD>(second) << 16;
        t.exStyle = r.Dword();
    }
    WORD count = r.Word();
    t.x = r.Short();
    t.y = r.Short();
    t.cx = r.Short();
    t.cy = r.Short();
    t.menu = r.Name();
    t.windowClass = r.Name();
    t.caption = r.Text();
    if (t.style & DS_SETFONT) {
        t.hasFont = true;
        t.pointSize = r.Word();
        if (t.extended) {
            t.weight = r.Word();
            t.italic = r.Byte();
            t.charset = r.Byte();
        }
        t.face = r.Text();
    }
    for (WORD i = 0; i < count; ++i)
        t.items.push_back(ReadItem(r, t.extended));
    return t;
}

} // namespace user32
