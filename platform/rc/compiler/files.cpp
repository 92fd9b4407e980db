// Resources taken from files (bitmaps, icons, manifests, raw data) and string table blocks.
#include "binarywriter.h"
#include "parser.h"

namespace rc {
namespace {

std::vector<uint8_t> ReadBytes(Parser& p, const std::string& path) {
    std::string content = p.lexer().ReadInput(path);
    return std::vector<uint8_t>(content.begin(), content.end());
}

uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
uint32_t Dword(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(Word(b, at) | static_cast<uint32_t>(Word(b, at + 2)) << 16);
}

} // namespace

// A bitmap resource is the file without its 14-byte file header: a packed DIB.
Resource Bitmap(Parser& p, const ResourceId& name) {
    std::string path = p.FileArgument();
    std::vector<uint8_t> file = ReadBytes(p, path);
    if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M' || Dword(file, 14) < 12)
        p.lexer().Fail("\"" + path + "\" is not a bitmap file");
    Resource r;
    r.type.ordinal = 2; // RT_BITMAP
    r.name = name;
    r.data.assign(file.begin() + 14, file.end());
    return r;
}

// An icon file becomes one RT_ICON per image and the RT_GROUP_ICON directory naming them.
Resource IconGroup(Parser& p, const ResourceId& name, std::vector<Resource>& icons) {
    std::string path = p.FileArgument();
    std::vector<uint8_t> file = ReadBytes(p, path);
    if (file.size() < 6 || Word(file, 0) != 0 || Word(file, 2) != 1)
        p.lexer().Fail("\"" + path + "\" is not an icon file");
    uint16_t count = Word(file, 4);
    if (file.size() < 6 + 16u * count)
        p.lexer().Fail("\"" + path + "\" is truncated");
    BinaryWriter group;
    group.Word(0);
    group.Word(1);
    group.Word(count);
    for (uint16_t i = 0; i < count; ++i) {
        size_t e = 6 + 16u * i;
        uint32_t size = Dword(file, e + 8), offset = Dword(file, e + 12);
        if (offset > file.size() || size > file.size() - offset)
            p.lexer().Fail("\"" + path + "\" has an image outside the file");
        uint16_t planes = Word(file, e + 4), bits = Word(file, e + 6);
        bool png = size >= 4 && file[offset] == 0x89 && file[offset + 1] == 'P';
        if (!png && size >= 16 && (planes == 0 || bits == 0)) {
            planes = Word(file, offset + 12); // the directory may leave them to the image
            bits = Word(file, offset + 14);
        }
        Resource icon;
        icon.type.ordinal = 3; // RT_ICON
        icon.name.ordinal = p.nextIconId_++;
        icon.data.assign(file.begin() + offset, file.begin() + offset + size);
        icons.push_back(icon);
        for (int k = 0; k < 4; ++k)
            group.Byte(file[e + k]); // width, height, colours, reserved
        group.Word(planes);
        group.Word(bits);
        group.Dword(size);
        group.Word(icon.name.ordinal);
    }
    Resource r;
    r.type.ordinal = 14; // RT_GROUP_ICON
    r.name = name;
    r.data = group.Take();
    return r;
}

Resource RawFile(Parser& p, const ResourceId& type, const ResourceId& name) {
    Resource r;
    r.type = type;
    r.name = name;
    r.data = ReadBytes(p, p.FileArgument());
    return r;
}

// Strings go in blocks of 16, block n + 1 holding ids 16n to 16n + 15, each a counted text.
std::vector<Resource>
StringBlocks(const std::map<uint32_t, std::pair<uint16_t, std::string>>& strings) {
    std::map<uint32_t, std::map<uint32_t, const std::pair<uint16_t, std::string>*>> blocks;
    for (const auto& s : strings)
        blocks[s.first / 16][s.first % 16] = &s.second;
    std::vector<Resource> out;
    for (const auto& block : blocks) {
        BinaryWriter w;
        uint16_t language = 0x0409;
        for (uint32_t i = 0; i < 16; ++i) {
            auto it = block.second.find(i);
            if (it == block.second.end()) {
                w.Word(0);
                continue;
            }
            language = it->second->first;
            std::u16string text = w32rc::AnsiToUtf16(it->second->second);
            w.Word(static_cast<uint16_t>(text.size()));
            for (char16_t unit : text)
                w.Word(unit);
        }
        Resource r;
        r.type.ordinal = 6; // RT_STRING
        r.name.ordinal = static_cast<uint16_t>(block.first + 1);
        r.language = language;
        r.data = w.Take();
        out.push_back(r);
    }
    return out;
}

} // namespace rc
