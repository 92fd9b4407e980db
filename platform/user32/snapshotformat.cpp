// Quoting, field splitting and the liveness test of window snapshots.
#include "snapshotformat.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace w32windows {

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

namespace {

bool Unquote(const std::string& line, size_t& at, std::string* out) {
    ++at; // opening quote
    while (at < line.size() && line[at] != '"') {
        char c = line[at++];
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (at >= line.size())
            return false;
        char e = line[at++];
        switch (e) {
        case 'r':
            *out += '\r';
            break;
        case 'n':
            *out += '\n';
            break;
        case 't':
            *out += '\t';
            break;
        case 'x':
            if (at + 2 > line.size())
                return false;
            *out += static_cast<char>(std::stoi(line.substr(at, 2), nullptr, 16));
            at += 2;
            break;
        default:
            *out += e;
        }
    }
    if (at >= line.size())
        return false;
    ++at; // closing quote
    return true;
}

} // namespace

bool SplitFields(const std::string& line,
                 std::vector<std::pair<std::string, std::string>>* fields) {
    size_t at = line.find(' ');
    while (at != std::string::npos && at < line.size()) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        if (at >= line.size())
            break;
        size_t eq = line.find('=', at);
        if (eq == std::string::npos)
            return false;
        std::string key = line.substr(at, eq - at), value;
        at = eq + 1;
        if (at < line.size() && line[at] == '"') {
            if (!Unquote(line, at, &value))
                return false;
        } else {
            size_t end = line.find(' ', at);
            value = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end;
        }
        fields->emplace_back(key, value);
    }
    return true;
}

unsigned long long ProcessStartTime(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    size_t close = text.rfind(')'); // the name may hold blanks and parentheses
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    rest >> state;
    if (state == "Z" || state == "X")
        return 0;
    std::string skip;
    for (int field = 4; field < 22; ++field)
        rest >> skip;
    unsigned long long start = 0;
    rest >> start;
    return start;
}

} // namespace w32windows
