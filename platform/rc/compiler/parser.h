// The statements of a resource script, read from the lexer's tokens.
#pragma once

#include "lexer.h"
#include "script.h"

#include <map>

namespace rc {

class Parser {
  public:
    explicit Parser(Lexer& lexer) : lexer_(lexer) {}
    std::vector<Resource> ParseAll();

    // Shared by the statement readers.
    uint32_t Expression();
    // A style: starts from a default; "| x" adds bits, "NOT x" removes them.
    uint32_t Style(uint32_t start);
    std::string StringLiteral();
    bool SkipComma();
    void Expect(const char* punct);
    void ExpectBegin();
    bool AtEnd(); // consumes END or }
    ResourceId Identifier(const Token& token);
    std::string FileArgument(); // the host path of a quoted file name
    Lexer& lexer() { return lexer_; }
    uint16_t language() const { return language_; }

  private:
    uint32_t Or();
    uint32_t And();
    uint32_t Add();
    uint32_t Mul();
    uint32_t Unary();
    uint32_t Operand();
    void SkipLoadFlags();
    void Language();
    void StringTable();
    void Statement(std::vector<Resource>& out);

    Lexer& lexer_;
    uint16_t language_ = 0x0409;
    std::map<uint32_t, std::pair<uint16_t, std::string>> strings_; // id -> language, text
    uint16_t nextIconId_ = 1;
    int nesting_ = 0; // of Unary, for parentheses and unary operators
    friend Resource IconGroup(Parser&, const ResourceId&, std::vector<Resource>&);
};

// Statement readers of the resource kinds (after the name and type words).
Resource Dialog(Parser& parser, const ResourceId& name, bool extended);
Resource Bitmap(Parser& parser, const ResourceId& name);
Resource IconGroup(Parser& parser, const ResourceId& name, std::vector<Resource>& icons);
Resource RawFile(Parser& parser, const ResourceId& type, const ResourceId& name);
std::vector<Resource>
StringBlocks(const std::map<uint32_t, std::pair<uint16_t, std::string>>& strings);

} // namespace rc
