// The message boxes this process has shown, read from the machine's record of message boxes.
#include "MessageBoxRecords.h"

#include "FileText.h"
#include "MachinePaths.h"
#include "SetupScript.h"

#include <windows.h>

#include <cstdlib>

namespace setup {
namespace {

// Picks the message boxes of one process out of a journal's text. MessageBoxesOf cuts the text
// into lines, TakeLine stores each known key in the current Block, and an empty line closes the
// block, which is kept when its process id matches. A block without a process line stays at id 0
// and so matches no ordinary process.
struct Block {
    unsigned long process = 0;
    ShownMessageBox box;
};

// The journal's escapes undone: "\\" "\n" "\r" "\t" and "\xHH".
std::string Unescaped(const std::string& value) {
    std::string text;
    for (size_t at = 0; at < value.size(); ++at) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[at] != '\\' || at + 1 >= value.size()) {
            text += value[at];
            continue;
        }
        const char kind = value[++at];
        if (kind == 'n')
            text += '\n';
        else if (kind == 'r')
            text += '\r';
        else if (kind == 't')
            text += '\t';
        else if (kind == 'x' && at + 2 < value.size()) {
            // Here at stands on the x: for "\x41" the two digits "41" give 65, the letter A, and
            // are then skipped. With fewer than two characters left the x itself is taken.
            text += static_cast<char>(std::strtoul(value.substr(at + 1, 2).c_str(), nullptr, 16));
            at += 2;
        } else
            text += kind;
    }
    return text;
}

void TakeLine(const std::string& line, Block& block) {
    // Only the first ": " separates, so a value may contain more of them. A line without one is
    // ignored.
    const size_t colon = line.find(": ");
    if (colon == std::string::npos)
        return;
    const std::string key = line.substr(0, colon), value = line.substr(colon + 2);
    if (key == "process")
        block.process = std::strtoul(value.c_str(), nullptr, 10);
    else if (key == "caption")
        block.box.caption = Unescaped(value);
    else if (key == "text")
        block.box.text = Unescaped(value);
    else if (key == "icon")
        block.box.icon = value;
}

} // namespace

std::string ShownMessageBox::OneLine() const {
    std::string line = caption + ": ";
    for (size_t at = 0; at < text.size(); ++at) {
        const bool lineBreak = text[at] == '\r' || text[at] == '\n';
        // A CR LF pair counts as one break, so "a\r\nb" becomes "a b" with a single blank.
        if (lineBreak && text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            ++at;
        line += lineBreak ? ' ' : text[at];
    }
    return line;
}

std::vector<ShownMessageBox> MessageBoxesOf(const std::string& journal, unsigned long process) {
    std::vector<ShownMessageBox> boxes;
    Block block;
    size_t start = 0;
    // The equal case gives a journal ending in a line feed one last empty line, which closes its
    // final block.
    while (start <= journal.size()) {
        size_t end = journal.find('\n', start);
        if (end == std::string::npos)
            end = journal.size();
        const std::string line = Trim(journal.substr(start, end - start));
        start = end + 1;
        if (!line.empty()) {
            TakeLine(line, block);
            continue;
        }
        if (block.process == process)
            boxes.push_back(block.box);
        // Starting again at process 0 keeps a second empty line from adding the same box twice.
        block = Block();
    }
    // A journal that ends without a line feed leaves its last block open, so it is closed here.
    if (block.process == process)
        boxes.push_back(block.box);
    return boxes;
}

std::vector<ShownMessageBox> MessageBoxesOfThisProcess() {
    const std::string prefix = MachinePrefix();
    std::string journal;
    if (prefix.empty() || !ReadTextFile(prefix + "/logs/messagebox.log", journal))
        return {};
    return MessageBoxesOf(journal, GetCurrentProcessId());
}

} // namespace setup
