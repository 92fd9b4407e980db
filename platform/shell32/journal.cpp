// Escaping and appending journal records.
#include "journal.h"

#include "../host/faults.h"
#include "../host/machine.h"
#include "../host/text.h"

#include <cctype>
#include <fcntl.h>

namespace journal {
namespace {
bool IsHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}
} // namespace

std::string Escape(const std::string& text) {
    return host::EscapeControls(text);
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'n')
            out += '\n';
        else if (next == 'r')
            out += '\r';
        else if (next == 't')
            out += '\t';
        else if (next == 'x' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += next;
    }
    return out;
}

std::string JournalPath(const std::string& name) {
    return host::MachinePath("logs/" + name);
}

bool Append(const std::string& name, const std::string& record) {
    host::MakeDirectories(host::MachinePath("logs"));
    int fd = host::Open(JournalPath(name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written =
        host::Write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    host::Close(fd);
    return written;
}

} // namespace journal
