// DIALOG and DIALOGEX statements, laid out as DLGTEMPLATE(EX) with their item templates.
#include "binarywriter.h"
#include "parser.h"

#include <winuser.h>

#include <cctype>
#include <strings.h>

namespace rc {
namespace {

struct TextOrOrdinal {
    bool isOrdinal = false;
    uint16_t ordinal = 0;
    std::string text;
};

struct Item {
    uint32_t style = 0, exStyle = 0, helpId = 0;
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;
    TextOrOrdinal cls, title;
};

struct Template {
    bool extended = false;
    uint32_t style = WS_POPUP | WS_BORDER | WS_SYSMENU, exStyle = 0, helpId = 0;
    bool styleGiven = false;
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    TextOrOrdinal menu, cls;
    std::string caption;
    bool hasCaption = false, hasFont = false;
    uint16_t pointSize = 0, weight = 0;
    uint8_t italic = 0, charset = 1;
    std::string face;
    std::vector<Item> items;
};

// A control keyword, its window class and its style before the script's own bits.
struct ControlKind {
    const char* keyword;
    uint16_t classOrdinal;
    uint32_t style;
    bool hasText;
};

const ControlKind kControls[] = {
    {"LTEXT", 0x82, SS_LEFT | WS_GROUP, true},
    {"CTEXT", 0x82, SS_CENTER | WS_GROUP, true},
    {"RTEXT", 0x82, SS_RIGHT | WS_GROUP, true},
    {"ICON", 0x82, SS_ICON, true},
    {"PUSHBUTTON", 0x80, BS_PUSHBUTTON | WS_TABSTOP, true},
    {"DEFPUSHBUTTON", 0x80, BS_DEFPUSHBUTTON | WS_TABSTOP, true},
    {"PUSHBOX", 0x80, BS_PUSHBOX | WS_TABSTOP, true},
    {"CHECKBOX", 0x80, BS_CHECKBOX | WS_TABSTOP, true},
    {"AUTOCHECKBOX", 0x80, BS_AUTOCHECKBOX | WS_TABSTOP, true},
    {"STATE3", 0x80, BS_3STATE | WS_TABSTOP, true},
    {"AUTO3STATE", 0x80, BS_AUTO3STATE | WS_TABSTOP, true},
    {"RADIOBUTTON", 0x80, BS_RADIOBUTTON | WS_TABSTOP, true},
    {"AUTORADIOBUTTON", 0x80, BS_AUTORADIOBUTTON | WS_TABSTOP, true},
    {"GROUPBOX", 0x80, BS_GROUPBOX, true},
    {"EDITTEXT", 0x81, ES_LEFT | WS_BORDER | WS_TABSTOP, false},
    {"LISTBOX", 0x83, LBS_NOTIFY | WS_BORDER, false},
    {"SCROLLBAR", 0x84, SBS_HORZ, false},
    {"COMBOBOX", 0x85, CBS_SIMPLE | WS_TABSTOP, false},
};

// The predefined classes are stored as ordinals, whichever way the script names them.
TextOrOrdinal ClassOf(const std::string& name) {
    static const std::pair<const char*, uint16_t> known[] = {
        {"BUTTON", 0x80},  {"EDIT", 0x81},      {"STATIC", 0x82},
        {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};
    TextOrOrdinal c;
    for (const auto& k : known)
        if (strcasecmp(k.first, name.c_str()) == 0) {
            c.isOrdinal = true;
            c.ordinal = k.second;
            return c;
        }
    c.text = name;
    return c;
}

TextOrOrdinal TextOrNumber(Parser& p) {
    TextOrOrdinal t;
    if (p.lexer().Peek().kind == TokenKind::String) {
        t.text = p.StringLiteral();
    } else if (p.lexer().Peek().kind == TokenKind::Identifier && !p.lexer().Peek().IsWord("NOT")) {
        Token word = p.lexer().Next(); // an image named by an undefined identifier
        t.text = word.text;
    } else {
        t.isOrdinal = true;
        t.ordinal = static_cast<uint16_t>(p.Expression());
    }
    return t;
}

int32_t Coordinate(Parser& p) {
    return static_cast<int32_t>(p.Expression());
}

void Rectangle(Parser& p, int32_t& x, int32_t& y, int32_t& cx, int32_t& cy) {
    x = Coordinate(p);
    p.Expect(",");
    y = Coordinate(p);
    p.Expect(",");
    cx = Coordinate(p);
    p.Expect(",");
    cy = Coordinate(p);
}

// The optional tail of a control: [, style [, exstyle [, helpid]]].
void StyleTail(Parser& p, Item& item, bool extended) {
    if (p.SkipComma())
        item.style = p.Style(item.style);
    if (p.SkipComma())
        item.exStyle = p.Expression();
    if (extended && p.SkipComma())
        item.helpId = p.Expression();
}

Item GenericControl(Parser& p, bool extended) {
    Item item;
    item.title = TextOrNumber(p);
    p.Expect(",");
    item.id = p.Expression();
    p.Expect(",");
    Token cls = p.lexer().Next();
    if (cls.kind != TokenKind::String && cls.kind != TokenKind::Identifier)
        p.lexer().Fail("expected a window class before \"" + cls.text + "\"");
    item.cls = ClassOf(cls.text);
    p.Expect(",");
    item.style = p.Style(WS_CHILD | WS_VISIBLE);
    p.Expect(",");
    Rectangle(p, item.x, item.y, item.cx, item.cy);
    if (p.SkipComma())
        item.exStyle = p.Expression();
    if (extended && p.SkipComma())
        item.helpId = p.Expression();
    return item;
}

Item StandardControl(Parser& p, const ControlKind& kind, bool extended) {
    Item item;
    item.cls.isOrdinal = true;
    item.cls.ordinal = kind.classOrdinal;
    item.style = kind.style | WS_CHILD | WS_VISIBLE;
    if (kind.hasText) {
        item.title = TextOrNumber(p);
        p.Expect(",");
    }
    item.id = p.Expression();
    p.Expect(",");
    if (strcasecmp(kind.keyword, "ICON") == 0) {
        item.x = Coordinate(p);
        p.Expect(",");
        item.y = Coordinate(p);
        if (p.SkipComma()) {
            item.cx = Coordinate(p);
            p.Expect(",");
            item.cy = Coordinate(p);
        }
    } else {
        Rectangle(p, item.x, item.y, item.cx, item.cy);
    }
    StyleTail(p, item, extended);
    return item;
}

void OptionalStatements(Parser& p, Template& t) {
    for (;;) {
        const Token& next = p.lexer().Peek();
        if (next.IsWord("BEGIN") || next.Is("{"))
            return;
        Token word = p.lexer().Next();
        if (word.IsWord("STYLE")) {
            t.style = p.Style(0);
            t.styleGiven = true;
        } else if (word.IsWord("EXSTYLE")) {
            t.exStyle = p.Expression();
        } else if (word.IsWord("CAPTION")) {
            t.caption = p.StringLiteral();
            t.hasCaption = true;
        } else if (word.IsWord("FONT")) {
            t.hasFont = true;
            t.pointSize = static_cast<uint16_t>(p.Expression());
            p.Expect(",");
            t.face = p.StringLiteral();
            if (p.SkipComma())
                t.weight = static_cast<uint16_t>(p.Expression());
            if (p.SkipComma())
                t.italic = static_cast<uint8_t>(p.Expression());
            if (p.SkipComma())
                t.charset = static_cast<uint8_t>(p.Expression());
        } else if (word.IsWord("CLASS")) {
            t.cls = TextOrNumber(p);
        } else if (word.IsWord("MENU")) {
            t.menu = TextOrNumber(p);
        } else if (word.IsWord("LANGUAGE")) {
            p.Expression();
            p.Expect(",");
            p.Expression();
        } else if (word.IsWord("CHARACTERISTICS") || word.IsWord("VERSION")) {
            p.Expression();
        } else {
            p.lexer().Fail("unexpected \"" + word.text + "\" in a dialog's header");
        }
    }
}

void Header(BinaryWriter& w, const Template& t, bool isOrdinal, uint16_t ordinal,
            const std::string& text) {
    if (!isOrdinal && text.empty())
        w.Word(0); // none
    else
        w.OrdinalOrText(isOrdinal, ordinal, text);
}

std::vector<uint8_t> Layout(const Template& t) {
    BinaryWriter w;
    uint32_t style = t.style;
    if (t.hasCaption)
        style |= WS_CAPTION;
    if (t.hasFont)
        style |= DS_SETFONT;
    if (t.extended) {
        w.Word(1);
        w.Word(0xFFFF);
        w.Dword(t.helpId);
        w.Dword(t.exStyle);
        w.Dword(style);
    } else {
        w.Dword(style);
        w.Dword(t.exStyle);
    }
    w.Word(static_cast<uint16_t>(t.items.size()));
    w.Word(static_cast<uint16_t>(t.x));
    w.Word(static_cast<uint16_t>(t.y));
    w.Word(static_cast<uint16_t>(t.cx));
    w.Word(static_cast<uint16_t>(t.cy));
    Header(w, t, t.menu.isOrdinal, t.menu.ordinal, t.menu.text);
    Header(w, t, t.cls.isOrdinal, t.cls.ordinal, t.cls.text);
    w.Text(t.caption);
    if (style & DS_SETFONT) {
        w.Word(t.pointSize);
        if (t.extended) {
            w.Word(t.weight);
            w.Byte(t.italic);
            w.Byte(t.charset);
        }
        w.Text(t.face);
    }
    for (const Item& item : t.items) {
        w.AlignDword();
        if (t.extended) {
            w.Dword(item.helpId);
            w.Dword(item.exStyle);
            w.Dword(item.style);
        } else {
            w.Dword(item.style);
            w.Dword(item.exStyle);
        }
        w.Word(static_cast<uint16_t>(item.x));
        w.Word(static_cast<uint16_t>(item.y));
        w.Word(static_cast<uint16_t>(item.cx));
        w.Word(static_cast<uint16_t>(item.cy));
        if (t.extended)
            w.Dword(item.id);
        else
            w.Word(static_cast<uint16_t>(item.id));
        w.OrdinalOrText(item.cls.isOrdinal, item.cls.ordinal, item.cls.text);
        w.OrdinalOrText(item.title.isOrdinal, item.title.ordinal, item.title.text);
        w.Word(0); // no creation data
    }
    return w.Take();
}

} // namespace

Resource Dialog(Parser& p, const ResourceId& name, bool extended) {
    Template t;
    t.extended = extended;
    Rectangle(p, t.x, t.y, t.cx, t.cy);
    if (extended && p.SkipComma())
        t.helpId = p.Expression();
    OptionalStatements(p, t);
    p.ExpectBegin();
    while (!p.AtEnd()) {
        Token word = p.lexer().Next();
        if (word.IsWord("CONTROL")) {
            t.items.push_back(GenericControl(p, extended));
            continue;
        }
        const ControlKind* kind = nullptr;
        for (const auto& k : kControls)
            if (word.IsWord(k.keyword))
                kind = &k;
        if (!kind)
            p.lexer().Fail("unknown control \"" + word.text + "\"");
        t.items.push_back(StandardControl(p, *kind, extended));
    }
    Resource r;
    r.type.ordinal = 5; // RT_DIALOG
    r.name = name;
    r.data = Layout(t);
    return r;
}

} // namespace rc
