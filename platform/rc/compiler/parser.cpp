// The top level of a resource script: resource statements, expressions and styles.
#include "parser.h"

#include "input.h"
#include "symbols.h"

#include <winuser.h>

#include <cctype>

namespace rc {

void Parser::Expect(const char* punct) {
    Token t = lexer_.Next();
    if (!t.Is(punct))
        lexer_.Fail(std::string("expected '") + punct + "' before \"" + t.text + "\"");
}

bool Parser::SkipComma() {
    if (lexer_.Peek().Is(",")) {
        lexer_.Next();
        return true;
    }
    return false;
}

void Parser::ExpectBegin() {
    Token t = lexer_.Next();
    if (!t.IsWord("BEGIN") && !t.Is("{"))
        lexer_.Fail("expected BEGIN before \"" + t.text + "\"");
}

bool Parser::AtEnd() {
    const Token& t = lexer_.Peek();
    if (t.kind == TokenKind::End)
        lexer_.Fail("missing END");
    if (t.IsWord("END") || t.Is("}")) {
        lexer_.Next();
        return true;
    }
    return false;
}

std::string Parser::StringLiteral() {
    Token t = lexer_.Next();
    if (t.kind != TokenKind::String)
        lexer_.Fail("expected a string before \"" + t.text + "\"");
    std::string text = t.text;
    while (lexer_.Peek().kind == TokenKind::String)
        text += lexer_.Next().text;
    return text;
}

uint32_t Parser::Unary() {
    if (++nesting_ > kMaxExpressionDepth)
        lexer_.Fail("expression nested more than " + std::to_string(kMaxExpressionDepth) + " deep");
    uint32_t v = Operand();
    --nesting_;
    return v;
}

uint32_t Parser::Operand() {
    Token t = lexer_.Next();
    if (t.Is("-"))
        return 0u - Unary();
    if (t.Is("+"))
        return Unary();
    if (t.Is("~") || t.IsWord("NOT"))
        return ~Unary();
    if (t.Is("(")) {
        uint32_t v = Or();
        Expect(")");
        return v;
    }
    if (t.kind == TokenKind::Number)
        return t.value;
    uint32_t value = 0;
    if (t.kind == TokenKind::Identifier && BuiltInConstant(t.text, value))
        return value;
    lexer_.Fail("undefined symbol \"" + t.text + "\"");
}

uint32_t Parser::Mul() {
    uint32_t v = Unary();
    for (;;) {
        if (lexer_.Peek().Is("*")) {
            lexer_.Next();
            v *= Unary();
        } else if (lexer_.Peek().Is("/")) {
            lexer_.Next();
            uint32_t d = Unary();
            if (d == 0)
                lexer_.Fail("division by zero");
            // Signed, as rc divides; the one quotient that does not fit wraps, as the others do.
            v = d == 0xFFFFFFFFu
                    ? 0u - v
                    : static_cast<uint32_t>(static_cast<int32_t>(v) / static_cast<int32_t>(d));
        } else {
            return v;
        }
    }
}

uint32_t Parser::Add() {
    uint32_t v = Mul();
    for (;;) {
        if (lexer_.Peek().Is("+")) {
            lexer_.Next();
            v += Mul();
        } else if (lexer_.Peek().Is("-")) {
            lexer_.Next();
            v -= Mul();
        } else {
            return v;
        }
    }
}

uint32_t Parser::And() {
    uint32_t v = Add();
    while (lexer_.Peek().Is("&")) {
        lexer_.Next();
        v &= Add();
    }
    return v;
}

uint32_t Parser::Or() {
    uint32_t v = And();
    while (lexer_.Peek().Is("|")) {
        lexer_.Next();
        v |= And();
    }
    return v;
}

uint32_t Parser::Expression() {
    return Or();
}

uint32_t Parser::Style(uint32_t start) {
    uint32_t v = start;
    for (;;) {
        if (lexer_.Peek().IsWord("NOT")) {
            lexer_.Next();
            v &= ~And();
        } else {
            v |= And();
        }
        if (!lexer_.Peek().Is("|"))
            return v;
        lexer_.Next();
    }
}

ResourceId Parser::Identifier(const Token& token) {
    ResourceId id;
    uint32_t constant = 0;
    if (token.kind == TokenKind::Number) {
        id.ordinal = static_cast<uint16_t>(token.value);
    } else if (token.kind == TokenKind::Identifier && BuiltInConstant(token.text, constant)) {
        id.ordinal = static_cast<uint16_t>(constant); // what <windows.h> would have defined
    } else if (token.kind == TokenKind::Identifier || token.kind == TokenKind::String) {
        for (char c : token.text)
            id.name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (token.Is("(") || token.Is("-")) {
        // a macro standing for an expression: read it from its first token
        uint32_t v = token.Is("(") ? Or() : 0u - Unary();
        if (token.Is("("))
            Expect(")");
        id.ordinal = static_cast<uint16_t>(v);
    } else {
        lexer_.Fail("expected a resource name before \"" + token.text + "\"");
    }
    return id;
}

std::string Parser::FileArgument() {
    Token t = lexer_.Next();
    if (t.kind != TokenKind::String && t.kind != TokenKind::Identifier)
        lexer_.Fail("expected a file name before \"" + t.text + "\"");
    std::string name = t.text;
    while (t.kind == TokenKind::Identifier && lexer_.Peek().Is(".")) {
        lexer_.Next(); // an unquoted name such as picture.bmp
        name += "." + lexer_.Next().text;
    }
    std::string found = lexer_.FindFile(name);
    if (found.empty())
        lexer_.Fail("cannot find \"" + name + "\"");
    return found;
}

void Parser::SkipLoadFlags() {
    static const char* flags[] = {"PRELOAD", "LOADONCALL", "FIXED",  "MOVEABLE", "DISCARDABLE",
                                  "PURE",    "IMPURE",     "SHARED", "NONSHARED"};
    for (bool again = true; again;) {
        again = false;
        for (const char* f : flags)
            if (lexer_.Peek().IsWord(f)) {
                lexer_.Next();
                again = true;
            }
    }
}

void Parser::Language() {
    uint32_t primary = Expression();
    Expect(",");
    uint32_t sub = Expression();
    language_ = static_cast<uint16_t>(MAKELANGID(primary, sub));
}

void Parser::StringTable() {
    SkipLoadFlags();
    while (!lexer_.Peek().IsWord("BEGIN") && !lexer_.Peek().Is("{")) {
        Token t = lexer_.Next();
        if (t.IsWord("LANGUAGE"))
            Language();
        else if (!t.IsWord("CHARACTERISTICS") && !t.IsWord("VERSION"))
            lexer_.Fail("unexpected \"" + t.text + "\" in STRINGTABLE");
        else
            Expression();
    }
    ExpectBegin();
    while (!AtEnd()) {
        uint32_t id = Expression() & 0xFFFF;
        SkipComma();
        if (strings_.count(id))
            lexer_.Fail("string " + std::to_string(id) + " defined twice");
        strings_[id] = {language_, StringLiteral()};
    }
}

void Parser::Statement(std::vector<Resource>& out) {
    Token first = lexer_.Next();
    if (first.IsWord("LANGUAGE")) {
        Language();
        return;
    }
    if (first.IsWord("STRINGTABLE")) {
        StringTable();
        return;
    }
    ResourceId name = Identifier(first);
    Token type = lexer_.Next();
    size_t before = out.size();
    SkipLoadFlags();
    if (type.IsWord("DIALOG") || type.IsWord("DIALOGEX")) {
        out.push_back(Dialog(*this, name, type.IsWord("DIALOGEX")));
    } else if (type.IsWord("BITMAP")) {
        out.push_back(Bitmap(*this, name));
    } else if (type.IsWord("ICON")) {
        std::vector<Resource> icons;
        Resource group = IconGroup(*this, name, icons);
        out.insert(out.end(), icons.begin(), icons.end());
        out.push_back(group);
    } else if (type.IsWord("RCDATA")) {
        out.push_back(RawFile(*this, ResourceId{10, ""}, name));
    } else {
        ResourceId typeId;
        uint32_t ordinal = 0;
        if (type.kind == TokenKind::Identifier && BuiltInConstant(type.text, ordinal))
            typeId.ordinal = static_cast<uint16_t>(ordinal); // RT_MANIFEST and friends
        else
            typeId = Identifier(type);
        out.push_back(RawFile(*this, typeId, name));
    }
    for (size_t i = before; i < out.size(); ++i)
        out[i].language = language_;
}

std::vector<Resource> Parser::ParseAll() {
    std::vector<Resource> out;
    while (lexer_.Peek().kind != TokenKind::End)
        Statement(out);
    auto blocks = StringBlocks(strings_);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

std::vector<Resource> CompileScript(const std::string& scriptPath,
                                    const std::vector<std::string>& includeDirs,
                                    std::vector<std::string>* dependencies) {
    Lexer lexer(includeDirs);
    lexer.defines["RC_INVOKED"] = "1";
    lexer.Open(scriptPath);
    Parser parser(lexer);
    auto resources = parser.ParseAll();
    if (dependencies)
        *dependencies = lexer.filesRead;
    return resources;
}

} // namespace rc
