// The resource script preprocessor and tokenizer.
#include "lexer.h"

#include "input.h"
#include "script.h"

#include <cctype>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace rc {

bool Token::IsWord(const char* word) const {
    return kind == TokenKind::Identifier && strcasecmp(text.c_str(), word) == 0;
}

struct Lexer::Source {
    std::string path; // empty for a macro's replacement
    std::string text;
    size_t pos = 0;
    int line = 1;
    bool headerOnly = false; // a C header: only its directives count
    bool atLineStart = true;
    struct Conditional {
        bool active;      // this branch is read
        bool taken;       // some branch of this #if was read
        bool outerActive; // the #if itself lies in a read region
    };
    std::vector<Conditional> conditionals;
};

namespace {

bool EndsWithHeaderExtension(const std::string& path) {
    auto dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = path.substr(dot + 1);
    for (auto& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "h" || ext == "hpp" || ext == "c";
}

std::string DirectoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// #if arithmetic is done unsigned and read back signed, so that it wraps instead of overflowing.
long long Wrap(unsigned long long v) {
    return static_cast<long long>(v);
}

bool IsIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

} // namespace

Lexer::Lexer(std::vector<std::string> includeDirs) : includeDirs_(std::move(includeDirs)) {}
Lexer::~Lexer() = default;

void Lexer::Fail(const std::string& message) const {
    for (auto it = sources_.rbegin(); it != sources_.rend(); ++it)
        if (!(*it)->path.empty())
            throw ScriptError((*it)->path + "(" + std::to_string((*it)->line) + "): " + message);
    throw ScriptError(message);
}

std::string Lexer::FindFile(const std::string& name) {
    std::string plain = name;
    for (auto& c : plain)
        if (c == '\\')
            c = '/';
    std::vector<std::string> dirs;
    for (auto it = sources_.rbegin(); it != sources_.rend(); ++it)
        if (!(*it)->path.empty()) {
            dirs.push_back(DirectoryOf((*it)->path));
            break;
        }
    dirs.insert(dirs.end(), includeDirs_.begin(), includeDirs_.end());
    if (!plain.empty() && plain[0] == '/')
        dirs = {""};
    for (const auto& dir : dirs) {
        std::string candidate = dir.empty() ? plain : dir + "/" + plain;
        if (access(candidate.c_str(), F_OK) == 0) { // not opened: it may be a FIFO
            filesRead.push_back(candidate);
            return candidate;
        }
    }
    return "";
}

std::string Lexer::ReadInput(const std::string& path) {
    std::string content, error;
    if (!ReadInputFile(path, kMaxInputFileBytes, content, error))
        Fail(error);
    bytesRead_ += content.size();
    if (bytesRead_ > kMaxInputTotalBytes)
        Fail("the files read come to more than " + std::to_string(kMaxInputTotalBytes >> 20) +
             " MB");
    return content;
}

void Lexer::CountExpansion() const {
    if (++expansions_ > kMaxMacroExpansions)
        Fail("macros replaced more than " + std::to_string(kMaxMacroExpansions) + " times");
}

void Lexer::Open(const std::string& path) {
    int depth = 0;
    for (const auto& s : sources_)
        depth += s->path.empty() ? 0 : 1;
    if (depth >= kMaxIncludeDepth)
        Fail("#include nested more than " + std::to_string(kMaxIncludeDepth) + " deep");
    auto source = std::make_unique<Source>();
    source->text = ReadInput(path);
    source->path = path;
    filesRead.push_back(path);
    source->headerOnly = EndsWithHeaderExtension(path);
    sources_.push_back(std::move(source));
}

bool Lexer::Active() const {
    for (auto it = sources_.rbegin(); it != sources_.rend(); ++it)
        if (!(*it)->path.empty()) {
            for (const auto& c : (*it)->conditionals)
                if (!c.active)
                    return false;
            return true;
        }
    return true;
}

const Token& Lexer::Peek() {
    if (!hasPeeked_) {
        peeked_ = Scan();
        hasPeeked_ = true;
    }
    return peeked_;
}

Token Lexer::Next() {
    if (hasPeeked_) {
        hasPeeked_ = false;
        return peeked_;
    }
    return Scan();
}

// Skips blanks, line ends and comments; false at the end of the source.
bool Lexer::SkipSpaceAndComments(Source& s) {
    while (s.pos < s.text.size()) {
        char c = s.text[s.pos];
        if (c == '\n') {
            ++s.line;
            ++s.pos;
            s.atLineStart = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++s.pos;
        } else if (s.text.compare(s.pos, 2, "//") == 0) {
            while (s.pos < s.text.size() && s.text[s.pos] != '\n')
                ++s.pos;
        } else if (s.text.compare(s.pos, 2, "/*") == 0) {
            size_t end = s.text.find("*/", s.pos + 2);
            if (end == std::string::npos)
                Fail("unterminated comment");
            for (size_t i = s.pos; i < end; ++i)
                if (s.text[i] == '\n')
                    ++s.line;
            s.pos = end + 2;
        } else {
            return true;
        }
    }
    return false;
}

Token Lexer::Scan() {
    while (!sources_.empty()) {
        Source& s = *sources_.back();
        if (!SkipSpaceAndComments(s)) {
            if (!s.path.empty() && !s.conditionals.empty())
                Fail("#if without #endif");
            if (sources_.size() == 1)
                return Token{}; // the script stays, so that errors and file names keep its place
            if (s.path.empty())
                expanding_.pop_back();
            sources_.pop_back();
            continue;
        }
        char c = s.text[s.pos];
        if (c == '#' && s.atLineStart && !s.path.empty()) {
            Directive(s);
            continue;
        }
        if (s.headerOnly || !Active()) {
            while (s.pos < s.text.size() && s.text[s.pos] != '\n')
                ++s.pos;
            continue;
        }
        s.atLineStart = false;
        if ((c == 'L' || c == 'l') && s.pos + 1 < s.text.size() && s.text[s.pos + 1] == '"') {
            ++s.pos; // a wide string is stored as any other
            return ScanString(s);
        }
        if (IsIdentStart(c)) {
            size_t start = s.pos;
            while (s.pos < s.text.size() && IsIdentChar(s.text[s.pos]))
                ++s.pos;
            std::string word = s.text.substr(start, s.pos - start);
            auto macro = defines.find(word);
            bool recursive = false;
            for (const auto& e : expanding_)
                recursive = recursive || e == word;
            if (macro != defines.end() && !recursive) {
                CountExpansion();
                if (expanding_.size() >= kMaxMacroNesting)
                    Fail("macros nested more than " + std::to_string(kMaxMacroNesting) + " deep");
                auto replacement = std::make_unique<Source>();
                replacement->text = macro->second;
                replacement->atLineStart = false;
                expanding_.push_back(word);
                sources_.push_back(std::move(replacement));
                continue;
            }
            Token t;
            t.kind = TokenKind::Identifier;
            t.text = word;
            return t;
        }
        if (std::isdigit(static_cast<unsigned char>(c)))
            return ScanNumber(s);
        if (c == '"')
            return ScanString(s);
        Token t;
        t.kind = TokenKind::Punct;
        t.text = std::string(1, c);
        ++s.pos;
        return t;
    }
    return Token{};
}

Token Lexer::ScanNumber(Source& s) {
    Token t;
    t.kind = TokenKind::Number;
    size_t start = s.pos;
    int base = 10;
    if (s.text.compare(s.pos, 2, "0x") == 0 || s.text.compare(s.pos, 2, "0X") == 0) {
        base = 16;
        s.pos += 2;
    }
    uint64_t value = 0;
    while (s.pos < s.text.size() && std::isxdigit(static_cast<unsigned char>(s.text[s.pos]))) {
        char d = s.text[s.pos];
        int digit =
            std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : std::tolower(d) - 'a' + 10;
        if (digit >= base)
            break;
        value = value * base + digit;
        ++s.pos;
    }
    while (s.pos < s.text.size() && std::strchr("lLuU", s.text[s.pos]))
        ++s.pos;
    if (s.pos < s.text.size() && IsIdentChar(s.text[s.pos]))
        Fail("bad number \"" + s.text.substr(start, s.pos - start + 1) + "\"");
    t.value = static_cast<uint32_t>(value);
    t.text = s.text.substr(start, s.pos - start);
    return t;
}

Token Lexer::ScanString(Source& s) {
    Token t;
    t.kind = TokenKind::String;
    ++s.pos; // the opening quote
    for (;;) {
        if (s.pos >= s.text.size() || s.text[s.pos] == '\n')
            Fail("unterminated string");
        char c = s.text[s.pos++];
        if (c == '"') {
            if (s.pos < s.text.size() && s.text[s.pos] == '"') {
                t.text += '"'; // "" stands for one quote
                ++s.pos;
                continue;
            }
            return t;
        }
        if (c != '\\') {
            t.text += c;
            continue;
        }
        char e = s.pos < s.text.size() ? s.text[s.pos++] : '\\';
        switch (e) {
        case 'n':
            t.text += '\n';
            break;
        case 'r':
            t.text += '\r';
            break;
        case 't':
            t.text += '\t';
            break;
        case 'a':
            t.text += '\a';
            break;
        case '\\':
            t.text += '\\';
            break;
        case '"':
            t.text += '"';
            break;
        case 'x': {
            int v = 0, n = 0;
            while (n < 2 && s.pos < s.text.size() &&
                   std::isxdigit(static_cast<unsigned char>(s.text[s.pos]))) {
                char d = s.text[s.pos++];
                v = v * 16 + (std::isdigit(static_cast<unsigned char>(d))
                                  ? d - '0'
                                  : std::tolower(d) - 'a' + 10);
                ++n;
            }
            t.text += static_cast<char>(v);
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int v = e - '0', n = 1;
                while (n < 3 && s.pos < s.text.size() && s.text[s.pos] >= '0' &&
                       s.text[s.pos] <= '7')
                    v = v * 8 + (s.text[s.pos++] - '0'), ++n;
                t.text += static_cast<char>(v);
            } else {
                t.text += '\\';
                t.text += e;
            }
        }
    }
}

void Lexer::Directive(Source& s) {
    std::string line;
    ++s.pos; // '#'
    while (s.pos < s.text.size() && s.text[s.pos] != '\n') {
        if (s.text[s.pos] == '\\' && s.pos + 1 < s.text.size() &&
            (s.text[s.pos + 1] == '\n' || s.text.compare(s.pos + 1, 2, "\r\n") == 0)) {
            s.pos += s.text[s.pos + 1] == '\n' ? 2 : 3;
            ++s.line;
            continue;
        }
        if (s.text.compare(s.pos, 2, "//") == 0) {
            while (s.pos < s.text.size() && s.text[s.pos] != '\n')
                ++s.pos;
            break;
        }
        line += s.text[s.pos++];
    }
    line = Trim(line);
    size_t nameEnd = 0;
    while (nameEnd < line.size() && IsIdentChar(line[nameEnd]))
        ++nameEnd;
    std::string name = line.substr(0, nameEnd);
    std::string rest = Trim(line.substr(nameEnd));
    auto& conds = s.conditionals;
    bool active = Active();

    if (name == "if" || name == "ifdef" || name == "ifndef") {
        bool value = false;
        if (active) {
            if (name == "if")
                value = EvaluateCondition(rest) != 0;
            else
                value = (defines.count(rest) != 0) == (name == "ifdef");
        }
        conds.push_back({active && value, active && value, active});
        return;
    }
    if (name == "elif" || name == "else") {
        if (conds.empty())
            Fail("#" + name + " without #if");
        auto& c = conds.back();
        bool value = name == "else" || (c.outerActive && !c.taken && EvaluateCondition(rest) != 0);
        c.active = c.outerActive && !c.taken && value;
        c.taken = c.taken || c.active;
        return;
    }
    if (name == "endif") {
        if (conds.empty())
            Fail("#endif without #if");
        conds.pop_back();
        return;
    }
    if (!active)
        return;
    if (name == "define") {
        size_t end = 0;
        while (end < rest.size() && IsIdentChar(rest[end]))
            ++end;
        if (end == 0)
            Fail("#define without a name");
        if (end < rest.size() && rest[end] == '(')
            return; // function-like macros are not used in scripts
        defines[rest.substr(0, end)] = Trim(rest.substr(end));
    } else if (name == "undef") {
        defines.erase(rest);
    } else if (name == "include") {
        if (rest.size() < 2)
            Fail("#include without a file");
        bool system = rest[0] == '<';
        std::string file = rest.substr(1, rest.find(system ? '>' : '"', 1) - 1);
        std::string found = FindFile(file);
        if (found.empty()) {
            if (system)
                return; // a system header: its symbols are built in
            Fail("cannot find \"" + file + "\"");
        }
        s.atLineStart = true;
        Open(found);
    } else if (name == "error") {
        Fail("#error " + rest);
    } else if (name != "pragma" && name != "line" && !name.empty()) {
        Fail("unknown directive #" + name);
    }
}

// #if and #elif: integers, defined(), ! ~ - * / % + - < > <= >= == != && || and parentheses.
// The arithmetic wraps around instead of overflowing, and a division by zero gives 0.
long long Lexer::EvaluateCondition(const std::string& text) const {
    struct Evaluator {
        const Lexer& lexer;
        std::string t;
        size_t p = 0;
        int depth = 0;   // macros being replaced
        int nesting = 0; // parentheses and unary operators
        void Space() {
            while (p < t.size() && std::isspace(static_cast<unsigned char>(t[p])))
                ++p;
        }
        bool Eat(const char* op) {
            Space();
            size_t n = std::strlen(op);
            if (t.compare(p, n, op) == 0) {
                p += n;
                return true;
            }
            return false;
        }
        std::string Word() {
            Space();
            size_t b = p;
            while (p < t.size() && IsIdentChar(t[p]))
                ++p;
            return t.substr(b, p - b);
        }
        long long Primary() {
            if (++nesting > kMaxExpressionDepth)
                lexer.Fail("#if expression nested more than " +
                           std::to_string(kMaxExpressionDepth) + " deep");
            long long v = Term();
            --nesting;
            return v;
        }
        long long Term() {
            if (Eat("(")) {
                long long v = Or();
                if (!Eat(")"))
                    lexer.Fail("missing ) in #if");
                return v;
            }
            if (Eat("!"))
                return !Primary();
            if (Eat("~"))
                return ~Primary();
            if (Eat("-"))
                return Wrap(0ull - static_cast<unsigned long long>(Primary()));
            Space();
            if (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p])))
                return std::strtoll(Word().c_str(), nullptr, 0);
            std::string w = Word();
            if (w.empty())
                lexer.Fail("bad #if expression");
            if (w == "defined") {
                bool paren = Eat("(");
                std::string n = Word();
                if (paren && !Eat(")"))
                    lexer.Fail("missing ) in #if");
                return lexer.defines.count(n) != 0;
            }
            auto d = lexer.defines.find(w);
            if (d == lexer.defines.end() || d->second.empty() || depth > 32)
                return 0;
            lexer.CountExpansion();
            Evaluator inner{lexer, d->second, 0, depth + 1, nesting};
            return inner.Or();
        }
        long long Mul() {
            long long v = Primary();
            for (;;) {
                if (Eat("*"))
                    v = Wrap(static_cast<unsigned long long>(v) *
                             static_cast<unsigned long long>(Primary()));
                else if (Eat("/")) {
                    long long d = Primary();
                    v = d == 0    ? 0
                        : d == -1 ? Wrap(0ull - static_cast<unsigned long long>(v))
                                  : v / d;
                } else if (Eat("%")) {
                    long long d = Primary();
                    v = d == 0 || d == -1 ? 0 : v % d;
                } else
                    return v;
            }
        }
        long long Add() {
            long long v = Mul();
            for (;;) {
                if (Eat("+"))
                    v = Wrap(static_cast<unsigned long long>(v) +
                             static_cast<unsigned long long>(Mul()));
                else if (Eat("-"))
                    v = Wrap(static_cast<unsigned long long>(v) -
                             static_cast<unsigned long long>(Mul()));
                else
                    return v;
            }
        }
        long long Compare() {
            long long v = Add();
            for (;;) {
                if (Eat("<="))
                    v = v <= Add();
                else if (Eat(">="))
                    v = v >= Add();
                else if (Eat("=="))
                    v = v == Add();
                else if (Eat("!="))
                    v = v != Add();
                else if (Eat("<"))
                    v = v < Add();
                else if (Eat(">"))
                    v = v > Add();
                else
                    return v;
            }
        }
        long long And() {
            long long v = Compare();
            while (Eat("&&"))
                v = Compare() && v;
            return v;
        }
        long long Or() {
            long long v = And();
            while (Eat("||"))
                v = And() || v;
            return v;
        }
    };
    Evaluator e{*this, text};
    return e.Or();
}

} // namespace rc
